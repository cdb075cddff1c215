// The pattern editor's popups, one file each under popups/: change instrument, volume, add
// effect, search and replace with its count of replaced cells, change note, set note, insert and
// remove rows. This owner builds the one shown into its form of named widgets, runs its rules and
// turns its "OK" into a command the screen carries out on the song.
#pragma once

#include "editors/pattern/popups/add_effect_popup.h"
#include "editors/pattern/popups/change_instrument_popup.h"
#include "editors/pattern/popups/change_note_popup.h"
#include "editors/pattern/popups/popup_command.h"
#include "editors/pattern/popups/replace_count_popup.h"
#include "editors/pattern/popups/row_count_popup.h"
#include "editors/pattern/popups/search_replace_popup.h"
#include "editors/pattern/popups/set_note_popup.h"
#include "editors/pattern/popups/volume_popup.h"
#include "editors/popup_kind.h"
#include "editors/popup_owner.h"

#include <functional>
#include <optional>

namespace quorvel {

class PatternPopups final : public PopupOwner {
  public:
    using Run = std::function<void(const PopupCommand&)>;

    // Installs the builders of the kinds this screen owns on the popup; `run` carries out what a
    // confirmation asks.
    PatternPopups(Popup& popup, Run run);

    static bool ownsKind(PopupKind kind);

    // PopupOwner: the builders are the popup's own, set above.
    std::vector<PopupKind> ownedPopupKinds() const override;
    PopupDescription popupDescription(PopupKind kind) const override;
    bool buildsPopup(PopupKind) const override { return false; }
    bool popupEvent(Popup& popup, const PopupEvent& event) override;

    void showChangeInstrument(const PopupContext& context);
    void showVolume(const PopupContext& context);
    void showAddEffect(const PopupContext& context);
    void showSearchReplace(const PopupContext& context);
    // The note popup: "Change note" with the cell's note preset, or "Set note" alone.
    void showChangeNote(const PopupContext& context);
    void showSetNote(const PopupContext& context);
    void showInsertRows(const PopupContext& context);
    void showRemoveRows(const PopupContext& context);
    void showReplaceCount(int count);

    // An event of one of these kinds: the rules run, "OK" leaves a command. Returns true when,
    // after a button, the popup stays open.
    bool handle(const PopupEvent& event);
    // The command of the last confirmation, once.
    PopupCommand takeCommand();

    // The form of the kind shown, while it is (empty otherwise).
    ChangeInstrumentPopup* changeInstrument()
    {
        return shown(m_changeInstrument, PopupKind::ChangeInstrument);
    }
    VolumePopup* volume() { return shown(m_volume, PopupKind::Volume); }
    AddEffectPopup* addEffect() { return shown(m_addEffect, PopupKind::AddEffect); }
    SearchReplacePopup* searchReplace() { return shown(m_searchReplace, PopupKind::SearchReplace); }
    ReplaceCountPopup* replaceCount() { return shown(m_replaceCount, PopupKind::ReplaceCount); }
    ChangeNotePopup* changeNote() { return shown(m_changeNote, PopupKind::ChangeNote); }
    SetNotePopup* setNote() { return shown(m_setNote, PopupKind::SetNote); }
    RowCountPopup* rowCount();

  private:
    template <class Form> Form* shown(std::optional<Form>& form, PopupKind kind)
    {
        return form && m_popup.isOpen() && m_popup.kind() == kind ? &*form : nullptr;
    }
    void build(PopupKind kind);
    const Button* shownOk();
    // After the shown kind's memory was restored: the presets of the cursor's cell.
    void presetShown();
    void show(PopupKind kind, const PopupContext& context, int argument = 0);

    Popup& m_popup;
    Run m_run;
    PopupContext m_context;
    PopupCommand m_command;
    std::optional<ChangeInstrumentPopup> m_changeInstrument;
    std::optional<VolumePopup> m_volume;
    std::optional<AddEffectPopup> m_addEffect;
    std::optional<SearchReplacePopup> m_searchReplace;
    std::optional<ReplaceCountPopup> m_replaceCount;
    std::optional<ChangeNotePopup> m_changeNote;
    std::optional<SetNotePopup> m_setNote;
    std::optional<RowCountPopup> m_rowCount;
};

} // namespace quorvel

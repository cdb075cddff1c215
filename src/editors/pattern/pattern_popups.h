// The pattern editor's popups: change instrument (3), volume (4), add effect (5), search and
// replace (6) with its count (11), change note (13), set note (14), insert and remove rows (17,
// 18). Each kind is built here, keeps its rules (one-choice boxes, sliders that check their row)
// and turns "OK" into a command the screen carries out on the song.
#pragma once

#include "editors/pattern/effect_texts.h"
#include "editors/pattern/search_replace.h"
#include "editors/pattern/selection_ops.h"
#include "editors/popup_owner.h"
#include "engine/pattern.h"
#include "gui/popup_kind.h"

#include <cstdint>
#include <functional>

namespace quorvel {

struct FmEngine;

// What a confirmed popup asks the screen to do.
struct PopupCommand {
    enum class Type { None, Selection, InsertRows, RemoveRows, Search, Replace };
    Type type = Type::None;
    SelectionOp op = SelectionOp::Copy;
    int value1 = 0;
    int value2 = 0;
    int count = 0;
    SearchQuery query;
    ReplaceSpec replace;
    SearchScope scope = SearchScope::Song;
};

// The cursor and its cell at the moment a popup opens: what the builders preset.
struct PopupContext {
    const FmEngine* engine = nullptr;
    uint32_t pattern = 0;
    int row = 0;
    int channel = 0;
    int column = 0; // sub-column kind of the cursor
    PatternCell cell;
    bool singleCell = true;
    int selectionRows = 1;
};

class PatternPopups final : public PopupOwner {
  public:
    using Run = std::function<void(const PopupCommand&)>;

    // Installs the builders of the kinds this screen owns on the popup; `run` carries out what a
    // confirmation asks.
    PatternPopups(Popup& popup, Run run);

    static bool ownsKind(PopupKind kind);

    // PopupOwner: the builders are the popup's own, set above.
    std::vector<PopupKind> ownedPopupKinds() const override;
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

    // Rebuilds the add-effect popup's texts, slider labels, ranges and picture for its choice.
    void refreshEffectPopup();

  private:
    void build(PopupKind kind);
    void presetAfterRestore(PopupKind kind);
    void checkOnly(int first, int count, int index);
    void refreshSearchSliderTexts();
    void refreshInterval();
    PopupCommand confirmSearch();

    Popup& m_popup;
    Run m_run;
    PopupContext m_context;
    PopupCommand m_command;
    EffectSurroundings m_surroundings;
};

// The interval names of 0..24 semitones, for "Change note".
const char* intervalName(int semitones);

} // namespace quorvel

// The instrument editor screen: the six operator panels, the instrument-wide controls, the
// algorithm diagram, and the operations on the song's instrument list (add, load, save, copy,
// paste, remove, remove unused, reorder), each finished change recorded in the instrument's undo
// history. Every control writes the record at once, through the engine's "instrument changed"
// call, so the next note sounds with the new values.
#pragma once

#include "editors/algorithm/algorithm_diagram.h"
#include "editors/edit_menu.h"
#include "editors/instrument/dx7_bank_popup.h"
#include "editors/instrument/global_controls.h"
#include "editors/instrument/instrument_clipboard.h"
#include "editors/instrument/instrument_history.h"
#include "editors/instrument/operator_panel.h"
#include "editors/instrument_numbers.h"
#include "editors/popup_kind.h"
#include "editors/popup_owner.h"
#include "editors/screen_base.h"
#include "engine/instrument.h"
#include "gui/button.h"
#include "gui/context_menu.h"
#include "gui/file_dialog_request.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// What the instrument editor needs of the program beyond the screens' shell: where the instrument
// library lies and the folder its dialogs start in.
class InstrumentEditorHost {
  public:
    // The library file "Add" loads: the program's own instruments folder and the General MIDI
    // table's default melodic instrument, wherever the program was started from.
    virtual std::string defaultLibraryInstrument() = 0;
    // The library's instruments folder, where Load starts before any instrument folder was used.
    virtual std::string libraryInstrumentFolder() = 0;
    // The last folder an instrument dialog chose (empty before any), and its update.
    virtual std::string lastInstrumentFolder() = 0;
    virtual void setLastInstrumentFolder(const std::string& folder) = 0;
    // The song's file (empty for a song without one): Save starts in its folder before any
    // instrument folder was used.
    virtual std::string songFilePath() = 0;

  protected:
    ~InstrumentEditorHost() = default;
};

class InstrumentEditor final : public ScreenBase, public PopupOwner {
  public:
    static constexpr float kMinZoom = 0.7f;
    static constexpr float kMaxZoom = 1.5f;

    explicit InstrumentEditor(ScreenShell& shell);
    void setHost(InstrumentEditorHost* host) { m_host = host; }
    // Told of every removal and reorder of the song's instruments (the pattern editor's histories
    // and clipboards, the MIDI export's choices), in the order they were added.
    void addNumbersFollower(InstrumentNumbersFollower* follower)
    {
        m_numbersFollowers.push_back(follower);
    }

    void draw() override;
    void update() override;
    void activate() override;
    // A song was loaded or created: the histories start empty (the clipboards stay, so an
    // instrument can be copied from one song into another).
    void songReplaced();
    void handleEvent(const ScreenEvent& event) override;
    // The logical size changed: panels, columns and the list buttons are laid out again.
    void resize(int width, int height);
    // The "Add" and "Remove unused" buttons below the side panel's instrument list, added to the
    // side panel's batch (right view) by the shell.
    void drawListButtons(DrawBatch& batch) const;

    // The instrument list's right-click menu, and this screen's Edit menu ("Undo", "Redo").
    ContextMenu& instrumentMenu() { return m_instrumentMenu; }
    ContextMenu* editMenu() { return &m_editMenu.menu(); }
    ContextMenu& operatorMenu() { return m_operatorMenu; }

    // The instrument list's Copy / Paste: the clipboard holds a whole instrument. Paste replaces
    // instrument `index` and records undo; false when the clipboard is empty or no such index.
    bool copyInstrument(int index);
    bool pasteInstrument(int index);
    bool clipboardFilled() const { return m_clipboard.filled; }
    // Removes instrument `index`, its notes and its history (the removal popup's "Yes").
    bool removeInstrumentAt(int index);
    // "Add": a library instrument (or the default one) in a new last slot, selected.
    bool addInstrument();
    // "Remove unused": every instrument no cell uses, never the last one.
    int removeUnused();
    // Dragging in the instrument list: the instrument, its cells and its history move.
    bool moveInstrument(int from, int to);

    // The operator menu's commands, on the selected instrument's operators 0..5.
    void copyOperator(int op);
    void pasteOperator(int op);
    void pasteEnvelope(int op);

    // The file commands. Load and save with a path are what the dialogs lead to.
    void saveCommand();
    void loadCommand();
    // The request of the instrument file dialogs.
    FileDialogRequest instrumentDialog(bool save) const;
    bool saveToFile(const std::string& path);
    // False, with the popup telling why, when the file cannot be read, is no instrument file, is
    // of a newer version or is damaged; the instrument is then unchanged. A DX7 voice file (named
    // .syx or starting like one) loads its single voice at once, or opens the bank popup.
    bool loadFromFile(const std::string& path);
    // The DX7 bank popup's "Add all": the voices as new instruments after the last, as many as
    // the song can hold. Returns how many were added.
    int addVoices(const std::vector<Instrument>& voices);
    // The bank popup's form while it is shown, for the shell's tests.
    Dx7BankPopup* bankPopup() { return m_bankForm ? &*m_bankForm : nullptr; }

    // Undo history: recordInstrument makes a snapshot when a change is pending; undo and redo
    // restore one.
    void recordInstrument();
    bool undo();
    bool redo();
    bool changePending() const { return m_changed; }
    InstrumentHistories& histories() { return m_histories; }

    // The temperament popup is this screen's: its twelve sliders edit the shown instrument; so is
    // the DX7 bank popup, whose chosen voice sounds in the shown instrument while it is open.
    std::vector<PopupKind> ownedPopupKinds() const override
    {
        return {PopupKind::Temperament, PopupKind::Dx7Bank};
    }
    // The note keys still play under both, so the tuning or the voice can be heard.
    PopupDescription popupDescription(PopupKind kind) const override
    {
        if (kind == PopupKind::Dx7Bank)
            return {"DX7 bank", 420, 380, PopupKeys::Notes, false};
        return {"Edit temperament", 320, 400, PopupKeys::Notes, false};
    }
    void buildPopup(Popup& popup, PopupKind kind) override;
    void popupRestored(Popup& popup, PopupKind kind) override;
    bool popupEvent(Popup& popup, const PopupEvent& event) override;
    bool popupFrame(Popup& popup, PopupKind kind) override;

    // The parts, for the shell's tests and the benchmark.
    OperatorPanel& panel(int op) { return m_panels[static_cast<size_t>(op)]; }
    GlobalControls& globals() { return m_globals; }
    AlgorithmDiagram& diagram() { return m_diagram; }
    Button& button(int i) { return m_buttons[static_cast<size_t>(i)]; }
    float zoom() const { return m_zoom; }
    // The side panel list's current instrument, within the song; -1 for a song without any.
    int selected();

    enum ButtonIndex : int { kSave = 0, kLoad, kTemperament, kAdd, kRemoveUnused, kButtonCount };

  protected:
    bool allowNotes() const override { return !m_globals.nameFocused(); }

  private:
    void layout();
    // Writes every control and the routing into the selected record.
    void writeBack();
    // The shown instrument's record as it is now.
    Instrument current();
    // Restores a snapshot (undo, redo): no new history entry.
    void applyRecord(const Instrument& record);
    // A command replaced the whole record (paste, operator paste, load): one history entry from
    // `before`.
    void replaceRecord(const Instrument& record, const Instrument& before);
    void chooseAlgorithm(int value);
    void refreshDiagramLooks();
    void readLevels();
    void handleMenus(UiInput& input);
    void handleButtons(UiInput& input);
    bool updateZoom(UiInput& input);
    void setTemperament(int pitchClass, int cents);
    bool loadDx7(const std::string& path, const std::vector<uint8_t>& bytes);
    // The bank popup's voice `v` in the shown instrument, the record it replaced kept aside.
    void auditionVoice(int v);
    // Puts the kept record back (Cancel, "Add all", the popup gone another way).
    void endAudition();
    bool bankEvent(const PopupEvent& event);

    InstrumentEditorHost* m_host = nullptr;
    std::vector<InstrumentNumbersFollower*> m_numbersFollowers;
    std::array<OperatorPanel, kOperatorCount> m_panels;
    GlobalControls m_globals;
    AlgorithmDiagram m_diagram;
    std::array<Button, kButtonCount> m_buttons;
    ContextMenu m_instrumentMenu;
    ContextMenu m_operatorMenu;
    EditMenu m_editMenu{[this] { undo(); }, [this] { redo(); }};
    InstrumentClipboard m_clipboard;
    InstrumentClipboard m_operatorClipboard;
    InstrumentHistories m_histories;
    Instrument m_baseline{};   // the shown instrument as last recorded (or as first shown)
    Instrument m_ownRouting{}; // the routing "Custom" brings back
    int m_shown = -1;          // the instrument the controls show
    int m_menuOperator = 0;    // the operator last right-clicked
    // The temperament popup's widgets while it is shown: a slider per pitch class, C first.
    struct TemperamentWidgets {
        std::array<Slider*, 12> cents{};
        const Button* reset = nullptr;
        int showing = -1;
    } m_temperament;
    bool m_changed = false;
    float m_zoom = 1;
    Dx7BankChoice m_bank;
    std::optional<Dx7BankPopup> m_bankForm;
    Instrument m_bankKept{}; // the shown instrument as it was before the popup's voices
    int m_bankSlot = -1;     // the instrument sounding the popup's voice, -1 none
};

} // namespace quorvel

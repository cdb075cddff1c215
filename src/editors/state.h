// The five screens' common interface, the window events they see, and the services the
// application gives them.
#pragma once

#include "gui/file_dialog_request.h"

#include <string>

namespace sf {
class View;
}

namespace quorvel {

struct AudioMeters;
struct FmEngine;
struct UiInput;
class DrawBatch;
class ListBox;
class Popup;
class PopupOwner;

// A window event as the screens see it. Key codes are the window library's key numbers, the
// codes the keyboard note map stores.
struct ScreenEvent {
    enum class Type { KeyPressed, KeyReleased, Other };
    Type type = Type::Other;
    int key = -1;
    bool control = false;
    bool shift = false;
    bool alt = false;
};

// What the application offers every screen.
class ScreenShell {
  public:
    virtual FmEngine& engine() = 0;
    virtual UiInput& input() = 0;
    virtual DrawBatch& batch() = 0;
    // Draws the batch into the main view and empties it.
    virtual void flushBatch() = 0;
    // Draws the batch into a view of the screen's own (a grid, a header strip) and empties it.
    virtual void flushBatchIn(const sf::View& view) = 0;
    // The level peaks the audio callback raises; none while no stream is open.
    virtual AudioMeters* audioMeters() { return nullptr; }
    // The side panel's editing step: rows the pattern cursor moves after an entry.
    virtual int editingStep() const { return 0; }
    // Plays and releases notes from the computer keyboard; each screen's handleEvent ends with it.
    virtual void handleNoteKeys(const ScreenEvent& event, bool allowNotes) = 0;
    virtual void setSongModified(bool modified) = 0;
    // The side panel's instrument list: its current item is the program's current instrument.
    virtual ListBox& instrumentList() = 0;
    // Rebuilds the instrument list's items from the song (names and numbers).
    virtual void rebuildInstrumentList() = 0;
    // Runs the native file dialog (modal); the chosen path, or empty when it was cancelled.
    virtual std::string runFileDialog(const FileDialogRequest& request) = 0;
    // The one popup: a screen shows its kinds with popup().show(kind, argument).
    virtual Popup& popup() = 0;
    // Registers the owner of popup kinds (see editors/popup_owner.h); a screen calls it from its
    // constructor for itself or the helpers that answer its kinds.
    virtual void addPopupOwner(PopupOwner& owner) = 0;

    // A preview of a note as the computer keyboard plays it (a free channel, centre pan, the
    // preview reverb); volume -1 takes the side panel's note volume. Released by releasePreview.
    virtual void previewNote(int instrument, int note, int volume) = 0;
    virtual void releasePreview(int note) = 0;
    // Stops playback as the top bar's stop button does.
    virtual void stopPlayback() = 0;
    // Switches to the pattern editor with the song at (pattern, row) and the cursor on the note
    // column of `channel`.
    virtual void openPatternEditorAt(int pattern, int row, int channel) = 0;

  protected:
    ~ScreenShell() = default;
};

// A screen. Screens live for the whole run and are never deleted through this interface.
class State {
  public:
    // Every frame, right after the window is cleared: the whole screen area.
    virtual void draw() = 0;
    // Every frame while no popup is open and input is not held: widgets and model changes.
    virtual void update() = 0;
    // When the screen becomes current, and whenever the model changed under it: reloads the
    // widgets from the song, the instrument or the settings.
    virtual void activate() = 0;
    // Once per window event while no popup is open; ends with the shell's handleNoteKeys.
    virtual void handleEvent(const ScreenEvent& event) = 0;

    // The application owns each screen by its own type; a virtual destructor keeps that deletion
    // right whatever the screen derives from.
    virtual ~State() = default;
};

} // namespace quorvel

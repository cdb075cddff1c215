// The pattern editor screen. Its grid, cursor and editing come with the pattern editor itself;
// what the shell needs of it already stands here: the channels' mute and solo toggles applied to
// playback, the seek to the start of the current pattern and the refresh after a new song.
#pragma once

#include "editors/screen_base.h"
#include "engine/pattern.h"

#include <array>

namespace quorvel {

class ContextMenu;

class SongEditor : public ScreenBase {
  public:
    explicit SongEditor(ScreenShell& shell);

    // The "M" and "S" toggles to the engine's channels: without any solo every channel's muted
    // flag is its M toggle; with a solo exactly the channels without S are muted.
    void applyMuteSolo();
    // The channels' muted flags by that rule, for playback now or an export.
    std::array<bool, kChannelCount> mutedByToggles() const;
    // Moves the cursor to row 0 of the current pattern and the engine's position there; playback
    // keeps running when it was.
    void goToPatternStart();
    // A song was loaded or created: the toggles clear and the view follows the engine's position.
    void refreshSong();

    // The channel headers' "R" toggles: notes played live are written into the marked channels.
    bool recordMarked(int channel) const;
    // Writes a live note (128: a note off) into the cursor row of `channel`: nothing yet, the
    // grid and its undo come with the pattern editor.
    void enterNote(int note, int volume, int channel, bool fromMidi);
    std::array<bool, kChannelCount> record{};

    // Puts the cursor on (pattern, row) in the note column of `channel` (the piano roll's double
    // click).
    void placeCursor(int pattern, int row, int channel);
    int currentPattern() const { return m_pattern; }
    int cursorRow() const { return m_row; }
    int cursorChannel() const { return m_channel; }
    std::array<bool, kChannelCount> mute{};
    std::array<bool, kChannelCount> solo{};

    // What UiInput::keyboardFocus holds while the pattern grid has the keyboard: Space and Enter
    // then still start and stop playback.
    const void* gridFocus() const { return this; }

    // The screen's own menu under the top bar's editor-menu button; none until its commands exist.
    ContextMenu* editMenu() { return nullptr; }

  private:
    int m_pattern = 0;
    int m_row = 0;
    int m_channel = 0;
};

} // namespace quorvel

// The instrument editor screen. Its operator boxes and sliders come with the instrument editor
// itself; what the side panel needs of it already stands here: the instrument list's menu
// ("Copy", "Paste", "Remove") with the instrument clipboard, and the removal behind the
// remove-instrument confirmation.
#pragma once

#include "editors/screen_base.h"
#include "engine/instrument.h"
#include "gui/context_menu.h"

namespace quorvel {

class InstrEditor : public ScreenBase {
  public:
    enum MenuItem : int { kMenuCopy = 0, kMenuPaste = 1, kMenuRemove = 2 };

    explicit InstrEditor(ScreenShell& shell);

    // The instrument list's right-click menu.
    ContextMenu& instrumentMenu() { return m_instrumentMenu; }
    // The screen's menu under the top bar's editor-menu button; none until its commands exist.
    ContextMenu* editMenu() { return nullptr; }

    // Copies the record of instrument `index` into the clipboard; false for an index outside the
    // song.
    bool copyInstrument(int index);
    // Replaces instrument `index` with the clipboard; false when the clipboard is empty or the
    // index is outside the song. The song is marked modified.
    bool pasteInstrument(int index);
    bool clipboardFilled() const { return m_clipboardFilled; }
    // Removes instrument `index` and every note using it (the confirmation's "Yes"); false when the
    // song has no such instrument.
    bool removeInstrumentAt(int index);

  private:
    ContextMenu m_instrumentMenu;
    Instrument m_clipboard{};
    bool m_clipboardFilled = false;
};

} // namespace quorvel

// The settings screen: audio and MIDI devices, the keyboard note map, the program's defaults.
// Its controls come with the screen itself; for now it draws its background.
#pragma once

#include "editors/screen_base.h"

namespace quorvel {

class ConfigEditor : public ScreenBase {
  public:
    explicit ConfigEditor(ScreenShell& shell) : ScreenBase(shell, Colour::blockbg) {}
};

} // namespace quorvel

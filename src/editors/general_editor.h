// The song settings screen: title, author, comments, tempo, volume and reverb.
// Its controls come with the screen itself; for now it draws its background.
#pragma once

#include "editors/screen_base.h"

namespace quorvel {

class GeneralEditor : public ScreenBase {
  public:
    explicit GeneralEditor(ScreenShell& shell) : ScreenBase(shell, Colour::blockbg) {}
};

} // namespace quorvel

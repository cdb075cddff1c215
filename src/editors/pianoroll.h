// The piano roll screen: the notes of a pattern on a keyboard grid.
// Its controls come with the screen itself; for now it draws its background.
#pragma once

#include "editors/screen_base.h"

namespace quorvel {

class Pianoroll : public ScreenBase {
  public:
    explicit Pianoroll(ScreenShell& shell) : ScreenBase(shell, Colour::patternbg) {}
};

} // namespace quorvel

// What the settings screen tells the rest of the program.
#pragma once

namespace quorvel {

class SettingsScreenHost {
  public:
    // "Highlight pattern rows every" changed: the pattern grid and the piano roll follow.
    virtual void rowHighlightChanged(int rows) = 0;

  protected:
    ~SettingsScreenHost() = default;
};

} // namespace quorvel

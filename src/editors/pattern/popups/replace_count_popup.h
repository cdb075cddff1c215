// The notice after a replace: how many cells changed. It closes by itself.
#pragma once

namespace quorvel {

class Button;
class Popup;

struct ReplaceCountPopup {
    Button& ok;

    // The popup's argument is the count.
    static ReplaceCountPopup build(Popup& popup);
};

} // namespace quorvel

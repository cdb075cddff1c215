// "Set note": the note an empty cell (or the selection) gets.
#pragma once

#include "editors/pattern/popups/popup_command.h"

namespace quorvel {

class Button;
class Popup;
class Slider;
struct PopupEvent;

struct SetNotePopup {
    Slider& note;
    Button& ok;
    Button& cancel;

    static SetNotePopup build(Popup& popup);
    PopupCommand answer(const PopupEvent& event) const;
};

} // namespace quorvel

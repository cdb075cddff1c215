// "Insert rows" and "Remove rows": how many rows, from the cursor's.
#pragma once

#include "editors/pattern/popups/popup_command.h"

namespace quorvel {

class Button;
class Popup;
class Slider;
struct PopupEvent;

struct RowCountPopup {
    Slider& rows;
    Button& ok;
    Button& cancel;
    bool insert = true; // false: the rows are removed

    static RowCountPopup build(Popup& popup, bool insert);
    // A range selection offers its own height; otherwise the count of last time stays.
    void preset(const PopupContext& context);
    PopupCommand answer(const PopupEvent& event) const;
};

} // namespace quorvel

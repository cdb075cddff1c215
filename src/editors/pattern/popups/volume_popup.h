// "Volume": set, scale or fade the selection's volumes. The three boxes are one choice, and
// moving a slider chooses its row.
#pragma once

#include "editors/pattern/popups/popup_command.h"

namespace quorvel {

class Button;
class CheckBox;
class Popup;
class Slider;
struct PopupEvent;

struct VolumePopup {
    CheckBox& setBox;
    CheckBox& scaleBox;
    CheckBox& fadeBox;
    Slider& setValue;
    Slider& scalePercent;
    Slider& fadeFrom;
    Slider& fadeTo;
    Button& ok;
    Button& cancel;

    static VolumePopup build(Popup& popup);
    // One cell: a volume it holds is the set value's start; an empty one chooses "Set volume".
    void preset(const PopupContext& context);
    PopupCommand answer(const PopupEvent& event);

  private:
    void choose(const CheckBox& box);
};

} // namespace quorvel

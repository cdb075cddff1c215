// "Change note": set the selection's notes, or transpose them by up to two octaves with the
// interval named; the two boxes are one choice, and moving a slider chooses its row.
#pragma once

#include "editors/pattern/popups/popup_command.h"

#include <SFML/Graphics/Text.hpp>

namespace quorvel {

class Button;
class CheckBox;
class Popup;
class Slider;
struct PopupEvent;

struct ChangeNotePopup {
    CheckBox& setBox;
    CheckBox& transposeBox;
    Slider& note;
    Slider& semitones;
    sf::Text& interval;
    Button& ok;
    Button& cancel;

    static ChangeNotePopup build(Popup& popup);
    // The cell's note is the set value's start.
    void preset(const PopupContext& context);
    PopupCommand answer(const PopupEvent& event);

  private:
    void choose(const CheckBox& box);
    void refreshInterval();
};

// The interval names of 0..24 semitones, for "Change note".
const char* intervalName(int semitones);

} // namespace quorvel

// "Search/Replace": what to look for (note, volume, instrument, effect, its value), what to put
// instead, and where (the whole song, this pattern, the selection). Moving a slider or choosing
// in a list checks its row; a transposed note and a set note exclude each other; a slider at -1
// reads "Any" on the search side and "None" on the replace side.
#pragma once

#include "editors/pattern/popups/popup_command.h"

namespace quorvel {

class Button;
class CheckBox;
class Popup;
class Slider;
struct PopupEvent;

struct SearchReplacePopup {
    // One side: the search's or the replacement's fields, each with the box that takes it in.
    struct Fields {
        CheckBox& noteBox;
        CheckBox& volumeBox;
        CheckBox& instrumentBox;
        CheckBox& effectBox;
        CheckBox& effectValueBox;
        Slider& note;
        Slider& volume;
        ListBox& instrument;
        ListBox& effect;
        Slider& effectValue;
    };

    Fields search;
    Fields replace;
    CheckBox& replaceWith;
    CheckBox& transposedBox;
    Slider& semitones;
    CheckBox& wholeSong;
    CheckBox& thisPattern;
    CheckBox& selection;
    Button& ok;
    Button& cancel;

    static SearchReplacePopup build(Popup& popup, const PopupContext& context);
    void preset();
    PopupCommand answer(const PopupEvent& event);
    // What "OK" asks: a search, or a replace when "Replace with" is checked.
    PopupCommand confirm() const;

  private:
    void refreshSliderTexts();
    void checkRow(CheckBox& box);
};

} // namespace quorvel

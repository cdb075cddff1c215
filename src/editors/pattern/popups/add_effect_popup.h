// "Add effect": the effect list, one or two value sliders, and what the chosen effect and value
// will do in the song around the cursor (the notes an arpeggio or a slide uses, the instrument a
// control change reaches).
#pragma once

#include "editors/pattern/effect_texts.h"
#include "editors/pattern/popups/popup_command.h"

#include <SFML/Graphics/Text.hpp>

namespace quorvel {

class Button;
class Popup;
class Slider;
struct PopupEvent;
struct PopupPicture;

struct AddEffectPopup {
    Popup& popup;
    sf::Text& description;
    // The words under the value scale: its low end ("Slow"), its middle ("No change") and its
    // high end ("Fast"), each aligned to its place on the picture.
    sf::Text& scaleLow;
    sf::Text& scaleMiddle;
    sf::Text& scaleHigh;
    ListBox& effects;
    Slider& value;
    Slider& depth; // the second value of vibrato and tremolo
    Button& ok;
    Button& cancel;
    int scalePicture = 0; // the popup's picture of the value scale
    EffectSurroundings surroundings;

    static AddEffectPopup build(Popup& popup);
    // Reads the song around the cursor; an effect cell's letter and value are chosen.
    void preset(const PopupContext& context);
    PopupCommand answer(const PopupEvent& event);
    // The texts, slider labels, ranges and picture for the chosen effect and value.
    void refresh();
    char chosenLetter() const;
};

} // namespace quorvel

/*
 * Lets the user pick an effect and value, explains the choice as it changes, and turns OK into a
 * SetEffect command. After build, preset reads the song around the cursor and may load the cell's
 * effect; answer then handles the events. Both end in refresh, which derives texts, ranges and
 * picture from the list, the value slider and the stored surroundings, so surroundings must be
 * filled before it runs.
 */
#include "editors/pattern/popups/add_effect_popup.h"

#include "editors/pattern/pattern_geometry.h"
#include "gui/popup.h"
#include "gui/resources.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quorvel {
namespace {
constexpr int kScaleX = 249; // the scale picture's left edge
} // namespace

AddEffectPopup AddEffectPopup::build(Popup& popup)
{
    const int w = popup.width();
    const int h = popup.height();
    popup.addText(20, 8, "Effect type");
    sf::Text& description = popup.addText(250, 30, "");
    sf::Text& scaleLow = popup.addText(kScaleX + 3, 132, "", 12);
    sf::Text& scaleMiddle = popup.addText(kScaleX, 132, "", 12);
    sf::Text& scaleHigh = popup.addText(kScaleX, 132, "", 12);
    ListBox& effects = popup.addListBox({.x = 20,
                                         .y = 30,
                                         .visibleRows = 18,
                                         .width = 200,
                                         .textOffset = 4,
                                         .multipleSelection = false});
    for (const EffectInfo& effect : kEffects)
        effects.addItem(effect.name);
    Slider& value = popup.addSlider(
        {.x = 250, .y = 168, .min = 0, .max = 255, .value = 0, .width = 255, .label = "Value"});
    Slider& depth = popup.addSlider(
        {.x = 250, .y = 188, .min = 0, .max = 255, .value = 0, .width = 255, .label = "Value"});
    // Taken before addPicture, so it is the new picture's index: 0 if the popup had none. refresh
    // looks the picture up by it.
    const int picture = static_cast<int>(popup.pictures().size());
    popup.addPicture(atlas::kEffectScale, kScaleX, 150);
    return {popup,
            description,
            scaleLow,
            scaleMiddle,
            scaleHigh,
            effects,
            value,
            depth,
            popup.addButton(w - 50, h - 50, "OK"),
            popup.addButton(20, h - 50, "Cancel"),
            picture,
            {}};
}

char AddEffectPopup::chosenLetter() const
{
    // The clamp keeps the index inside the effect list: a current item of -1 gives the first
    // effect's letter.
    return effectListLetter(std::clamp(effects.current(), 0, kEffectListSize - 1));
}

void AddEffectPopup::preset(const PopupContext& context)
{
    // The engine is dereferenced here, so the context must carry one.
    surroundings =
        effectSurroundings(*context.engine, context.pattern, context.row, context.channel);
    const PatternCell& cell = context.cell;
    // With the cursor in another column, or on a cell without an effect, the list and sliders keep
    // what they hold.
    if (context.column == kEffectColumn && cell.effect != kEmpty) {
        const int index = effectListIndex(cell.effect);
        effects.select(index, true);
        const char letter = effectListLetter(index);
        const EffectSliders values = splitEffectValue(letter, cell.effectValue);
        const EffectInfo* info = effectInfo(uint8_t(letter));
        const int maximum = info && info->twoValues ? info->maximum : 255;
        // The ranges go first, so the cell's values meet sliders already scaled for its effect.
        value.setRange(0, maximum);
        depth.setRange(0, maximum);
        value.setValue(values.first);
        depth.setValue(values.second);
    }
    refresh();
}

PopupCommand AddEffectPopup::answer(const PopupEvent& event)
{
    PopupCommand c;
    if (event.from(effects) || event.from(value) || event.from(depth)) {
        refresh();
    } else if (event.from(ok)) {
        const char letter = chosenLetter();
        c.type = PopupCommand::Type::Selection;
        c.op = SelectionOp::SetEffect;
        c.value1 = uint8_t(letter);
        c.value2 = composeEffectValue(letter, value.value(), depth.value());
    }
    return c;
}

void AddEffectPopup::refresh()
{
    const char letter = chosenLetter();
    depth.shown = false;
    const EffectPopupText t = effectPopupText(letter, value.value(), surroundings);
    // The text is fetched again after the range is set, so that it describes the value the slider
    // then holds.
    value.setRange(0, t.maximum);
    const EffectPopupText shown = effectPopupText(letter, value.value(), surroundings);
    description.setString(sf::String::fromUtf8(shown.description.begin(), shown.description.end()));
    // The first word stands under the picture's low end, the last under its high end, a third
    // under its middle.
    std::vector<std::string> words;
    // "Slow", a tab and "Fast" give words starting at 0 and 5; from then becomes 10, past the size
    // of 9, and the loop ends. The <= makes an empty string yield one empty word, which front()
    // below relies on.
    for (size_t from = 0; from <= shown.scale.size();) {
        const size_t tab = std::min(shown.scale.find('\t', from), shown.scale.size());
        words.push_back(shown.scale.substr(from, tab - from));
        from = tab + 1;
    }
    const bool hasMiddle = words.size() > 2;
    scaleLow.setString(sf::String::fromUtf8(words.front().begin(), words.front().end()));
    scaleMiddle.setString(hasMiddle ? words[1] : std::string());
    scaleHigh.setString(words.size() > 1 ? words.back() : std::string());
    const float left = float(kScaleX);
    const float width = float(atlas::kEffectScale.width);
    const float y = scaleLow.getPosition().y;
    // Needs the strings set above, since it measures them. A 40 pixel word on a 200 pixel picture
    // would start at 249 + 80 = 329.
    scaleMiddle.setPosition(std::round(left + (width - scaleMiddle.getLocalBounds().width) / 2), y);
    scaleHigh.setPosition(std::round(left + width - 3 - scaleHigh.getLocalBounds().width), y);
    value.setLabel(shown.label);
    if (shown.twoSliders) {
        depth.shown = true;
        depth.setRange(0, 15);
        depth.setLabel("Depth");
    }
    popup.picture(scalePicture).shown = shown.pictureShown;
}

} // namespace quorvel

/*
 * Collects search fields, replacement fields and a scope, and turns them into one command. build
 * makes the widgets and groups them into two Fields of the same shape, so that readFields can
 * serve both sides. answer keeps the check boxes consistent while the user edits: using a slider
 * or list checks its row, and the exclusive boxes clear one another. On OK, confirm reads the
 * widgets afresh, so the form stores no separate copy of the choices.
 */
#include "editors/pattern/popups/search_replace_popup.h"

#include "editors/pattern/effect_texts.h"
#include "gui/popup.h"

#include <algorithm>

namespace quorvel {
namespace {

// Rows run in the order note, volume, instrument, effect, effect value here and in the labels. The
// sliders and lists repeat these heights as plain numbers, so moving a row means changing both
// places.
constexpr int kRowY[5] = {100, 140, 180, 300, 410};
constexpr const char* kRowLabels[5] = {"Note", "Volume", "Instrument", "Effect", "Effect value"};

std::array<CheckBox*, 5> rowBoxes(Popup& popup, int x)
{
    // Pointers, because an array cannot hold references. They are kept in the form as references,
    // so the popup must not move its widgets afterwards.
    std::array<CheckBox*, 5> boxes{};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = &popup.addCheckBox(x, kRowY[i], kRowLabels[i]);
    return boxes;
}

// The lists of one side, its first item "Any" (search) or "None" (replace).
ListBox& instrumentList(Popup& popup, int x, const char* first, const PopupContext& context)
{
    ListBox& list = popup.addListBox({.x = x,
                                      .y = 180,
                                      .visibleRows = 6,
                                      .width = 200,
                                      .textOffset = 4,
                                      .multipleSelection = false});
    // Goes in before the instruments and shifts them by one: instrument 0 is item 1. listByte
    // undoes this.
    list.addItem(first);
    addInstrumentItems(list, context.engine);
    return list;
}

ListBox& effectList(Popup& popup, int x, const char* first)
{
    ListBox& list = popup.addListBox({.x = x,
                                      .y = 300,
                                      .visibleRows = 5,
                                      .width = 200,
                                      .textOffset = 4,
                                      .multipleSelection = false});
    // Takes item 0 here as well, so the first effect is item 1.
    list.addItem(first);
    for (const EffectInfo& effect : kEffects)
        list.addItem(effect.name);
    return list;
}

uint8_t listByte(const ListBox& list, bool effect)
{
    // Item 0 becomes -1 and so kEmpty, as does a list with nothing chosen if it reports -1. Item 3
    // becomes 2: instrument 2, or the letter of the third effect.
    const int item = list.current() - 1; // the first item is "Any" or "None"
    if (item < 0)
        return kEmpty;
    // An effect is stored as its letter, not its list position, while an instrument's position is
    // its number.
    return effect ? uint8_t(effectListLetter(std::min(item, kEffectListSize - 1)))
                  : byteOrEmpty(item);
}

// The mask bits and values of one side's checked fields.
template <class Target> void readFields(const SearchReplacePopup::Fields& f, Target& target)
{
    const std::pair<const CheckBox*, int> boxes[5] = {{&f.noteBox, kSearchNote},
                                                      {&f.volumeBox, kSearchVolume},
                                                      {&f.instrumentBox, kSearchInstrument},
                                                      {&f.effectBox, kSearchEffect},
                                                      {&f.effectValueBox, kSearchEffectValue}};
    // Bits are only added, so target must come in with a clear mask.
    for (const auto& [box, bit] : boxes)
        if (box->checked)
            target.mask |= bit;
    // Values are written for unchecked fields too; the mask tells which ones count. A checked
    // volume at -1 thus sets its bit with the value kEmpty, while an unchecked one leaves the bit
    // alone.
    target.values[0] = byteOrEmpty(f.note.value());
    target.values[1] = byteOrEmpty(f.volume.value());
    target.values[2] = listByte(f.instrument, false);
    target.values[3] = listByte(f.effect, true);
    target.values[4] = byteOrEmpty(f.effectValue.value());
}

} // namespace

SearchReplacePopup SearchReplacePopup::build(Popup& popup, const PopupContext& context)
{
    const int w = popup.width();
    const int h = popup.height();
    popup.addText(20, 20, "Search for :");
    // The widgets are made in the order the popup's memory keeps them.
    const std::array<CheckBox*, 5> searchBoxes = rowBoxes(popup, 20);
    CheckBox& replaceWith = popup.addCheckBox(382, 20, "Replace with");
    CheckBox& transposedBox = popup.addCheckBox(420, 60, "Transposed note");
    const std::array<CheckBox*, 5> replaceBoxes = rowBoxes(popup, 420);
    CheckBox& wholeSong = popup.addCheckBox(220, h - 50, "The whole song");
    CheckBox& thisPattern = popup.addCheckBox(400, h - 50, "This pattern");
    CheckBox& selection = popup.addCheckBox(550, h - 50, "Selection");
    Slider& searchNote = popup.addSlider({.x = 150,
                                          .y = 100,
                                          .min = -1,
                                          .max = 128,
                                          .value = 64,
                                          .width = 200,
                                          .display = SliderDisplay::NoteName,
                                          .label = ""});
    Slider& searchVolume = popup.addSlider({.x = 150,
                                            .y = 140,
                                            .min = -1,
                                            .max = 99,
                                            .value = 0,
                                            .width = 200,
                                            .display = SliderDisplay::Number,
                                            .label = ""});
    Slider& searchEffectValue = popup.addSlider({.x = 150,
                                                 .y = 410,
                                                 .min = -1,
                                                 .max = 255,
                                                 .value = 0,
                                                 .width = 200,
                                                 .display = SliderDisplay::Number,
                                                 .label = ""});
    Slider& semitones = popup.addSlider(
        {.x = 600, .y = 60, .min = -24, .max = 24, .value = 0, .width = 150, .label = "Semitones"});
    Slider& replaceNote = popup.addSlider({.x = 550,
                                           .y = 100,
                                           .min = -1,
                                           .max = 128,
                                           .value = 64,
                                           .width = 200,
                                           .display = SliderDisplay::NoteName,
                                           .label = ""});
    Slider& replaceVolume = popup.addSlider({.x = 550,
                                             .y = 140,
                                             .min = -1,
                                             .max = 99,
                                             .value = 0,
                                             .width = 200,
                                             .display = SliderDisplay::Number,
                                             .label = ""});
    Slider& replaceEffectValue = popup.addSlider({.x = 550,
                                                  .y = 410,
                                                  .min = -1,
                                                  .max = 255,
                                                  .value = 0,
                                                  .width = 200,
                                                  .display = SliderDisplay::Number,
                                                  .label = ""});
    ListBox& searchInstrument = instrumentList(popup, 150, "Any", context);
    ListBox& searchEffect = effectList(popup, 150, "Any");
    ListBox& replaceInstrument = instrumentList(popup, 550, "None", context);
    ListBox& replaceEffect = effectList(popup, 550, "None");
    const auto side = [](const std::array<CheckBox*, 5>& boxes, Slider& note, Slider& volume,
                         ListBox& instrument, ListBox& effect, Slider& effectValue) {
        // Relies on the box order of rowBoxes; a swap there would tie a box to the wrong slider or
        // list without a compile error.
        return Fields{*boxes[0], *boxes[1], *boxes[2],  *boxes[3], *boxes[4],
                      note,      volume,    instrument, effect,    effectValue};
    };
    SearchReplacePopup form{
        side(searchBoxes, searchNote, searchVolume, searchInstrument, searchEffect,
             searchEffectValue),
        side(replaceBoxes, replaceNote, replaceVolume, replaceInstrument, replaceEffect,
             replaceEffectValue),
        replaceWith,
        transposedBox,
        semitones,
        wholeSong,
        thisPattern,
        selection,
        popup.addButton(w - 50, h - 50, "OK"),
        popup.addButton(30, h - 50, "Cancel"),
    };
    // Gives the scope boxes their one checked member from the start; answer keeps it so from then
    // on.
    wholeSong.checked = true;
    return form;
}

void SearchReplacePopup::preset()
{
    // Takes nothing from the cursor's cell; it only puts the words for -1 on the sliders that need
    // them.
    refreshSliderTexts();
}

void SearchReplacePopup::refreshSliderTexts()
{
    // Only -1 gets a word; other values keep the text the slider makes itself. The sides differ
    // because an empty value matches anything in a search but stands for nothing in a replacement.
    for (Slider* s : {&search.note, &search.volume, &search.effectValue})
        if (s->value() == -1)
            s->setValueText("Any");
    for (Slider* s : {&replace.note, &replace.volume, &replace.effectValue})
        if (s->value() == -1)
            s->setValueText("None");
}

void SearchReplacePopup::checkRow(CheckBox& box)
{
    box.checked = true;
    // Both boxes change the note, so checking one clears the other. Rows of the search side match
    // neither test and leave the replacement alone.
    if (&box == &transposedBox)
        replace.noteBox.checked = false;
    if (&box == &replace.noteBox)
        transposedBox.checked = false;
}

PopupCommand SearchReplacePopup::answer(const PopupEvent& event)
{
    // Each slider and list with the box of its row.
    const std::pair<const void*, CheckBox*> rows[] = {
        {&search.note, &search.noteBox},
        {&search.volume, &search.volumeBox},
        {&search.instrument, &search.instrumentBox},
        {&search.effect, &search.effectBox},
        {&search.effectValue, &search.effectValueBox},
        {&semitones, &transposedBox},
        {&replace.note, &replace.noteBox},
        {&replace.volume, &replace.volumeBox},
        {&replace.instrument, &replace.instrumentBox},
        {&replace.effect, &replace.effectBox},
        {&replace.effectValue, &replace.effectValueBox},
    };
    // Matches by address. A hit ends the call with an empty command, since moving a slider or
    // choosing in a list cannot confirm the form.
    for (const auto& [widget, box] : rows)
        if (event.widget == widget) {
            checkRow(*box);
            refreshSliderTexts();
            return {};
        }
    // The clicked scope is set and the other two cleared. Clicking the scope already in use sets
    // it again, so the group cannot end up empty.
    CheckBox* const scopes[3] = {&wholeSong, &thisPattern, &selection};
    for (CheckBox* scope : scopes)
        if (event.from(*scope))
            for (CheckBox* other : scopes)
                other->checked = other == scope;
    // Acts only if the box is now checked. Clearing one box does not check the other, so both can
    // be off and the note is then left out of the replacement.
    if (event.from(transposedBox) && transposedBox.checked)
        replace.noteBox.checked = false;
    else if (event.from(replace.noteBox) && replace.noteBox.checked)
        transposedBox.checked = false;
    return event.from(ok) ? confirm() : PopupCommand{};
}

PopupCommand SearchReplacePopup::confirm() const
{
    PopupCommand c;
    readFields(search, c.query);
    // The position is cast to SearchScope below, so this order must match the enumerators. With
    // none checked, the command's default, Song, would stand.
    const CheckBox* const scopes[3] = {&wholeSong, &thisPattern, &selection};
    for (int i = 0; i < 3; ++i)
        if (scopes[i]->checked)
            c.scope = SearchScope(i);
    // The query and scope are already filled in; a plain search leaves the replace part at its
    // defaults.
    if (!replaceWith.checked) {
        c.type = PopupCommand::Type::Search;
        return c;
    }
    c.type = PopupCommand::Type::Replace;
    readFields(replace, c.replace);
    // Transposing has its own mask bit, because readFields knows only the five fields of a side.
    if (transposedBox.checked)
        c.replace.mask |= kReplaceTranspose;
    // Stored even when transposing is off; the mask bit says whether it applies.
    c.replace.semitones = semitones.value();
    return c;
}

} // namespace quorvel

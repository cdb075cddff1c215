/*
 * Edits the selection's notes in one of two ways: setting one note or shifting by semitones. The
 * checked state of setBox decides which, both for the operation and for the slider that is read.
 * answer moves that choice whenever a box or slider of either row is used, and refreshes the
 * interval text with it.
 */
#include "editors/pattern/popups/change_note_popup.h"

#include "gui/popup.h"

#include <cstdlib>
#include <string>

namespace quorvel {
namespace {

// Indexed by the distance in semitones, so the order matters: entry 0 is the unison, 12 the octave
// and 24 the double octave.
constexpr const char* kIntervals[25] = {"Perfect unison",
                                        "Minor second",
                                        "Major second",
                                        "Minor third",
                                        "Major third",
                                        "Perfect fourth",
                                        "Tritone",
                                        "Perfect fifth",
                                        "Minor sixth",
                                        "Major sixth",
                                        "Minor seventh",
                                        "Major seventh",
                                        "Perfect octave",
                                        "Minor ninth",
                                        "Major ninth",
                                        "Minor tenth",
                                        "Major tenth",
                                        "Perfect eleventh",
                                        "Augmented eleventh",
                                        "Perfect twelfth",
                                        "Minor thirteenth",
                                        "Major thirteenth",
                                        "Minor fourteenth",
                                        "Major fourteenth",
                                        "Double octave"};

} // namespace

const char* intervalName(int semitones)
{
    // The direction is dropped: -7 and 7 both give "Perfect fifth". Distances above 24 give an
    // empty string, not a read past the table.
    const int s = std::abs(semitones);
    return s <= 24 ? kIntervals[s] : "";
}

ChangeNotePopup ChangeNotePopup::build(Popup& popup)
{
    const int w = popup.width();
    const int h = popup.height();
    // The initializers follow the order of the struct's fields and run in that order, so
    // reordering the fields also changes the order in which widgets are added.
    ChangeNotePopup form{
        popup.addCheckBox(20, 20, "Set note"),
        popup.addCheckBox(20, 80, "Transpose"),
        popup.addSlider({.x = 160,
                         .y = 20,
                         .min = 0,
                         .max = 128,
                         .value = 0,
                         .width = 200,
                         .display = SliderDisplay::NoteName,
                         .label = ""}),
        popup.addSlider({.x = 160,
                         .y = 80,
                         .min = -24,
                         .max = 24,
                         .value = 0,
                         .width = 200,
                         .display = SliderDisplay::Number,
                         .label = "Semitones"}),
        popup.addText(160, 110, ""),
        popup.addButton(w - 50, h - 50, "OK"),
        popup.addButton(50, h - 50, "Cancel"),
    };
    // One box has to start checked, since choose runs only after an event and OK may come first.
    form.setBox.checked = true;
    return form;
}

void ChangeNotePopup::preset(const PopupContext& context)
{
    // An empty cell leaves the note slider as it is. The boxes are not touched either way.
    if (context.cell.note != kEmpty)
        note.setValue(context.cell.note);
    refreshInterval();
}

void ChangeNotePopup::choose(const CheckBox& box)
{
    // Compares addresses, so box must be one of this form's own two boxes. Both states are
    // written, which leaves a clicked box checked even if it was checked before.
    setBox.checked = &box == &setBox;
    transposeBox.checked = &box == &transposeBox;
}

void ChangeNotePopup::refreshInterval()
{
    interval.setString(std::string("Interval : ") + intervalName(semitones.value()));
}

PopupCommand ChangeNotePopup::answer(const PopupEvent& event)
{
    PopupCommand c;
    if (event.from(setBox) || event.from(note)) {
        choose(setBox);
        refreshInterval();
    } else if (event.from(transposeBox) || event.from(semitones)) {
        choose(transposeBox);
        refreshInterval();
    } else if (event.from(ok)) {
        c.type = PopupCommand::Type::Selection;
        const bool set = setBox.checked;
        c.op = set ? SelectionOp::SetNote : SelectionOp::Transpose;
        // The meaning of value1 depends on op: 60 with SetNote is a note, -12 with Transpose is an
        // octave down.
        c.value1 = set ? note.value() : semitones.value();
    }
    return c;
}

} // namespace quorvel

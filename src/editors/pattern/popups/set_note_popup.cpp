/*
 * Lays out a note slider with OK and Cancel buttons, and turns an OK press into a SetNote
 * selection command carrying the slider's value.
 */
#include "editors/pattern/popups/set_note_popup.h"

#include "gui/popup.h"

namespace quorvel {

SetNotePopup SetNotePopup::build(Popup& popup)
{
    const int w = popup.width();
    const int h = popup.height();
    // The braces fill the reference members in declaration order; ok and cancel have the same
    // type, so swapping them would still compile.
    return {popup.addSlider({.x = 20,
                             .y = 20,
                             .min = 0,
                             .max = 128,
                             .value = 0,
                             .width = 200,
                             .display = SliderDisplay::NoteName,
                             .label = ""}),
            popup.addButton(w - 50, h - 50, "OK"), popup.addButton(50, h - 50, "Cancel")};
}

PopupCommand SetNotePopup::answer(const PopupEvent& event) const
{
    // An event that is not from OK returns this default command.
    PopupCommand c;
    if (event.from(ok)) {
        c.type = PopupCommand::Type::Selection;
        c.op = SelectionOp::SetNote;
        c.value1 = note.value();
    }
    return c;
}

} // namespace quorvel

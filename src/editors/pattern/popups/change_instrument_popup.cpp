/*
 * Offers the song's instruments and turns OK into a SetInstrument command for the selection. The
 * list is filled from item 0 in instrument order, so a list position is the instrument number in
 * both preset and answer.
 */
#include "editors/pattern/popups/change_instrument_popup.h"

#include "gui/popup.h"

namespace quorvel {

ChangeInstrumentPopup ChangeInstrumentPopup::build(Popup& popup, const PopupContext& context)
{
    const int w = popup.width();
    const int h = popup.height();
    ListBox& instruments = popup.addListBox({.x = 10,
                                             .y = 10,
                                             .visibleRows = 17,
                                             .width = 230,
                                             .textOffset = 4,
                                             .multipleSelection = false});
    addInstrumentItems(instruments, context.engine);
    return {instruments, popup.addButton(w - 90, h - 50, "OK"),
            popup.addButton(50, h - 50, "Cancel")};
}

void ChangeInstrumentPopup::preset(const PopupContext& context)
{
    const uint8_t current = context.cell.instrument;
    // A cell may name an instrument the list lacks: with 5 items, number 5 or above leaves the
    // choice as it was.
    if (current != kEmpty && current < instruments.count())
        instruments.select(current, true);
}

PopupCommand ChangeInstrumentPopup::answer(const PopupEvent& event) const
{
    PopupCommand c;
    // With an empty list, OK yields a command of type None.
    if (event.from(ok) && instruments.count() > 0) {
        c.type = PopupCommand::Type::Selection;
        c.op = SelectionOp::SetInstrument;
        c.value1 = instruments.current();
    }
    return c;
}

} // namespace quorvel

/*
 * Asks for a number of rows and turns OK into an insert or a remove command, as the flag given to
 * build decides. The slider starts from the popup's argument, and preset may replace that with the
 * selection's height.
 */
#include "editors/pattern/popups/row_count_popup.h"

#include "gui/popup.h"

#include <algorithm>

namespace quorvel {

RowCountPopup RowCountPopup::build(Popup& popup, bool insert)
{
    const int w = popup.width();
    const int h = popup.height();
    return {popup.addSlider({.x = 20,
                             .y = 40,
                             .min = 1,
                             .max = 128,
                             .value = std::clamp(popup.argument(), 1, 128),
                             .width = 200,
                             .display = SliderDisplay::Number,
                             .label = "Number of rows"}),
            popup.addButton(w - 50, h - 50, "OK"), popup.addButton(30, h - 50, "Cancel"), insert};
}

void RowCountPopup::preset(const PopupContext& context)
{
    if (!context.singleCell)
        rows.setValue(context.selectionRows);
}

PopupCommand RowCountPopup::answer(const PopupEvent& event) const
{
    PopupCommand c;
    if (event.from(ok)) {
        c.type = insert ? PopupCommand::Type::InsertRows : PopupCommand::Type::RemoveRows;
        c.count = rows.value();
    }
    return c;
}

} // namespace quorvel

#include "app/export/progress_popup.h"

#include "gui/popup.h"

namespace quorvel::progress_popup {

ProgressWidgets build(Popup& popup)
{
    popup.addText(10, 20, "Rendering, please wait...");
    ProgressWidgets widgets{
        popup.addSlider(
            {.x = 80, .y = 70, .min = 0, .max = 99, .value = 99, .width = 200, .label = "%"}),
        popup.addButton(50, popup.height() - 50, "Abort")};
    setProgress(widgets, 0);
    return widgets;
}

void setProgress(ProgressWidgets& widgets, int percent)
{
    // The bar only shows: a drag on it must not leave it where the mouse put it.
    widgets.bar.dragging = false;
    if (widgets.bar.value() != percent)
        widgets.bar.setValue(percent);
}

} // namespace quorvel::progress_popup

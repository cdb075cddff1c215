#include "app/export/progress_popup.h"

#include "gui/popup.h"

namespace quorvel::progress_popup {

void build(Popup& popup)
{
    popup.addText(10, 20, "Rendering, please wait...");
    popup.addSlider(80, 70, 0, 99, 99, 200, 0, "%");
    popup.addButton(50, popup.height() - 50, "Abort");
    setProgress(popup, 0);
}

void setProgress(Popup& popup, int percent)
{
    if (popup.sliderCount() == 0)
        return;
    Slider& bar = popup.slider(0);
    // The bar only shows: a drag on it must not leave it where the mouse put it.
    bar.dragging = false;
    if (bar.value() != percent)
        bar.setValue(percent);
}

int shownProgress(Popup& popup)
{
    return popup.sliderCount() > 0 ? popup.slider(0).value() : 0;
}

} // namespace quorvel::progress_popup

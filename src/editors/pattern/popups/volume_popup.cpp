#include "editors/pattern/popups/volume_popup.h"

#include "gui/popup.h"

namespace quorvel {

VolumePopup VolumePopup::build(Popup& popup)
{
    const int w = popup.width();
    const int h = popup.height();
    VolumePopup form{
        popup.addCheckBox(20, 20, "Set volume"),
        popup.addCheckBox(20, 80, "Scale volume"),
        popup.addCheckBox(20, 140, "Fade in/out"),
        popup.addSlider(160, 20, 0, 99, 99, 200, 1, ""),
        popup.addSlider(160, 80, 0, 200, 100, 200, 1, "%"),
        popup.addSlider(210, 140, 0, 99, 99, 200, 1, ""),
        popup.addSlider(210, 180, 0, 99, 99, 200, 1, ""),
        popup.addButton(w - 50, h - 50, "OK"),
        popup.addButton(50, h - 50, "Cancel"),
    };
    popup.addText(160, 140, "From\n\nTo");
    form.setBox.checked = true;
    return form;
}

void VolumePopup::preset(const PopupContext& context)
{
    if (!context.singleCell)
        return;
    if (context.cell.volume == kEmpty)
        choose(setBox);
    else
        setValue.setValue(context.cell.volume);
}

void VolumePopup::choose(const CheckBox& box)
{
    for (CheckBox* b : {&setBox, &scaleBox, &fadeBox})
        b->checked = b == &box;
}

PopupCommand VolumePopup::answer(const PopupEvent& event)
{
    PopupCommand c;
    if (event.from(setBox) || event.from(setValue))
        choose(setBox);
    else if (event.from(scaleBox) || event.from(scalePercent))
        choose(scaleBox);
    else if (event.from(fadeBox) || event.from(fadeFrom) || event.from(fadeTo))
        choose(fadeBox);
    else if (event.from(ok)) {
        c.type = PopupCommand::Type::Selection;
        if (scaleBox.checked) {
            c.op = SelectionOp::ScaleVolume;
            c.value1 = scalePercent.value();
        } else if (fadeBox.checked) {
            c.op = SelectionOp::FadeVolume;
            c.value1 = fadeFrom.value();
            c.value2 = fadeTo.value();
        } else {
            c.op = SelectionOp::SetVolume;
            c.value1 = setValue.value();
        }
    }
    return c;
}

} // namespace quorvel

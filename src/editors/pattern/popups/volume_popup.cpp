/*
 * Builds the volume form and turns its events into a choice of row or a finished command. build
 * creates the controls with "Set volume" ticked, preset then adapts them to a single cell, and
 * answer runs per event. The three check boxes hold the chosen mode between events, so OK reads
 * them to pick the operation.
 */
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
        popup.addSlider({.x = 160,
                         .y = 20,
                         .min = 0,
                         .max = 99,
                         .value = 99,
                         .width = 200,
                         .display = SliderDisplay::Number,
                         .label = ""}),
        popup.addSlider(
            {.x = 160, .y = 80, .min = 0, .max = 200, .value = 100, .width = 200, .label = "%"}),
        popup.addSlider({.x = 210,
                         .y = 140,
                         .min = 0,
                         .max = 99,
                         .value = 99,
                         .width = 200,
                         .display = SliderDisplay::Number,
                         .label = ""}),
        popup.addSlider({.x = 210,
                         .y = 180,
                         .min = 0,
                         .max = 99,
                         .value = 99,
                         .width = 200,
                         .display = SliderDisplay::Number,
                         .label = ""}),
        popup.addButton(w - 50, h - 50, "OK"),
        popup.addButton(50, h - 50, "Cancel"),
    };
    popup.addText(160, 140, "From\n\nTo");
    // One box has to start ticked, because choose only moves the tick afterwards.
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
    // Boxes are compared by address, so the argument must be one of this form's own three; a copy
    // would leave them all unticked.
    for (CheckBox* b : {&setBox, &scaleBox, &fadeBox})
        b->checked = b == &box;
}

PopupCommand VolumePopup::answer(const PopupEvent& event)
{
    PopupCommand c;
    // A box's own event goes through choose as well, so a click that unticks the chosen box ticks
    // it again.
    if (event.from(setBox) || event.from(setValue))
        choose(setBox);
    else if (event.from(scaleBox) || event.from(scalePercent))
        choose(scaleBox);
    else if (event.from(fadeBox) || event.from(fadeFrom) || event.from(fadeTo))
        choose(fadeBox);
    else if (event.from(ok)) {
        c.type = PopupCommand::Type::Selection;
        // Set is the fallback after the two tests. With the fade box ticked and sliders at 20 and
        // 80, the command is FadeVolume with value1 20 and value2 80.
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

// The rendering-progress popup shown while an audio export runs: a text, the percentage bar the
// interface thread sets from the export's progress each frame, and "Abort".
#pragma once

namespace quorvel {

class Button;
class Popup;
class Slider;

struct ProgressWidgets {
    Slider& bar;
    Button& abort;
};

namespace progress_popup {
ProgressWidgets build(Popup& popup);
// The bar shows `percent` (the bar's range ends at 99).
void setProgress(ProgressWidgets& widgets, int percent);
} // namespace progress_popup

} // namespace quorvel

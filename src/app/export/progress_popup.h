// The rendering-progress popup shown while an audio export runs: a text, the percentage bar the
// interface thread sets from the export's progress each frame, and "Abort".
#pragma once

namespace quorvel {

class Popup;

namespace progress_popup {
inline constexpr int kAbortButton = 0;

void build(Popup& popup);
// The bar shows `percent` (the bar's range ends at 99).
void setProgress(Popup& popup, int percent);
int shownProgress(Popup& popup);
} // namespace progress_popup

} // namespace quorvel

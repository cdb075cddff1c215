// "Change instrument": the song's instruments in a list; "OK" sets the chosen one on the
// selection.
#pragma once

#include "editors/pattern/popups/popup_command.h"

namespace quorvel {

class Button;
class Popup;
struct PopupEvent;

struct ChangeInstrumentPopup {
    ListBox& instruments;
    Button& ok;
    Button& cancel;

    static ChangeInstrumentPopup build(Popup& popup, const PopupContext& context);
    // The cell's instrument is chosen, when it has one.
    void preset(const PopupContext& context);
    PopupCommand answer(const PopupEvent& event) const;
};

} // namespace quorvel

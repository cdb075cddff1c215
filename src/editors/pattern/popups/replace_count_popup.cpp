/*
 * Shows the popup's argument as a sentence, 3 giving "3 occurrence(s) replaced", above a lone OK
 * button.
 */
#include "editors/pattern/popups/replace_count_popup.h"

#include "gui/popup.h"

#include <string>

namespace quorvel {

ReplaceCountPopup ReplaceCountPopup::build(Popup& popup)
{
    popup.addText(20, 20, std::to_string(popup.argument()) + " occurrence(s) replaced");
    ReplaceCountPopup form{popup.addButton(50, popup.height() - 50, "OK")};
    popup.setAutoClose(60);
    return form;
}

} // namespace quorvel

// A popup kind's owner: it describes the kind (title, size, which keys pass through, whether a
// key closes it), builds the kind's widgets and answers its events. Screens and the application's
// own modules implement it for the kinds they open; the application's popup router hands each
// kind to its owner (see app/popup_router.h).
#pragma once

#include "editors/popup_kind.h"
#include "gui/popup.h"

#include <vector>

namespace quorvel {

class PopupOwner {
  public:
    // The kinds this owner answers for; read once, when it is registered.
    virtual std::vector<PopupKind> ownedPopupKinds() const = 0;
    // What the popup shows of a kind before its widgets: title, size, and its keys.
    virtual PopupDescription popupDescription(PopupKind kind) const = 0;
    // Whether the owner builds the kind's widgets through buildPopup; an owner that sets the
    // popup's builders itself says no.
    virtual bool buildsPopup(PopupKind /*kind*/) const { return true; }
    // Adds the kind's widgets; the popup's title and size are set, its widgets empty.
    virtual void buildPopup(Popup& /*popup*/, PopupKind /*kind*/) {}
    // After the kind's remembered values were restored into the widgets just built.
    virtual void popupRestored(Popup& /*popup*/, PopupKind /*kind*/) {}
    // An event of one of its kinds: a button click, a check box, list or slider change. For a
    // button, returns true when the popup stays open; showing another kind also keeps it.
    virtual bool popupEvent(Popup& popup, const PopupEvent& event) = 0;
    // Every frame while one of its kinds is shown, before the popup's own handling. Returns true
    // while the popup changes by itself (a progress bar), so frames keep coming without input.
    virtual bool popupFrame(Popup& /*popup*/, PopupKind /*kind*/) { return false; }

  protected:
    ~PopupOwner() = default;
};

} // namespace quorvel

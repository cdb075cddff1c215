// Hands each popup kind to the module that owns it.
//
// How a kind gets an owner: the owner implements PopupOwner (editors/popup_owner.h), listing its
// kinds in ownedPopupKinds(), and registers itself once, after the popup exists:
//   - a screen, or any helper object a screen holds, calls `shell.addPopupOwner(*this)` from
//     its constructor (the screens are built after the popup and its router);
//   - a module of the application (the shell's own messages, the exports) is registered in
//     start-up's buildPopups().
// Nothing here names a kind, so adding one needs no change to this file. A later registration
// takes a kind over from an earlier one: the shell registers first, so a screen can take over a
// kind it answers by default. Events of kinds nobody owns close the popup on a button click.
#pragma once

#include "editors/popup_owner.h"

#include <array>

namespace quorvel {

struct UiInput;

class PopupRouter {
  public:
    explicit PopupRouter(Popup& popup) : m_popup(popup) {}

    void add(PopupOwner& owner);
    PopupOwner* owner(PopupKind kind) const;

    // The popup's per-frame handling: the shown kind's owner frame, the popup's update, then
    // each event to its owner; a button event ends the action (the popup closes unless the
    // owner keeps it open or showed another kind). Does nothing while the popup is closed.
    // Returns true when the owner said its popup changes by itself this frame.
    bool step(UiInput& input);

  private:
    Popup& m_popup;
    std::array<PopupOwner*, kPopupKindCount> m_owners{};
};

} // namespace quorvel

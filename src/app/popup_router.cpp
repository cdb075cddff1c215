#include "app/popup_router.h"

#include "gui/ui_input.h"

namespace quorvel {

void PopupRouter::add(PopupOwner& owner)
{
    for (const PopupKind kind : owner.ownedPopupKinds()) {
        if (kind >= PopupKind::Count)
            continue;
        m_owners[kindIndex(kind)] = &owner;
        m_popup.describe(kind, owner.popupDescription(kind));
        // An owner that does not build the kind through the router set its builders on the popup
        // itself.
        if (owner.buildsPopup(kind))
            m_popup.setBuilder(
                kind, [&owner, kind](Popup& popup) { owner.buildPopup(popup, kind); },
                [&owner, kind](Popup& popup) { owner.popupRestored(popup, kind); });
    }
}

PopupOwner* PopupRouter::owner(PopupKind kind) const
{
    return kind < PopupKind::Count ? m_owners[kindIndex(kind)] : nullptr;
}

bool PopupRouter::step(UiInput& input)
{
    if (!m_popup.isOpen())
        return false;
    bool animating = false;
    if (PopupOwner* shown = owner(m_popup.kind()))
        animating = shown->popupFrame(m_popup, m_popup.kind());
    // An action may show another kind, which rebuilds the popup's event list: work on a copy.
    const std::vector<PopupEvent> events = m_popup.update(input);
    for (const PopupEvent& event : events) {
        PopupOwner* answering = owner(event.kind);
        const bool stayOpen = answering && answering->popupEvent(m_popup, event);
        if (event.type == PopupEvent::Type::Button)
            m_popup.endAction(input, event, stayOpen);
    }
    return animating;
}

} // namespace quorvel

#include "app/shell_popups.h"

#include "app/commands.h"
#include "app/export/desktop_export.h"

namespace quorvel {

std::vector<PopupKind> ShellPopups::ownedPopupKinds() const
{
    using enum PopupKind;
    return {Saved,      About,   UnsavedQuit, UnsavedNew,   UnsavedOpen,     SaveFailed,
            OpenFailed, Damaged, FirstStart,  NewerVersion, RemoveInstrument};
}

bool ShellPopups::buildsPopup(PopupKind kind) const
{
    return kind == PopupKind::RemoveInstrument;
}

void ShellPopups::buildPopup(Popup& popup, PopupKind kind)
{
    if (kind != PopupKind::RemoveInstrument)
        return;
    const int w = popup.width();
    const int h = popup.height();
    popup.addText(10, 10, "Notes using this instrument will be removed from the song. Proceed ?");
    popup.setDefaultButton(popup.addButton(w - 80, h - 50, "Yes"));
    popup.addButton(30, h - 50, "No");
}

bool ShellPopups::popupEvent(Popup& /*popup*/, const PopupEvent& event)
{
    if (event.type != PopupEvent::Type::Button)
        return false;
    switch (event.kind) {
    case PopupKind::UnsavedQuit:
    case PopupKind::UnsavedNew:
    case PopupKind::UnsavedOpen:
        m_commands.unsavedChangesAction(event.kind, event.index);
        return false;
    case PopupKind::RemoveInstrument:
        if (event.index == 0 && m_actions.removeCurrentInstrument)
            m_actions.removeCurrentInstrument();
        return false;
    default:
        break;
    }
    // The about, first-start and newer-version popups open their web pages and stay open.
    const PopupLink link = popupLink(event.kind, event.index);
    if (link == PopupLink::None)
        return false;
    if (m_actions.openLink)
        m_actions.openLink(link);
    return true;
}

std::vector<PopupKind> ExportPopups::ownedPopupKinds() const
{
    std::vector<PopupKind> kinds;
    for (int k = 0; k < kPopupKindCount; ++k)
        if (DesktopExport::ownsKind(PopupKind(k)))
            kinds.push_back(PopupKind(k));
    return kinds;
}

bool ExportPopups::popupEvent(Popup& /*popup*/, const PopupEvent& event)
{
    return m_exports.handle(event);
}

} // namespace quorvel

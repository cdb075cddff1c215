// The popup kinds the application shell answers itself: the notices and confirmations of the
// file commands, the about and first-start popups with their web links, and the confirmation
// before the instrument list removes an instrument.
#pragma once

#include "editors/popup_owner.h"

#include <functional>

namespace quorvel {

class Commands;
class DesktopExport;

class ShellPopups final : public PopupOwner {
  public:
    struct Actions {
        std::function<void(PopupLink)> openLink;
        // "Yes" of the remove-instrument confirmation: removes the side panel's current one.
        std::function<void()> removeCurrentInstrument;
    };

    ShellPopups(Commands& commands, Actions actions)
        : m_commands(commands), m_actions(std::move(actions))
    {
    }

    std::vector<PopupKind> ownedPopupKinds() const override;
    bool buildsPopup(PopupKind kind) const override;
    void buildPopup(Popup& popup, PopupKind kind) override;
    bool popupEvent(Popup& popup, const PopupEvent& event) override;

  private:
    Commands& m_commands;
    Actions m_actions;
};

// The export's kinds (the audio export, multi-track, progress and MIDI export popups): built by
// the export itself, their events handed to it.
class ExportPopups final : public PopupOwner {
  public:
    explicit ExportPopups(DesktopExport& exports) : m_exports(exports) {}

    std::vector<PopupKind> ownedPopupKinds() const override;
    bool buildsPopup(PopupKind) const override { return false; }
    bool popupEvent(Popup& popup, const PopupEvent& event) override;

  private:
    DesktopExport& m_exports;
};

} // namespace quorvel

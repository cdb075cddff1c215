// The popup kinds the application shell owns: the notices and confirmations of the file
// commands, the about and first-start popups with their web links, and the confirmation before
// the instrument list removes an instrument.
#pragma once

#include "editors/popup_owner.h"

#include <functional>

namespace quorvel {

class Commands;
class DesktopExport;

// The web page a button of the shell's popups opens (the shell turns it into an address).
enum class PopupLink { None, Website, CheckUpdates, Tutorial, Download };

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
    PopupDescription popupDescription(PopupKind kind) const override;
    // The popup's argument: for a failed save or open, the reason (an errno value, or
    // kErrorNotRegularFile) when it is known, 0 otherwise.
    void buildPopup(Popup& popup, PopupKind kind) override;
    bool popupEvent(Popup& popup, const PopupEvent& event) override;

  private:
    // The buttons of the kind shown that do more than close it, each with what it does: an
    // unsaved-changes answer, a web page, or the removal.
    struct Answer {
        const Button* button;
        PopupLink link = PopupLink::None;
        int unsaved = -1; // a Commands::UnsavedAnswer
        bool remove = false;
    };
    void answer(const Button& button, Answer what);

    Commands& m_commands;
    Actions m_actions;
    std::vector<Answer> m_answers; // of the showing built last
    int m_builtShowing = -1;
};

// The export's kinds (the audio export, multi-track, progress and MIDI export popups): built by
// the export itself, their events handed to it.
class ExportPopups final : public PopupOwner {
  public:
    explicit ExportPopups(DesktopExport& exports) : m_exports(exports) {}

    std::vector<PopupKind> ownedPopupKinds() const override;
    PopupDescription popupDescription(PopupKind kind) const override;
    bool buildsPopup(PopupKind) const override { return false; }
    bool popupEvent(Popup& popup, const PopupEvent& event) override;

  private:
    DesktopExport& m_exports;
};

} // namespace quorvel

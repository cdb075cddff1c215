/*
 * Describes, fills and answers the popups of the application shell, and passes the export's popups
 * on to the export. For the shell's own kinds, popupDescription gives the frame, buildPopup fills
 * it and notes which buttons do more than close, and popupEvent looks a pressed button up in those
 * notes. The notes hold button addresses, so they belong to one showing, and its count is checked
 * before they are used. What a button does is carried out elsewhere: by the file commands for
 * unsaved changes, or by the callbacks in Actions for links and the instrument removal.
 */
#include "app/shell_popups.h"

#include "app/commands.h"
#include "app/export/desktop_export.h"
#include "config/version.h"
#include "gui/resources.h"
#include "platform/file_access.h"

namespace quorvel {
namespace {

constexpr const char* kAboutText =
    "Quorvel, the FM synthesizer music composer\n"
    "Copyright 2025-2026 the Quorvel developers\n"
    "\n"
    "Credits\n"
    "Testing: the Quorvel testers\n"
    "SFML: Laurent Gomila and the SFML contributors\n"
    "PortAudio: Ross Bencina, Phil Burk and the PortAudio contributors\n"
    "PortMidi: Roger B. Dannenberg and the PortMidi contributors\n"
    "LAME: the LAME developers\n"
    "libFLAC: Josh Coalson and the Xiph.Org Foundation\n"
    "LZ4: Yann Collet\n"
    "SimpleIni: Brodie Thiesfield\n"
    "GTK: the GTK team\n"
    "Roboto fonts: Christian Robertson\n"
    "Material icons: Google";

constexpr const char* kFirstStartText =
    "Welcome to Quorvel !\n\nIt seems to be the first time you launch this program.\n\n\n"
    "Click here to learn the basics :\n\n\nA demo song was just loaded so you can see how a song "
    "is made and how\nsome Quorvel features are used.\nThere are other demos in the song "
    "folder.\n\n\nHave fun !";

} // namespace

// Keep this list in step with the switches in popupDescription and buildPopup: a kind named here
// but absent there gets an empty description and no content.
std::vector<PopupKind> ShellPopups::ownedPopupKinds() const
{
    using enum PopupKind;
    return {Saved,      About,   UnsavedQuit, UnsavedNew,   UnsavedOpen,      SaveFailed,
            OpenFailed, Damaged, FirstStart,  NewerVersion, RemoveInstrument, Exported,
            Notice};
}

// Some positions in buildPopup are fixed numbers that fit these sizes. The download button of
// NewerVersion sits at y 150, which lines up with its OK button at h - 50 while the height is 200.
// Change a size here and check the layout there.
PopupDescription ShellPopups::popupDescription(PopupKind kind) const
{
    switch (kind) {
    case PopupKind::Saved:
        // Only confirms: the next key goes on to the screen (Ctrl+S and at once Ctrl+Z must
        // undo) and takes the notice away.
        return {"Info", 250, 100, PopupKeys::None, true};
    case PopupKind::Exported:
        // Confirms like "Saved !": a key goes on to the screen and takes it away.
        return {"Info", 600, 110, PopupKeys::None, true};
    case PopupKind::About:
        return {"About", 740, 400};
    case PopupKind::UnsavedQuit:
    case PopupKind::UnsavedNew:
    case PopupKind::UnsavedOpen:
        return {"Confirmation", 450, 150};
    case PopupKind::SaveFailed:
        return {"Save action failed", 460, 150};
    case PopupKind::OpenFailed:
        return {"Open action failed", 460, 150};
    case PopupKind::Notice:
        return {"Info", 600, 170};
    case PopupKind::Damaged:
        return {":(", 460, 150};
    case PopupKind::FirstStart:
        return {"First start", 800, 300};
    case PopupKind::NewerVersion:
        return {"Newer file version", 600, 200};
    case PopupKind::RemoveInstrument:
        return {"Confirmation", 500, 150};
    default:
        return {};
    }
}

// Keeps the button's address, not a copy, so the button must stay where it is until the next
// buildPopup clears the list. Callers leave the button field null and it is filled in here.
void ShellPopups::answer(const Button& button, Answer what)
{
    what.button = &button;
    m_answers.push_back(what);
}

void ShellPopups::buildPopup(Popup& popup, PopupKind kind)
{
    const int w = popup.width();
    const int h = popup.height();
    // Answers of the previous showing go first, since they point at that showing's buttons. The
    // show count kept next lets popupEvent tell an event of this showing from an older one.
    m_answers.clear();
    m_builtShowing = popup.showCount();
    using Unsaved = Commands::UnsavedAnswer;
    // The enum is kept as an int so that -1, the default in Answer, can mean that the button is no
    // unsaved-changes answer.
    const auto unsaved = [](Unsaved a) { return Answer{nullptr, PopupLink::None, int(a)}; };
    const auto page = [](PopupLink link) { return Answer{nullptr, link}; };
    using enum PopupKind;
    switch (kind) {
    case Saved:
        popup.addPicture(atlas::kCheckMark, 80, 34);
        popup.addText(110, 40, "Saved !");
        // About 1.5 s (frameTime counts 15 ms units): long enough to be read; a click closes it
        // sooner.
        popup.setAutoClose(100);
        break;
    case Exported: {
        // Where the file went; a path too long for the notice gives up the start of its folder
        // first, one character at a time (a UTF-8 sequence goes whole).
        popup.addPicture(atlas::kCheckMark, 20, 24);
        popup.addText(50, 16, "Exported !");
        sf::Text& where = popup.addText(50, 50, popup.detail());
        // The text starts at x 50 and may be w - 60 wide, so in a 600 wide popup it ends by 590.
        // Each round cuts from the bare path and puts the dots on afresh, so they never pile up.
        // With "é/a.wav" the first byte of é is counted, the second is 10xxxxxx and raises cut to
        // 2, and ".../a.wav" is shown. The loop stops at one byte, however wide the text still is.
        for (std::string shown = popup.detail();
             where.getLocalBounds().width > float(w - 60) && shown.size() > 1;) {
            size_t cut = 1;
            while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
                ++cut;
            shown.erase(0, cut);
            const std::string text = "..." + shown;
            where.setString(sf::String::fromUtf8(text.begin(), text.end()));
        }
        // Longer than "Saved !": there is a path to read. A click or a key closes it sooner.
        popup.setAutoClose(200);
        break;
    }
    case About:
        popup.addPicture(atlas::kAboutPicture, 10, 10);
        popup.addText(286, 20, kAboutText);
        popup.addText(100, 276,
                      std::string("Version ") + kProgramVersion + " (" + kProgramReleaseDate + ")");
        // OK is not recorded as an answer: popupEvent finds no match for it and returns false, the
        // same result as for the answers that let the popup close.
        popup.setDefaultButton(popup.addButton(w - 50, h - 50, "OK"));
        answer(popup.addButton(20, h - 50, "Go to the website"), page(PopupLink::Website));
        answer(popup.addButton(180, h - 50, "Check for updates"), page(PopupLink::CheckUpdates));
        break;
    case UnsavedQuit:
        popup.addText(10, 10, "You have unsaved changes");
        answer(popup.addButton(w - 160, h - 50, "Quit without saving"), unsaved(Unsaved::Discard));
        answer(popup.addButton(30, h - 50, "Cancel"), unsaved(Unsaved::Cancel));
        answer(popup.addButton(130, h - 50, "Save and quit"), unsaved(Unsaved::Save));
        // back() is the answer added last, so the saving button has to stay the last of the three
        // for the default to be the choice that loses nothing.
        popup.setDefaultButton(*m_answers.back().button);
        break;
    case UnsavedNew:
    case UnsavedOpen:
        popup.addText(10, 10, "You have unsaved changes");
        answer(popup.addButton(w - 160, h - 50, "Discard changes"), unsaved(Unsaved::Discard));
        answer(popup.addButton(30, h - 50, "Cancel"), unsaved(Unsaved::Cancel));
        answer(popup.addButton(130, h - 50, "Save"), unsaved(Unsaved::Save));
        popup.setDefaultButton(*m_answers.back().button);
        break;
    case Notice:
        popup.addWrappedText(10, 10, popup.detail(), w - 20);
        popup.setDefaultButton(popup.addButton(w - 50, h - 50, "OK"));
        break;
    case OpenFailed:
        // The shell's words name the file and the reason, as the command line does.
        if (!popup.detail().empty()) {
            popup.addWrappedText(10, 10, popup.detail(), w - 20);
            popup.setDefaultButton(popup.addButton(w - 50, h - 50, "OK"));
            break;
        }
        // Without words from the caller, a failed open shares the plain layout below: a fixed
        // sentence, then the reason from the error number if there is one.
        [[fallthrough]];
    case SaveFailed:
    case Damaged:
        popup.addText(10, 10,
                      kind == SaveFailed ? "Can't write data. Check if this file is writable."
                      : kind == Damaged
                          ? "The file you opened seems corrupted.\n\nBe careful when editing, "
                            "it may crash the program.\n\nUse a clean backup if you have one."
                          : "Can't open file. Check if the file exists.");
        // The reason in words when the caller has them (an export's), else from the error
        // number.
        if (kind != Damaged && !popup.detail().empty()) {
            // Only a failed save gets here with a detail, because a failed open that has one was
            // finished in its own case above.
            popup.addText(10, 50, "(" + popup.detail() + ")");
        } else if (kind != Damaged && popup.argument() != 0) {
            // An argument of 0 means the reason is not known, and then no second line is written.
            // SaveFailed and OpenFailed both use this; a damaged file has no system error to
            // report.
            std::string reason = fileErrorText(popup.argument());
            reason.insert(reason.begin(), '(');
            reason.push_back(')');
            popup.addText(10, 50, reason);
        }
        // An error stays until it is acknowledged.
        popup.setDefaultButton(popup.addButton(w - 50, h - 50, "OK"));
        break;
    case FirstStart:
        popup.addPicture(atlas::kAboutPicture, 10, 10);
        popup.addText(276, 20, kFirstStartText);
        popup.setDefaultButton(popup.addButton(w - 80, h - 50, "Close"));
        answer(popup.addButton(490, 101, "Online tutorial"), page(PopupLink::Tutorial));
        break;
    case NewerVersion:
        popup.addText(20, 20,
                      "This file has been created with a newer version of Quorvel.\n\nPlease "
                      "download the latest version and try again.");
        popup.setDefaultButton(popup.addButton(w - 50, h - 50, "OK"));
        answer(popup.addButton(28, 150, "Go to the download page"), page(PopupLink::Download));
        break;
    case RemoveInstrument:
        popup.addText(10, 10,
                      "Notes using this instrument will be removed from the song. Proceed ?");
        // The -1 keeps this answer out of the unsaved-changes branch of popupEvent, which is
        // tested first, so the remove flag is reached.
        answer(popup.addButton(w - 80, h - 50, "Yes"), Answer{nullptr, PopupLink::None, -1, true});
        popup.setDefaultButton(*m_answers.back().button);
        // "No" is left out of the answers, so pressing it changes nothing in the song.
        popup.addButton(30, h - 50, "No");
        break;
    default:
        break;
    }
}

// Returns true to keep the popup open and false otherwise. The event must come from the showing
// that was built last and that the popup still has; otherwise a late press could be matched
// against buttons of another showing. m_builtShowing starts at -1, before anything was built.
bool ShellPopups::popupEvent(Popup& popup, const PopupEvent& event)
{
    if (event.type != PopupEvent::Type::Button || event.showCount != m_builtShowing ||
        event.showCount != popup.showCount())
        return false;
    for (const Answer& a : m_answers) {
        if (!event.from(*a.button))
            continue;
        if (a.unsaved >= 0) {
            // One call serves the three unsaved-changes popups: the kind tells the commands
            // whether a quit, a new song or an open was waiting for the answer.
            m_commands.unsavedChangesAction(event.kind, Commands::UnsavedAnswer(a.unsaved));
            return false;
        }
        if (a.remove) {
            if (m_actions.removeCurrentInstrument)
                m_actions.removeCurrentInstrument();
            return false;
        }
        // The about, first-start and newer-version popups open their web pages and stay open.
        if (m_actions.openLink)
            m_actions.openLink(a.link);
        return true;
    }
    return false;
}

// Asks the export about each kind number from 0 up to kPopupKindCount - 1, so a kind the export
// takes on later is found without a change here. This needs the enum to stay numbered without
// gaps.
std::vector<PopupKind> ExportPopups::ownedPopupKinds() const
{
    std::vector<PopupKind> kinds;
    for (int k = 0; k < kPopupKindCount; ++k)
        if (DesktopExport::ownsKind(PopupKind(k)))
            kinds.push_back(PopupKind(k));
    return kinds;
}

PopupDescription ExportPopups::popupDescription(PopupKind kind) const
{
    return DesktopExport::popupDescription(kind);
}

// The export decides whether its popup stays open: its result is returned as it is, with the same
// meaning as in ShellPopups.
bool ExportPopups::popupEvent(Popup& /*popup*/, const PopupEvent& event)
{
    return m_exports.handle(event);
}

} // namespace quorvel

// The shell's own popups: their titles, sizes, texts and buttons, the reason of a failed save or
// open, the web links that keep them open, and the saved notice that goes by itself.
#include "../gui/gui_test_support.h"
#include "recording_command_host.h"

#include "app/popup_router.h"
#include "app/shell_popups.h"
#include "engine/fm_engine.h"
#include "platform/file_access.h"

#include <cerrno>

namespace quorvel {
namespace {

using test::inputAt;
using test::nextFrame;

class ShellPopupsTest : public test::ToolkitTest {
  protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        router.add(owner);
    }
    // One frame with the mouse at body coordinates (bx, by), through the router.
    void frameAt(int bx, int by, bool press, bool release)
    {
        nextFrame(in, (1366 - popup.width()) / 2 + bx, (768 - popup.height()) / 2 + by);
        in.leftPressed = press;
        in.leftReleased = release;
        in.leftHeld = press;
        router.step(in);
    }
    void clickButton(int i)
    {
        const sf::IntRect box = popup.button(i).box();
        frameAt(box.left + box.width / 2, box.top + box.height / 2, true, false);
        frameAt(box.left + box.width / 2, box.top + box.height / 2, false, true);
    }
    std::string text(int i) { return popup.text(i).getString().toAnsiString(); }

    std::unique_ptr<FmEngine> engine = createEngine();
    test::RecordingCommandHost host;
    Commands commands{*engine, host};
    std::vector<PopupLink> links;
    ShellPopups owner{commands, {[this](PopupLink link) { links.push_back(link); }, {}}};
    Popup popup;
    PopupRouter router{popup};
    UiInput in = inputAt(0, 0);
};

// The exported notice names the file; a path too long for it keeps its end (the file's name),
// and a failure's reason in words stands where its error number would.
TEST_F(ShellPopupsTest, TheExportedNoticeNamesTheFileAndAFailureItsReason)
{
    popup.show(PopupKind::Exported, 0, "/home/me/tune.wav");
    EXPECT_TRUE(popup.isPassingNotice());
    EXPECT_TRUE(popup.closesOnKey());
    ASSERT_EQ(popup.textCount(), 2);
    EXPECT_EQ(text(0), "Exported !");
    EXPECT_EQ(text(1), "/home/me/tune.wav");

    const std::string deep = "/home/me/" + std::string(300, 'x') + "/tune.wav";
    popup.show(PopupKind::Exported, 0, deep);
    const std::string shown = text(1);
    EXPECT_EQ(shown.substr(0, 3), "...");
    EXPECT_TRUE(shown.ends_with("x/tune.wav")) << shown;
    EXPECT_LE(popup.text(1).getLocalBounds().width, float(popup.width() - 60));

    popup.show(PopupKind::SaveFailed, ENOSPC, "Can't write data (No space left on device)");
    ASSERT_EQ(popup.textCount(), 2);
    EXPECT_EQ(text(1), "(Can't write data (No space left on device))");
}

TEST_F(ShellPopupsTest, MessageKindsTheirTitleSizeTextAndButton)
{
    struct Case {
        PopupKind kind;
        const char* title;
        int w, h;
        const char* text;
    };
    for (const Case& c : {Case{PopupKind::SaveFailed, "Save action failed", 460, 150,
                               "Can't write data. Check if this file is writable."},
                          Case{PopupKind::OpenFailed, "Open action failed", 460, 150,
                               "Can't open file. Check if the file exists."},
                          Case{PopupKind::Damaged, ":(", 460, 150,
                               "The file you opened seems corrupted.\n\nBe careful when editing, "
                               "it may crash the program.\n\n"
                               "Use a clean backup if you have one."}}) {
        popup.show(c.kind);
        EXPECT_TRUE(popup.isOpen());
        EXPECT_EQ(popup.title(), c.title);
        EXPECT_EQ(popup.width(), c.w);
        EXPECT_EQ(popup.height(), c.h);
        ASSERT_EQ(popup.textCount(), 1);
        EXPECT_EQ(text(0), c.text);
        EXPECT_EQ(popup.text(0).getPosition(), sf::Vector2f(10, 10));
        ASSERT_EQ(popup.buttonCount(), 1);
        EXPECT_EQ(popup.button(0).label().getString().toAnsiString(), "OK");
        EXPECT_EQ(popup.button(0).x(), c.w - 50);
        EXPECT_EQ(popup.button(0).y(), c.h - 50);
        EXPECT_EQ(popup.button(0).padding(), 8);
        EXPECT_FALSE(popup.isPassingNotice()) << "an error waits for its OK";
    }
    // A failed save names its reason under the message when the shell knows it.
    popup.show(PopupKind::SaveFailed, ENOSPC);
    ASSERT_EQ(popup.textCount(), 2);
    EXPECT_EQ(text(1), "(No space left on device)");
    popup.show(PopupKind::OpenFailed, kErrorNotRegularFile); // a FIFO in the recent songs
    ASSERT_EQ(popup.textCount(), 2);
    EXPECT_EQ(text(1), "(not a regular file)");
    popup.show(PopupKind::FirstStart);
    EXPECT_EQ(popup.title(), "First start");
    EXPECT_EQ(popup.width(), 800);
}

// The shell's own words: a failed open that names its file and reason in place of the general
// message, and a notice (a damaged theme, a song the start could not reopen) with its OK.
TEST_F(ShellPopupsTest, AFailedOpenNamesItsFileAndANoticeShowsItsMessage)
{
    popup.show(PopupKind::OpenFailed, EFBIG, "Can't open file '/s/big.qrvs':\nFile too large");
    ASSERT_EQ(popup.textCount(), 1);
    EXPECT_EQ(text(0), "Can't open file '/s/big.qrvs':\nFile too large");
    ASSERT_EQ(popup.buttonCount(), 1);
    EXPECT_EQ(popup.button(0).label().getString().toAnsiString(), "OK");

    popup.show(PopupKind::Notice, 0, "The theme file x gives no colours");
    EXPECT_EQ(popup.title(), "Info");
    EXPECT_EQ(popup.width(), 600);
    EXPECT_EQ(popup.height(), 170);
    ASSERT_EQ(popup.textCount(), 1);
    EXPECT_EQ(text(0), "The theme file x gives no colours");
    ASSERT_EQ(popup.buttonCount(), 1);
    EXPECT_EQ(popup.button(0).label().getString().toAnsiString(), "OK");
    EXPECT_FALSE(popup.isPassingNotice()) << "a notice waits to be read";
    clickButton(0);
    EXPECT_FALSE(popup.isOpen());
}

TEST_F(ShellPopupsTest, AWebLinkKeepsItsPopupAndOKClosesIt)
{
    popup.show(PopupKind::NewerVersion);
    ASSERT_EQ(popup.buttonCount(), 2);
    EXPECT_EQ(popup.button(1).label().getString().toAnsiString(), "Go to the download page");
    clickButton(1);
    EXPECT_EQ(links, std::vector<PopupLink>{PopupLink::Download});
    EXPECT_TRUE(popup.isOpen()) << "the link button keeps the popup open";
    clickButton(0);
    EXPECT_FALSE(popup.isOpen());
}

// The saved notice closes by itself after about 1.5 s, or at a click; an error message waits
// for its OK whatever time passes and wherever the user clicks.
TEST_F(ShellPopupsTest, TheSavedNoticeClosesByItselfAndErrorsWaitForOK)
{
    popup.show(PopupKind::Saved);
    EXPECT_TRUE(popup.isPassingNotice()) << "the screen keeps its input under the notice";
    EXPECT_TRUE(popup.closesOnKey());
    ASSERT_EQ(popup.pictures().size(), 1u);
    EXPECT_EQ(popup.pictures()[0].region, atlas::kCheckMark);
    in.frameTime = 1400.f / 15 / 2; // two frames of 0.7 s
    frameAt(0, 0, false, false);
    frameAt(0, 0, false, false);
    EXPECT_TRUE(popup.isOpen()) << "still there after 1.4 s";
    in.frameTime = 200.f / 15;
    frameAt(0, 0, false, false);
    EXPECT_FALSE(popup.isOpen()) << "gone after 1.6 s";

    in.frameTime = 1;
    popup.show(PopupKind::Saved);
    frameAt(-300, -200, true, false);
    EXPECT_FALSE(popup.isOpen()) << "a press anywhere closes the notice before its time";

    for (PopupKind error : {PopupKind::SaveFailed, PopupKind::OpenFailed, PopupKind::Damaged}) {
        popup.show(error);
        EXPECT_FALSE(popup.closesOnKey()) << int(error);
        in.frameTime = 1000;
        frameAt(-300, -200, true, false);
        frameAt(0, 0, false, true);
        EXPECT_TRUE(popup.isOpen()) << int(error);
        in.frameTime = 1;
        clickButton(0);
        EXPECT_FALSE(popup.isOpen()) << int(error);
    }
}

} // namespace
} // namespace quorvel

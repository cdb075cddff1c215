/*
 * Drives a popup through the router with simulated mouse frames and checks who builds it, who
 * receives its clicks and what closes it. Owners are registered first, then a kind is shown, which
 * makes its owner add the buttons, and then a click is aimed at the box of one of them. The
 * owner's answer to the event decides whether the popup stays open. The last test puts the shell's
 * real popups in place of the recording owner.
 */
#include "../gui/gui_test_support.h"
#include "recording_command_host.h"

#include "app/commands.h"
#include "app/popup_router.h"
#include "app/shell_popups.h"
#include "engine/fm_engine.h"

namespace quorvel {
namespace {

using test::inputAt;
using test::nextFrame;

// An owner of one kind with two buttons, recording what reaches it.
struct TwoButtonOwner final : PopupOwner {
    PopupKind kind;
    bool keepOpen = false;
    int builds = 0;
    std::vector<PopupEvent> events;

    explicit TwoButtonOwner(PopupKind k) : kind(k) {}
    std::vector<PopupKind> ownedPopupKinds() const override { return {kind}; }
    PopupDescription popupDescription(PopupKind) const override
    {
        return {"Two buttons", 300, 150};
    }
    void buildPopup(Popup& popup, PopupKind) override
    {
        ++builds;
        popup.addButton(20, 20, "First");
        popup.addButton(120, 20, "Second");
    }
    bool popupEvent(Popup&, const PopupEvent& event) override
    {
        events.push_back(event);
        // True keeps the popup open after the event, false lets it close.
        return keepOpen;
    }
};

class PopupRouterTest : public test::ToolkitTest {
  protected:
    // Declared before the router, which is constructed from it.
    Popup popup;
    PopupRouter router{popup};
    UiInput in = inputAt(0, 0);

    // Presses and releases over the centre of button i, each frame through the router.
    void clickButton(int i)
    {
        const sf::IntRect box = popup.button(i).box();
        // The popup is centred in a 1366 x 768 window and the box counts from its corner: a 300 x
        // 150 popup starts at (533, 309).
        const int x = (1366 - popup.width()) / 2 + box.left + box.width / 2;
        const int y = (768 - popup.height()) / 2 + box.top + box.height / 2;
        nextFrame(in, x, y);
        in.leftPressed = in.leftHeld = true;
        router.step(in);
        nextFrame(in, x, y);
        in.leftReleased = true;
        router.step(in);
    }
};

TEST_F(PopupRouterTest, TheOwnerBuildsItsKindAndDecidesWhetherItStaysOpen)
{
    TwoButtonOwner owner(PopupKind::SetNote);
    router.add(owner);
    EXPECT_EQ(router.owner(PopupKind::SetNote), &owner);
    popup.show(PopupKind::SetNote);
    EXPECT_EQ(owner.builds, 1);
    ASSERT_EQ(popup.buttonCount(), 2);

    owner.keepOpen = true;
    clickButton(1);
    // The click spans two frames, press and release, but must reach the owner as one event.
    ASSERT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(owner.events[0].index, 1);
    EXPECT_TRUE(popup.isOpen());
    owner.keepOpen = false;
    clickButton(0);
    EXPECT_FALSE(popup.isOpen());
    // The input still holds the last release, yet the step must report nothing handled.
    EXPECT_FALSE(router.step(in)) << "a closed popup does nothing";
}

TEST_F(PopupRouterTest, ALaterOwnerTakesAKindOverAndUnownedKindsCloseOnAClick)
{
    TwoButtonOwner first(PopupKind::InsertRows);
    TwoButtonOwner second(PopupKind::InsertRows);
    router.add(first);
    // The order matters: the second registration for the same kind replaces the first.
    router.add(second);
    popup.show(PopupKind::InsertRows);
    EXPECT_EQ(first.builds, 0);
    EXPECT_EQ(second.builds, 1);
    // The popup is thus still open when the next kind is shown over it.
    second.keepOpen = true;
    clickButton(0);
    EXPECT_TRUE(first.events.empty());
    EXPECT_EQ(second.events.size(), 1u);

    // Nobody registered it: its "OK" just closes.
    popup.setBuilder(PopupKind::OpenFailed, [](Popup& p) { p.addButton(20, 20, "OK"); });
    popup.show(PopupKind::OpenFailed);
    EXPECT_EQ(router.owner(PopupKind::OpenFailed), nullptr);
    clickButton(0);
    EXPECT_FALSE(popup.isOpen());
}

TEST_F(PopupRouterTest, ShellRemovesTheInstrumentOnYesAndKeepsLinkPopupsOpen)
{
    const std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    test::RecordingCommandHost host;
    Commands commands(*engine, host);
    int removals = 0;
    std::vector<PopupLink> links;
    // The callbacks capture locals by reference, so those are declared before the shell and
    // outlive it.
    ShellPopups shell(commands,
                      {[&](PopupLink link) { links.push_back(link); }, [&] { ++removals; }});
    router.add(shell);

    popup.show(PopupKind::RemoveInstrument);
    ASSERT_EQ(popup.buttonCount(), 2);
    EXPECT_EQ(popup.button(0).label().getString().toAnsiString(), "Yes");
    clickButton(1); // "No"
    EXPECT_EQ(removals, 0);
    EXPECT_FALSE(popup.isOpen());
    // "No" has closed the popup, so it must be shown again before "Yes" can be clicked.
    popup.show(PopupKind::RemoveInstrument);
    clickButton(0);
    EXPECT_EQ(removals, 1);
    EXPECT_FALSE(popup.isOpen());

    popup.show(PopupKind::About);
    ASSERT_EQ(popup.buttonCount(), 3);
    clickButton(2);
    EXPECT_EQ(links, std::vector<PopupLink>{PopupLink::CheckUpdates});
    EXPECT_TRUE(popup.isOpen());
    clickButton(0);
    EXPECT_FALSE(popup.isOpen());
}

} // namespace
} // namespace quorvel

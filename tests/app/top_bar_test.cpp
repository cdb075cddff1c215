/*
 * Checks the top bar from mouse position to command. buttonAt finds the button under a point,
 * clickedButton adds the press and updates the hover tint, and topBarCommand turns the button
 * number into an action; -1 stands for no button or no click. hoverMenus is stepped once per frame
 * with the time passed and answers when a menu should open or close. Its tests keep one bar across
 * the calls, because the bar holds the time counted so far.
 */
#include "app/top_bar.h"

#include <gtest/gtest.h>

#include <map>

namespace quorvel {
namespace {

TEST(TopBar, ButtonsSpanTheirQuadsLeftInclusiveRightExclusive)
{
    // Along the bar every pixel belongs to at most one button, and each button to one unbroken
    // run of pixels: neighbours meet without a shared or a lost column.
    TopBar bar;
    std::map<int, std::pair<int, int>> runs; // button: first and last x
    // buttonAt gives -1 where there is no button, so -2 equals none of its results.
    int previous = -2;
    for (int x = -200; x < 1500; ++x) {
        const int button = bar.buttonAt(x, 10);
        // A button number that differs from the last pixel's starts a run; finding it already in
        // the map means its pixels are split.
        if (button >= 0 && button != previous) {
            EXPECT_EQ(runs.count(button), 0u) << "button " << button << " again at x " << x;
            runs[button] = {x, x};
        }
        if (button >= 0)
            runs[button].second = x;
        previous = button;
    }
    EXPECT_EQ(runs.size(), 18u);
    for (const auto& [button, run] : runs) {
        const int width = run.second - run.first + 1;
        EXPECT_TRUE(width == 32 || width == 128) << button << ": " << width;
        EXPECT_EQ(bar.buttonAt(run.first, 0), button) << "the top row is inside";
        EXPECT_EQ(bar.buttonAt(run.first, kTopBarHeight), -1) << "the row below the bar is not";
    }
}

TEST(TopBar, ClickNeedsAPressAndTintsOnlyTheHoveredQuad)
{
    TopBar bar;
    // x 260 lies on Play. Hovering tints it without a press, but no click is reported; the quad of
    // the Play icon is the button number plus one.
    EXPECT_EQ(bar.clickedButton(260, 5, false), -1);
    EXPECT_TRUE(bar.tinted(kButtonPlay + 1));
    EXPECT_FALSE(bar.tinted(0));
    EXPECT_EQ(bar.clickedButton(260, 5, true), kButtonPlay);
    // The highlight covers the hovered button's whole height and holds the mouse.
    const Rect lit = bar.hoverHighlight();
    EXPECT_TRUE(lit.contains({260, 5}));
    EXPECT_EQ(lit.y, 0);
    EXPECT_EQ(lit.h, kTopBarHeight);
    EXPECT_EQ(bar.buttonAt(int(lit.x), 5), kButtonPlay);
    EXPECT_EQ(bar.buttonAt(int(lit.x + lit.w - 1), 5), kButtonPlay);
    // x 150 falls in the gap after the file icons; moving there clears the tint and the highlight
    // even with a press.
    EXPECT_EQ(bar.clickedButton(150, 5, true), -1);
    for (int q = 0; q < kTopBarQuadCount; ++q)
        EXPECT_FALSE(bar.tinted(q)) << q;
    EXPECT_EQ(bar.hoverHighlight().w, 0) << "nothing lit away from the buttons";
}

TEST(TopBar, TabUnderlineFollowsTheTabWidth)
{
    TopBar bar;
    EXPECT_EQ(bar.currentTab(), kTabPatternEditor);
    struct Case {
        int tab;
        float x, w;
    };
    // Neighbours meet exactly: the pattern editor covers 526 to 653, the piano roll 654 to 685,
    // and the instrument editor starts at 686.
    const Case cases[] = {{kTabSettings, 1070, 32},
                          {kTabSongSettings, 398, 128},
                          {kTabPatternEditor, 526, 128},
                          {kTabInstrumentEditor, 686, 128},
                          {kTabPianoRoll, 654, 32}};
    for (const Case& c : cases) {
        bar.selectTab(c.tab);
        EXPECT_FLOAT_EQ(bar.underline().x, c.x) << c.tab;
        EXPECT_FLOAT_EQ(bar.underline().y, 30);
        EXPECT_FLOAT_EQ(bar.underline().w, c.w) << c.tab;
        EXPECT_FLOAT_EQ(bar.underline().h, 2);
    }
    bar.selectTab(kButtonSave); // not a tab
    // Still the last tab of the loop above.
    EXPECT_EQ(bar.currentTab(), kTabPianoRoll);
}

TEST(TopBar, PlayIconSwapsToPause)
{
    TopBar bar;
    bar.setPlayIcon(true);
    EXPECT_EQ(bar.atlasX(kButtonPlay + 1), 36);
    EXPECT_EQ(bar.atlasY(kButtonPlay + 1), 32);
    bar.setPlayIcon(false);
    EXPECT_EQ(bar.atlasX(kButtonPlay + 1), 100);
}

TEST(TopBar, RecentSongsOpenAfter10UnitsOverOpenAndCloseAfter10Away)
{
    TopBar bar;
    HoverMenuState over;
    over.hovered = kButtonOpen;
    // 150 ms: at 16 ms per frame the 10th frame passes 10 units.
    const float unit = 16.0f / 15;
    int frames = 0;
    HoverMenuAction action = HoverMenuAction::None;
    while ((action = bar.hoverMenus(over, unit)) == HoverMenuAction::None && frames < 100)
        ++frames;
    EXPECT_EQ(action, HoverMenuAction::OpenRecent);
    // frames counts the calls that gave None: nine reach 9.6 units, and the tenth, at 10.67,
    // returns the action uncounted.
    EXPECT_EQ(frames, 9);

    // Already open: resting on the button does not reopen it; a press that frame never opens.
    over.recentMenuOpen = over.hoverMenuOpen = true;
    EXPECT_EQ(bar.hoverMenus(over, unit), HoverMenuAction::None);

    HoverMenuState onMenu = over;
    onMenu.hovered = -1;
    onMenu.mouseOverOpenMenu = true;
    // 30 steps are 32 units, three times the closing delay, so time spent on the menu is not
    // counted towards it.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(bar.hoverMenus(onMenu, unit), HoverMenuAction::None);

    HoverMenuState away = onMenu;
    away.mouseOverOpenMenu = false;
    frames = 0;
    while ((action = bar.hoverMenus(away, unit)) == HoverMenuAction::None && frames < 100)
        ++frames;
    EXPECT_EQ(action, HoverMenuAction::CloseMenu);
    EXPECT_EQ(frames, 9);
}

TEST(TopBar, PressOnOpenButtonDoesNotOpenTheRecentMenu)
{
    TopBar bar;
    HoverMenuState s;
    s.hovered = kButtonOpen;
    s.leftPressed = true;
    // 20 units are past the delay, but the press holds the menu back; the time still counts, so
    // one more unit without a press opens it.
    EXPECT_EQ(bar.hoverMenus(s, 20), HoverMenuAction::None);
    s.leftPressed = false;
    EXPECT_EQ(bar.hoverMenus(s, 1), HoverMenuAction::OpenRecent);
}

TEST(TopBar, EditorMenuOpensAtOnceOnlyForEditorsWithAMenu)
{
    TopBar bar;
    HoverMenuState s;
    s.hovered = kButtonEditorMenu;
    EXPECT_EQ(bar.hoverMenus(s, 0.1f), HoverMenuAction::None);
    s.editorHasMenu = true;
    // 0.2 units in all are enough here, far below the 10 that the recent songs menu waits for.
    EXPECT_EQ(bar.hoverMenus(s, 0.1f), HoverMenuAction::OpenEditorMenu);
    EXPECT_EQ(TopBar::menuX(kButtonEditorMenu), 860);
    // Open is 32 wide and centred on x 48, so it starts at 32 and its menu 4 units further left.
    EXPECT_EQ(TopBar::menuX(kButtonOpen), 28);
}

TEST(TopBar, EveryButtonReachesItsCommand)
{
    // A click at the centre of each icon as the bar shows it, through hit test and command.
    using C = TopBarCommand;
    struct Case {
        const char* icon;
        int x;
        C command;
        int tab; // for the screen tabs
    };
    const Case cases[] = {
        {"new song", 16, C::NewSong, -1},
        {"open", 48, C::Open, -1},
        {"save", 80, C::Save, -1},
        {"save as", 112, C::SaveAs, -1},
        {"gap after the file icons", 160, C::None, -1},
        {"song start", 208, C::SongStart, -1},
        {"pattern start", 240, C::PatternStart, -1},
        {"play", 272, C::PlayPause, -1},
        {"stop", 304, C::Stop, -1},
        {"song settings tab", 462, C::Screen, kTabSongSettings},
        {"pattern editor tab", 590, C::Screen, kTabPatternEditor},
        {"piano roll tab", 670, C::Screen, kTabPianoRoll},
        {"instrument editor tab", 750, C::Screen, kTabInstrumentEditor},
        {"editor menu (opens on hover)", 880, C::None, -1},
        {"MIDI export", 980, C::MidiExport, -1},
        {"audio export", 1012, C::AudioExport, -1},
        {"settings tab", 1086, C::Screen, kTabSettings},
        {"about", 1118, C::About, -1},
        {"right of the icons", 1200, C::None, -1},
    };
    for (const Case& c : cases) {
        TopBar bar;
        const int button = bar.clickedButton(c.x, kTopBarHeight / 2, true);
        EXPECT_EQ(topBarCommand(button), c.command) << c.icon;
        if (c.tab >= 0) {
            // The screen tabs share one command, so the button number tells which screen is meant.
            EXPECT_EQ(button, c.tab) << c.icon;
        }
        EXPECT_EQ(topBarCommand(bar.clickedButton(c.x, kTopBarHeight + 4, true)), C::None)
            << "below " << c.icon;
    }
}

} // namespace
} // namespace quorvel

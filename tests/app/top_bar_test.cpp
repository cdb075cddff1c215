#include "app/top_bar.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(TopBar, ButtonsSpanTheirQuadsLeftInclusiveRightExclusive)
{
    TopBar bar;
    struct Case {
        int x, y, button;
    };
    const Case cases[] = {
        {0, 0, kButtonNewSong},
        {31, 31, kButtonNewSong},
        {32, 10, kButtonOpen},
        {64, 10, kButtonSave},
        {96, 10, kButtonSaveAs},
        {128, 10, -1},
        {192, 10, kButtonSongStart},
        {256, 10, kButtonPlay},
        {319, 10, kButtonStop},
        {398, 10, kButtonSongSettings},
        {525, 10, kButtonSongSettings},
        {526, 10, kButtonPatternEditor},
        {654, 10, kButtonPianoRoll},
        {686, 10, kButtonInstrumentEditor},
        {813, 10, kButtonInstrumentEditor},
        {864, 10, kButtonEditorMenu},
        {964, 10, kButtonMidiExport},
        {996, 10, kButtonAudioExport},
        {1070, 10, kButtonSettings},
        {1133, 10, kButtonAbout},
        {1134, 10, -1},
        {40, 32, -1},
        {40, -1, -1},
        {-90, 10, kButtonUnused},
        {-101, 10, -1}, // button 8 stands off screen
    };
    for (const Case& c : cases)
        EXPECT_EQ(bar.buttonAt(c.x, c.y), c.button) << c.x << "," << c.y;
}

TEST(TopBar, ClickNeedsAPressAndTintsOnlyTheHoveredQuad)
{
    TopBar bar;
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
    EXPECT_EQ(frames, 9);

    // Already open: resting on the button does not reopen it; a press that frame never opens.
    over.recentMenuOpen = over.hoverMenuOpen = true;
    EXPECT_EQ(bar.hoverMenus(over, unit), HoverMenuAction::None);

    HoverMenuState onMenu = over;
    onMenu.hovered = -1;
    onMenu.mouseOverOpenMenu = true;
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
    EXPECT_EQ(bar.hoverMenus(s, 0.1f), HoverMenuAction::OpenEditorMenu);
    EXPECT_EQ(TopBar::menuX(kButtonEditorMenu), 860);
    EXPECT_EQ(TopBar::menuX(kButtonOpen), 28);
}

TEST(TopBar, EveryButtonReachesItsCommand)
{
    using C = TopBarCommand;
    const C expected[18] = {C::NewSong,     C::Open,   C::Save,   C::SongStart, C::PatternStart,
                            C::PlayPause,   C::Stop,   C::Screen, C::None,      C::MidiExport,
                            C::AudioExport, C::SaveAs, C::Screen, C::Screen,    C::Screen,
                            C::Screen,      C::About,  C::None}; // 17 opens a menu on hover only
    for (int b = 0; b < 18; ++b)
        EXPECT_EQ(topBarCommand(b), expected[b]) << b;
    EXPECT_EQ(topBarCommand(-1), C::None);
}

} // namespace
} // namespace quorvel

/*
 * Turns a mouse position on the strip into a button number and a button number into a command, and
 * keeps the tab, underline, tint, play-icon and hover-timer state. One quad table drives hit
 * testing, highlight, underline and menu position; a quad's index is its button number plus one,
 * as entry 0 is the background. clickedButton refreshes the tints that hoverHighlight reads, so it
 * has to run first in a frame. hoverMenus only returns an action and leaves opening or closing to
 * its caller.
 */
#include "app/top_bar.h"

namespace quorvel {

const TopBarQuad kTopBarQuads[kTopBarQuadCount] = {
    {0, 8000, 0, 27},    // background, a 32 x 32 region stretched
    {0, 32, 68, 0},      // 0 new song
    {32, 32, 100, 0},    // 1 open (hover: recent songs)
    {64, 32, 132, 0},    // 2 save
    {192, 32, 164, 0},   // 3 go to song start
    {224, 32, 68, 32},   // 4 go to pattern start
    {256, 32, 100, 32},  // 5 play or pause
    {288, 32, 132, 32},  // 6 stop
    {1070, 32, 164, 32}, // 7 settings screen
    {-100, 32, 68, 64},  // 8 no command, kept off screen
    {964, 32, 100, 64},  // 9 MIDI export
    {996, 32, 132, 64},  // 10 audio export
    {96, 32, 164, 64},   // 11 save as
    {398, 128, 68, 96},  // 12 song settings tab
    {526, 128, 68, 128}, // 13 pattern editor tab
    {686, 128, 68, 160}, // 14 instrument editor tab
    {654, 32, 196, 96},  // 15 piano roll tab
    {1102, 32, 36, 0},   // 16 about
    {864, 32, 196, 64},  // 17 editor menu (hover only)
};

bool isScreenTab(int tab)
{
    return tab == kTabSettings || (tab >= kTabSongSettings && tab <= kTabPianoRoll);
}

// The unused button, the hover-only editor menu and -1 for no button end in the default case as
// None; 7 and 12 to 15 give Screen.
TopBarCommand topBarCommand(int button)
{
    switch (button) {
    case kButtonNewSong:
        return TopBarCommand::NewSong;
    case kButtonOpen:
        return TopBarCommand::Open;
    case kButtonSave:
        return TopBarCommand::Save;
    case kButtonSaveAs:
        return TopBarCommand::SaveAs;
    case kButtonSongStart:
        return TopBarCommand::SongStart;
    case kButtonPatternStart:
        return TopBarCommand::PatternStart;
    case kButtonPlay:
        return TopBarCommand::PlayPause;
    case kButtonStop:
        return TopBarCommand::Stop;
    case kButtonMidiExport:
        return TopBarCommand::MidiExport;
    case kButtonAudioExport:
        return TopBarCommand::AudioExport;
    case kButtonAbout:
        return TopBarCommand::About;
    default:
        return isScreenTab(button) ? TopBarCommand::Screen : TopBarCommand::None;
    }
}

TopBar::TopBar()
{
    for (int q = 0; q < kTopBarQuadCount; ++q) {
        m_atlasX[q] = kTopBarQuads[q].atlasX;
        m_atlasY[q] = kTopBarQuads[q].atlasY;
    }
    selectTab(kTabPatternEditor);
}

// The first match wins, and the clickable quads do not overlap. At x = 40 quad 2 (32 to 63)
// matches and gives button 1; x = 130 lies in a gap and gives -1.
int TopBar::buttonAt(int x, int y) const
{
    if (y < 0 || y >= kTopBarHeight)
        return -1;
    for (int q = 1; q < kTopBarQuadCount; ++q) {
        const TopBarQuad& quad = kTopBarQuads[q];
        if (x >= quad.x && x < quad.x + quad.width)
            return q - 1;
    }
    return -1;
}

int TopBar::clickedButton(int mouseX, int mouseY, bool leftPressed)
{
    const int hovered = buttonAt(mouseX, mouseY);
    // With nothing hovered, hovered + 1 is 0 and would tint the background, hence the second test.
    for (int q = 0; q < kTopBarQuadCount; ++q)
        m_tinted[q] = q == hovered + 1 && hovered >= 0;
    return leftPressed ? hovered : -1;
}

Rect TopBar::hoverHighlight() const
{
    for (int q = 1; q < kTopBarQuadCount; ++q)
        if (m_tinted[q])
            return {float(kTopBarQuads[q].x), 0, float(kTopBarQuads[q].width),
                    float(kTopBarHeight)};
    return {};
}

void TopBar::selectTab(int tab)
{
    if (!isScreenTab(tab))
        return;
    m_tab = tab;
    const TopBarQuad& quad = kTopBarQuads[tab + 1];
    // The underline width is set apart from the table: tab 13 gets {526, 30, 128, 2}, while
    // settings and the piano roll get 32.
    const bool wide = tab >= kTabSongSettings && tab <= kTabInstrumentEditor;
    m_underline = {float(quad.x), 30, wide ? 128.f : 32.f, 2};
}

void TopBar::setPlayIcon(bool playing)
{
    const int q = kButtonPlay + 1;
    m_atlasX[q] = playing ? 36 : 100;
    m_atlasY[q] = 32;
}

HoverMenuAction TopBar::hoverMenus(const HoverMenuState& state, float frameTime)
{
    if (state.hovered == kButtonOpen) {
        m_leaveTimer = 0;
        m_hoverTimer += frameTime;
        // The timer is not reset on opening, so recentMenuOpen is what stops a repeated request. A
        // held button only postpones the menu.
        if (m_hoverTimer > 10 && !state.recentMenuOpen && !state.leftPressed)
            return HoverMenuAction::OpenRecent;
        return HoverMenuAction::None;
    }
    m_hoverTimer = 0;
    if (state.hovered == kButtonEditorMenu) {
        m_leaveTimer = 0;
        return state.editorHasMenu ? HoverMenuAction::OpenEditorMenu : HoverMenuAction::None;
    }
    if (state.hoverMenuOpen && !state.mouseOverOpenMenu) {
        m_leaveTimer += frameTime;
        // With a frameTime of 1 the menu closes on the 11th frame away from it.
        if (m_leaveTimer > 10) {
            m_leaveTimer = 0;
            return HoverMenuAction::CloseMenu;
        }
        return HoverMenuAction::None;
    }
    m_leaveTimer = 0;
    return HoverMenuAction::None;
}

} // namespace quorvel

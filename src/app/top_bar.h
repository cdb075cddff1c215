// The strip along the top of the main view: icon buttons for the commands, the screen tabs with
// their underline, and the two hover menus (recent songs, the current editor's menu).
#pragma once

#include "gui/geometry.h"

namespace quorvel {

inline constexpr int kTopBarHeight = 32;
inline constexpr int kTopBarQuadCount = 19;

// Quad 0 is the background; quad q >= 1 is button q - 1.
struct TopBarQuad {
    int x;
    int width;
    int atlasX;
    int atlasY;
};
extern const TopBarQuad kTopBarQuads[kTopBarQuadCount];

// Buttons by their command.
enum TopBarButton : int {
    kButtonNewSong = 0,
    kButtonOpen = 1,
    kButtonSave = 2,
    kButtonSongStart = 3,
    kButtonPatternStart = 4,
    kButtonPlay = 5,
    kButtonStop = 6,
    kButtonSettings = 7,
    kButtonUnused = 8,
    kButtonMidiExport = 9,
    kButtonAudioExport = 10,
    kButtonSaveAs = 11,
    kButtonSongSettings = 12,
    kButtonPatternEditor = 13,
    kButtonInstrumentEditor = 14,
    kButtonPianoRoll = 15,
    kButtonAbout = 16,
    kButtonEditorMenu = 17,
};

// The screens' tab numbers are the buttons that select them.
enum ScreenTab : int {
    kTabSettings = 7,
    kTabSongSettings = 12,
    kTabPatternEditor = 13,
    kTabInstrumentEditor = 14,
    kTabPianoRoll = 15,
};
bool isScreenTab(int tab);

// What a top-bar button does (the screen tabs switch to their screen).
enum class TopBarCommand {
    None,
    NewSong,
    Open,
    Save,
    SaveAs,
    SongStart,
    PatternStart,
    PlayPause,
    Stop,
    MidiExport,
    AudioExport,
    About,
    Screen
};
TopBarCommand topBarCommand(int button);

// What the hover rules ask the frame to do with the menus this frame.
enum class HoverMenuAction { None, OpenRecent, OpenEditorMenu, CloseMenu };

struct HoverMenuState {
    int hovered = -1;            // hoveredButton()
    bool recentMenuOpen = false; // the open menu is the recent-songs menu
    bool hoverMenuOpen = false;  // the open menu is the recent-songs menu or an editor menu
    bool mouseOverOpenMenu = false;
    bool leftPressed = false;
    bool editorHasMenu = false; // the current screen is the pattern or instrument editor
};

class TopBar {
  public:
    TopBar();

    // Index of the button under (x, y), or -1: y 0..31 and the quad's left <= x < right.
    int buttonAt(int x, int y) const;
    // The button under the mouse when a left press happened this frame (the caller consumes
    // the press), else -1. Also tints the quads: hovered under the mouse, plain otherwise.
    int clickedButton(int mouseX, int mouseY, bool leftPressed);
    int hoveredButton(int mouseX, int mouseY) const { return buttonAt(mouseX, mouseY); }

    void selectTab(int tab);
    int currentTab() const { return m_tab; }
    Rect underline() const { return m_underline; }

    void setPlayIcon(bool playing);
    // Atlas position of quad q, after the play icon and the tints.
    int atlasX(int quad) const { return m_atlasX[quad]; }
    int atlasY(int quad) const { return m_atlasY[quad]; }
    bool tinted(int quad) const { return m_tinted[quad]; }
    // The hovered button's area, drawn over its icon with the hover colour so that the button
    // under the mouse is plain to see (a tint of the icon alone hardly shows); empty when none.
    Rect hoverHighlight() const;

    // The hover menus, each frame while no popup is open and before the click handling. Timers
    // count frameTime units: the recent songs open after 10 over the Open button, and a hover
    // menu left by the mouse closes after 10.
    HoverMenuAction hoverMenus(const HoverMenuState& state, float frameTime);
    // Where a hover menu opens: 4 left of its button, just under the bar.
    static int menuX(int button) { return kTopBarQuads[button + 1].x - 4; }
    static constexpr int kMenuY = 28;

  private:
    int m_tab = kTabPatternEditor;
    Rect m_underline;
    int m_atlasX[kTopBarQuadCount];
    int m_atlasY[kTopBarQuadCount];
    bool m_tinted[kTopBarQuadCount] = {};
    float m_hoverTimer = 0;
    float m_leaveTimer = 0;
};

} // namespace quorvel

// What the application's parts share on the user-interface thread: the folders and settings, the
// engine and the commands, the window and its views, the frame's input, the panels, the popup and
// the screens. Private to the app layer's sources; it is the one app header that names the window
// library's types, since the start-up, the frame loop and the window events all hold the window.
#pragma once

#include "app/commands.h"
#include "app/export/audio_output_adapter.h"
#include "app/export/desktop_export.h"
#include "app/frame_clock.h"
#include "app/frame_cpu.h"
#include "app/frame_input_order.h"
#include "app/frame_pacer.h"
#include "app/platform_bridge.h"
#include "app/popup_router.h"
#include "app/screens.h"
#include "app/shell_popups.h"
#include "app/side_panel.h"
#include "app/sound_bridge.h"
#include "app/top_bar.h"
#include "config/settings.h"
#include "engine/fm_engine.h"
#include "gui/context_menu.h"
#include "gui/draw_batch.h"
#include "gui/popup.h"
#include "gui/slider.h"
#include "gui/ui_input.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/Window/Cursor.hpp>
#include <SFML/Window/Event.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <string>

namespace quorvel {

class Application;

struct AppContext {
    // Why the last song save or open failed (an errno value or kErrorNotRegularFile, 0 when
    // unknown), which their notices name.
    int lastSaveError = 0;
    int lastOpenError = 0;
    // The last failed open in words: the file and why, for its notice.
    std::string lastOpenMessage;
    // Messages of the shell waiting for the popup to be free, shown one at a time (a damaged
    // theme, a song the start could not reopen, a MIDI file cut at 255 patterns).
    std::deque<std::string> notices;
    // While start-up opens the demo or the last song: a failed open then is said as a notice.
    bool reopening = false;
    std::string exeDir;
    std::string dataDir;
    SettingsFiles files;
    Settings settings;
    std::string websiteHost;

    std::unique_ptr<FmEngine> engine;
    std::unique_ptr<Commands> commands;
    SoundBridge sound;
    PlatformBridge platform;

    // The window library opens the X display as soon as a window or a system cursor exists, so
    // both are made once the display is known to be there.
    std::unique_ptr<sf::RenderWindow> window;
    std::unique_ptr<sf::Cursor> cursors[static_cast<int>(CursorKind::Count)];
    CursorKind shownCursor = CursorKind::Arrow;
    int dpi = 96;
    int W = 1366; // logical size
    int H = 768;
    sf::View mainView{sf::FloatRect(0, 0, 1366, 768)};
    sf::View rightView{sf::FloatRect(1280 - 1366, 0, 1366, 768)};

    UiInput input;
    DrawBatch batch;
    // Records each frame's batches and draws only what changed, where the window's back buffer
    // can be shown in parts (`partialShow`); else every frame is drawn whole and swapped.
    RetainedFrame retained;
    bool partialShow = false;
    FrameClock clock;
    FramePacer pacer;
    // Events a resting wait took from the window, handled at the start of the next frame.
    std::deque<sf::Event> waitingEvents;
    FrameInputOrder inputOrder;
    int eventsThisFrame = 0;
    bool midiThisFrame = false;
    bool popupAnimating = false; // the shown popup's owner said it changes by itself
    bool windowFocused = true;
    bool windowVisible = true; // false while minimised or hidden: nothing is drawn
    int inputHold = 0;
    int shownOctave = 4;

    // Menus hold texts, which need the window library's graphics context: made with the window.
    std::unique_ptr<ContextMenu> recentMenu;
    std::unique_ptr<SliderValueMenu> sliderValueMenu;

    std::unique_ptr<SidePanel> sidePanel;
    std::unique_ptr<TopBar> topBar;
    FrameCpuMeter frameCpu;
    std::unique_ptr<Popup> popup;
    std::unique_ptr<PopupRouter> popups;
    std::unique_ptr<ShellPopups> shellPopups;
    std::unique_ptr<AudioOutputExportControl> exportAudio;
    std::unique_ptr<DesktopExport> exports;
    std::unique_ptr<ExportPopups> exportPopups;
    Screens screens;
};

// The window's events: into the frame's UiInput, the commands and the live notes.
struct ApplicationEvents {
    static void global(Application& application, const sf::Event& event);
};

} // namespace quorvel

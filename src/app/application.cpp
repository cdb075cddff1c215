// Sections: the application context; start-up; window size and screens; the frame; the global
// event handler and note keys; the popup actions; drawing; the command host; shutdown.
#include "app/application.h"

#include "app/export/audio_output_adapter.h"
#include "app/export/desktop_export.h"
#include "app/frame_clock.h"
#include "app/platform_bridge.h"
#include "app/side_panel.h"
#include "app/sound_bridge.h"
#include "app/top_bar.h"
#include "app/web_links.h"
#include "app/window_size.h"
#include "editors/config_editor.h"
#include "editors/song_settings/general_editor.h"
#include "editors/instr_editor.h"
#include "editors/pianoroll/pianoroll.h"
#include "editors/song_editor.h"
#include "engine/conversions.h"
#include "engine/fm_engine.h"
#include "engine/instrument_order.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/voice.h"
#include "files/file_io.h"
#include "files/instrument_file.h"
#include "files/load_result.h"
#include "files/song_file.h"
#include "gui/context_menu.h"
#include "gui/draw_batch.h"
#include "gui/note_name.h"
#include "gui/popup.h"
#include "gui/resources.h"
#include "gui/slider.h"
#include "gui/theme.h"
#include "gui/ui_input.h"
#include "platform/folders.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/Graphics/View.hpp>
#include <SFML/Window/Cursor.hpp>
#include <SFML/Window/Event.hpp>
#include <SFML/Window/Keyboard.hpp>
#include <SFML/Window/Mouse.hpp>
#include <SFML/Window/VideoMode.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

namespace quorvel {

// --- The application context ----------------------------------------------------------------

struct AppContext {
    std::string exeDir;
    std::string dataDir;
    SettingsFiles files;
    Settings settings;

    std::unique_ptr<FmEngine> engine;
    std::unique_ptr<Commands> commands;
    SoundBridge sound;
    PlatformBridge platform;

    // Made at start-up step 8: the window library opens the X display as soon as one exists.
    std::unique_ptr<sf::RenderWindow> window;
    int dpi = 96;
    int W = 1366;
    int H = 768;
    sf::View mainView{sf::FloatRect(0, 0, 1366, 768)};
    sf::View rightView{sf::FloatRect(1280 - 1366, 0, 1366, 768)};
    // Made at start-up: a system cursor opens the X display as soon as it exists.
    std::unique_ptr<sf::Cursor> cursors[static_cast<int>(CursorKind::Count)];
    CursorKind shownCursor = CursorKind::Arrow;

    UiInput input;
    DrawBatch batch;
    FrameClock clock;
    bool windowFocused = true;
    int inputHold = 0;
    int rowHeight = 16;
    int cellWidthUnit = 25;
    int channelWidth = 100;
    int shownOctave = 4;

    // Menus hold texts, which need the window library's graphics context: made with the window.
    std::unique_ptr<ContextMenu> recentMenu;
    std::unique_ptr<SliderValueMenu> sliderValueMenu;

    // Built in this order once the window and its fonts exist.
    std::unique_ptr<SidePanel> sidePanel;
    std::unique_ptr<TopBar> topBar;
    std::unique_ptr<ConfigEditor> configEditor;
    std::unique_ptr<SongEditor> songEditor;
    std::unique_ptr<GeneralEditor> generalEditor;
    std::unique_ptr<InstrEditor> instrEditor;
    std::unique_ptr<Popup> popup;
    std::unique_ptr<Pianoroll> pianoroll;
    State* current = nullptr;
    std::unique_ptr<AudioOutputExportControl> exportAudio;
    std::unique_ptr<DesktopExport> exports;

    std::string websiteHost;
    std::chrono::steady_clock::time_point frameStart = std::chrono::steady_clock::now();
};

namespace {

ScreenEvent screenEvent(const sf::Event& event)
{
    ScreenEvent e;
    if (event.type == sf::Event::KeyPressed || event.type == sf::Event::KeyReleased) {
        e.type = event.type == sf::Event::KeyPressed ? ScreenEvent::Type::KeyPressed
                                                     : ScreenEvent::Type::KeyReleased;
        e.key = event.key.code;
        e.control = event.key.control;
        e.shift = event.key.shift;
        e.alt = event.key.alt;
    }
    return e;
}

// The key flags a frame records, by the window library's key.
int keyFlag(sf::Keyboard::Key key)
{
    switch (key) {
    case sf::Keyboard::Up:
        return int(UiKey::Up);
    case sf::Keyboard::Delete:
        return int(UiKey::Delete);
    case sf::Keyboard::Down:
        return int(UiKey::Down);
    case sf::Keyboard::Left:
        return int(UiKey::Left);
    case sf::Keyboard::Right:
        return int(UiKey::Right);
    case sf::Keyboard::Add:
        return int(UiKey::Add);
    case sf::Keyboard::Subtract:
        return int(UiKey::Subtract);
    case sf::Keyboard::C:
        return int(UiKey::C);
    case sf::Keyboard::V:
        return int(UiKey::V);
    case sf::Keyboard::X:
        return int(UiKey::X);
    case sf::Keyboard::PageUp:
        return int(UiKey::PageUp);
    case sf::Keyboard::PageDown:
        return int(UiKey::PageDown);
    case sf::Keyboard::Equal:
        return int(UiKey::Equal);
    case sf::Keyboard::Multiply:
        return int(UiKey::Multiply);
    case sf::Keyboard::Divide:
        return int(UiKey::Divide);
    case sf::Keyboard::A:
        return int(UiKey::A);
    default:
        return -1;
    }
}

// The keys of the command table.
std::optional<ShortcutKey> shortcutKey(sf::Keyboard::Key key)
{
    switch (key) {
    case sf::Keyboard::O:
        return ShortcutKey::O;
    case sf::Keyboard::S:
        return ShortcutKey::S;
    case sf::Keyboard::Space:
        return ShortcutKey::Space;
    case sf::Keyboard::Enter:
        return ShortcutKey::Enter;
    case sf::Keyboard::Home:
        return ShortcutKey::Home;
    default:
        return std::nullopt;
    }
}

} // namespace

// The handler sees the window library's events, which stay out of the application's header.
struct ApplicationEvents {
    static void global(Application& application, const sf::Event& event);
};

Application::Application() : m_app(std::make_unique<AppContext>()) {}

Application::~Application() = default;

int Application::run(const std::string& songPath)
{
    if (!startUp(songPath))
        return 1;
    while (m_app->window && m_app->window->isOpen())
        frame();
    shutDown();
    return 0;
}

// --- Start-up -------------------------------------------------------------------------------

bool Application::startUp(const std::string& songPath)
{
    AppContext& app = *m_app;
    app.exeDir = quorvel::exeDir();
    app.dataDir = quorvel::dataDir();
    if (app.dataDir.empty())
        std::cerr << "Can't get the application directory." << std::endl;

    loadSettingsFiles(app.files, app.dataDir, app.exeDir, std::cerr);
    theme().load([&](std::string_view section, std::string_view key, std::string_view fallback) {
        return app.files.themeIni.value(section, key, fallback);
    });
    app.websiteHost =
        websiteFromSetting(app.files.settingsIni.value("config", "websiteHost", kDefaultWebsite));

    app.engine = createEngine();
    if (!app.engine) {
        // Every screen and the audio stream work on the engine: without it there is no program.
        std::cerr << "Can't initialize the FM synthesizer" << std::endl;
        return false;
    }
    app.commands = std::make_unique<Commands>(*app.engine, *this);

    app.sound.startMidi();
    app.sound.startAudio(*app.engine, app.settings);
    buildNoteNames();

    // The window. The window library gives up the whole process when it cannot reach an X
    // server, so the missing display is said plainly first.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::cerr << "Can't open a window: no X display (DISPLAY is not set)" << std::endl;
        app.sound.shutDown();
        return false;
    }
    const sf::Cursor::Type cursorTypes[] = {sf::Cursor::Arrow, sf::Cursor::Hand, sf::Cursor::Text,
                                            sf::Cursor::SizeAll, sf::Cursor::SizeHorizontal};
    for (int i = 0; i < int(CursorKind::Count); ++i) {
        app.cursors[i] = std::make_unique<sf::Cursor>();
        app.cursors[i]->loadFromSystem(cursorTypes[i]);
    }
    sf::ContextSettings context(0, 0, 16, 1, 1);
    app.window = std::make_unique<sf::RenderWindow>(
        sf::VideoMode(1366, 768, 32), "Quorvel - New song", sf::Style::Default, context);
    app.platform.attach(app.window->getSystemHandle());
    app.dpi = app.platform.screenDpi();
    std::printf("dpi %d\n", app.dpi);
    std::fflush(stdout);
    app.window->setVerticalSyncEnabled(true);
    loadResources(app.exeDir + "themes/", theme().iconset, app.window.get());

    // What the settings screen's construction reads: every value, the key map (stored, or the
    // preset of the keyboard layout on the first start), the device lists and the window keys.
    app.settings = readSettings(app.files, app.platform.keyboardLayout());
    app.commands->setLastFolder(app.settings.lastSongFolder);
    app.sound.buildDeviceLists(app.files);
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    const WindowPlacement placement =
        windowPlacement(app.settings, int(desktop.width), int(desktop.height));
    if (placement.maximized) {
        app.platform.maximize();
    } else {
        if (placement.resize)
            app.window->setSize(
                sf::Vector2u(unsigned(placement.width), unsigned(placement.height)));
        app.window->setPosition(sf::Vector2i(placement.x, placement.y));
    }

    app.recentMenu = std::make_unique<ContextMenu>();
    app.sliderValueMenu = std::make_unique<SliderValueMenu>();
    app.input.sliderMenu = app.sliderValueMenu.get();
    app.sidePanel = std::make_unique<SidePanel>();
    app.sidePanel->volume.setValue(app.settings.defaultNoteVolume);
    app.sidePanel->editingStep.setValue(app.settings.editingStep);
    app.shownOctave = app.sidePanel->octave.value();
    app.topBar = std::make_unique<TopBar>();
    app.configEditor = std::make_unique<ConfigEditor>(*this);
    app.songEditor = std::make_unique<SongEditor>(*this);
    app.songEditor->setRowHighlight(app.settings.patternRowHighlight);
    app.songEditor->setZoom(float(app.settings.patternZoom));
    app.generalEditor = std::make_unique<GeneralEditor>(*this);
    app.instrEditor = std::make_unique<InstrEditor>(*this);
    app.popup = std::make_unique<Popup>();
    app.pianoroll = std::make_unique<Pianoroll>(*this);
    app.pianoroll->setRowHighlight(app.settings.patternRowHighlight);
    app.exportAudio = std::make_unique<AudioOutputExportControl>(app.sound.audioOutput());
    app.exports = std::make_unique<DesktopExport>(*this, *app.popup);
    rebuildInstrumentList();

    // The screens start on a song of their own: one pattern of the default length and the
    // default instrument, what New song gives, until a file is opened below.
    app.commands->newSongCommand();
    app.inputHold = 0;

    applyWindowSize(1366, 768);
    app.topBar->selectTab(kTabPatternEditor);
    switchScreen(kTabPatternEditor);

    app.sound.openConfiguredDevice(app.files);
    rebuildRecentMenu();

    if (!songPath.empty())
        app.commands->openFile(songPath, false);
    else
        runStartupOpenRule(app.files.settingsIni, app.settings.recentSongs, app.exeDir, *this);
    app.clock.restart();
    return true;
}

// --- Window size and screens ----------------------------------------------------------------

void Application::applyWindowSize(int width, int height)
{
    AppContext& app = *m_app;
    const LogicalSize size = logicalSize(width, height, app.dpi);
    const sf::Vector2u pixels = app.window->getSize();
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    if (fillsDesktop(int(pixels.x), int(pixels.y), int(desktop.width), int(desktop.height)))
        app.platform.maximize();
    app.W = size.width;
    app.H = size.height;
    const ViewRect main = mainViewRect(size);
    const ViewRect right = rightViewRect(size);
    app.mainView.reset(sf::FloatRect(main.left, main.top, main.width, main.height));
    app.rightView.reset(sf::FloatRect(right.left, right.top, right.width, right.height));
    app.input.mainView = app.mainView;
    app.input.logicalWidth = app.W;
    app.input.logicalHeight = app.H;
    app.sidePanel->setLogicalHeight(app.H);
    app.pianoroll->resize(app.W, app.H);
    app.popup->resize(app.W, app.H);
    app.instrEditor->resize(app.W, app.H);
    app.songEditor->resize(app.W, app.H);
}

void Application::switchScreen(int tab)
{
    AppContext& app = *m_app;
    State* screen = nullptr;
    switch (tab) {
    case kTabSettings:
        screen = app.configEditor.get();
        break;
    case kTabSongSettings:
        screen = app.generalEditor.get();
        break;
    case kTabPatternEditor:
        screen = app.songEditor.get();
        break;
    case kTabInstrumentEditor:
        screen = app.instrEditor.get();
        break;
    case kTabPianoRoll:
        screen = app.pianoroll.get();
        break;
    default:
        return;
    }
    app.topBar->selectTab(tab);
    app.input.clearTyped();
    app.current = screen;
    screen->activate();
}

void Application::rebuildRecentMenu()
{
    AppContext& app = *m_app;
    app.recentMenu->clear();
    for (const std::string& path : app.settings.recentSongs.entries)
        app.recentMenu->addItem(path);
}

// --- The frame ------------------------------------------------------------------------------

void Application::frame()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;
    // While an export renders, nothing may play into the engine or replace its song.
    const bool exporting = app.exports->busy();
    if (!exporting)
        app.sound.pollMidi(*app.engine, *this);

    in.beginFrame();
    in.windowSize = app.window->getSize();
    in.mousePixel = sf::Mouse::getPosition(*app.window);
    in.leftHeld = sf::Mouse::isButtonPressed(sf::Mouse::Left);
    in.mouseMain = in.mouseIn(app.mainView);
    in.mouseRight = in.mouseIn(app.rightView);
    in.setMouse(in.mouseMain);
    in.frameTime = app.clock.frameTime();
    if (sf::Keyboard::isKeyPressed(sf::Keyboard::LShift) ||
        sf::Keyboard::isKeyPressed(sf::Keyboard::RShift))
        in.setKey(UiKey::Shift);
    if (sf::Keyboard::isKeyPressed(sf::Keyboard::LControl) ||
        sf::Keyboard::isKeyPressed(sf::Keyboard::RControl))
        in.setKey(UiKey::Ctrl);
    if (in.doubleClickTimer > 0)
        in.doubleClickTimer -= in.frameTime;

    sf::Event event;
    while (app.window->isOpen() && app.window->pollEvent(event)) {
        ApplicationEvents::global(*this, event);
        const ScreenEvent screen = screenEvent(event);
        if (!app.popup->isOpen())
            app.current->handleEvent(screen);
        else if (app.current == app.instrEditor.get() &&
                 app.popup->kind() == PopupKind::Temperament)
            handleNoteKeys(screen, true);
    }
    std::string dropped;
    while (app.platform.takeDroppedFile(dropped))
        if (!exporting)
            fileDropped(dropped);
    if (!app.window->isOpen())
        return;

    if (!app.windowFocused || app.inputHold > 0) {
        if (app.inputHold > 0)
            --app.inputHold;
    } else {
        handleInput();
    }
    // Also without the focus: the export's end is announced by a beep exactly then.
    app.exports->poll(in);
    draw();

    if (in.requestedCursor != app.shownCursor) {
        app.window->setMouseCursor(*app.cursors[int(in.requestedCursor)]);
        app.shownCursor = in.requestedCursor;
    }
}

void Application::handleInput()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;

    if (ContextMenu* menu = in.openMenu) {
        const bool over = menu->update(in);
        if (!over && (in.leftPressed || in.rightPressed))
            menu->close(in);
    }
    if (in.openMenu == app.recentMenu.get()) {
        const int item = app.recentMenu->chosenItem(in);
        if (item >= 0 && item < app.recentMenu->itemCount()) {
            const std::string path = app.recentMenu->itemText(item);
            app.commands->setCurrentSongPath(path);
            app.commands->openFile(path, false);
        }
    } else if (in.openMenu == &app.sliderValueMenu->menu) {
        const int item = app.sliderValueMenu->menu.chosenItem(in);
        if (item >= 0)
            app.sliderValueMenu->apply(item);
    }

    if (!app.popup->isOpen() && !app.exports->busy()) {
        topBarHoverMenus();
        topBarClicks();
        if (app.inputHold == 0 && app.window->isOpen()) {
            app.current->update();
            instrumentListStep();
            in.setMouse(in.mouseRight);
            app.sidePanel->updateSliders(in, app.current == app.songEditor.get());
        }
    }
    popupStep();
}

void Application::topBarHoverMenus()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;
    ContextMenu* editorMenu = nullptr;
    if (app.current == app.songEditor.get())
        editorMenu = app.songEditor->editMenu();
    else if (app.current == app.instrEditor.get())
        editorMenu = app.instrEditor->editMenu();

    HoverMenuState state;
    state.hovered = app.topBar->hoveredButton(in.mouseX, in.mouseY);
    state.recentMenuOpen = in.openMenu == app.recentMenu.get();
    state.hoverMenuOpen = state.recentMenuOpen || (editorMenu && in.openMenu == editorMenu);
    state.mouseOverOpenMenu = in.openMenu && in.openMenu->update(in);
    state.leftPressed = in.leftPressed;
    state.editorHasMenu = editorMenu != nullptr;
    switch (app.topBar->hoverMenus(state, in.frameTime)) {
    case HoverMenuAction::OpenRecent:
        if (app.recentMenu->itemCount() > 0)
            app.recentMenu->openAt(in, TopBar::menuX(kButtonOpen), TopBar::kMenuY);
        break;
    case HoverMenuAction::OpenEditorMenu:
        if (editorMenu)
            editorMenu->openAt(in, TopBar::menuX(kButtonEditorMenu), TopBar::kMenuY);
        break;
    case HoverMenuAction::CloseMenu:
        if (in.openMenu)
            in.openMenu->close(in);
        break;
    case HoverMenuAction::None:
        break;
    }
}

void Application::topBarClicks()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;
    const int button = app.topBar->clickedButton(in.mouseX, in.mouseY, in.leftPressed);
    if (button < 0)
        return;
    in.leftPressed = false;
    if (button != kButtonNewSong && in.openMenu)
        in.openMenu->close(in);
    Commands& commands = *app.commands;
    switch (topBarCommand(button)) {
    case TopBarCommand::NewSong:
        commands.newSongRequest();
        break;
    case TopBarCommand::Open:
        commands.openRequest();
        break;
    case TopBarCommand::Save:
        commands.saveCommand();
        break;
    case TopBarCommand::SaveAs:
        commands.saveAsCommand();
        break;
    case TopBarCommand::SongStart:
        commands.goToSongStart();
        break;
    case TopBarCommand::PatternStart:
        app.songEditor->goToPatternStart();
        break;
    case TopBarCommand::PlayPause:
        commands.togglePlayback();
        break;
    case TopBarCommand::Stop:
        commands.stopPlayback();
        break;
    case TopBarCommand::MidiExport:
        app.popup->show(PopupKind::MidiExport);
        break;
    case TopBarCommand::AudioExport:
        app.popup->show(PopupKind::AudioExport);
        break;
    case TopBarCommand::About:
        app.popup->show(PopupKind::About);
        break;
    case TopBarCommand::Screen:
        switchScreen(button);
        break;
    case TopBarCommand::None:
        break;
    }
}

void Application::instrumentListStep()
{
    AppContext& app = *m_app;
    UiInput& in = app.input;
    ListBox& list = app.sidePanel->instruments;
    ContextMenu& menu = app.instrEditor->instrumentMenu();

    if (!(in.openMenu && in.openMenu->update(in))) {
        in.setMouse(in.mouseRight);
        const int before = list.current();
        list.update(in);
        if (list.current() != before) {
            app.instrEditor->activate();
            if (app.current == app.pianoroll.get())
                app.pianoroll->showInstrument(list.current());
        }
        if (in.rightPressed && list.isMouseOver(in) && !app.popup->isOpen())
            menu.openAt(in, int(in.mouseMain.x), int(in.mouseMain.y));
        if (const auto& drop = list.drop();
            drop && moveInstrument(*app.engine, drop->from, drop->to)) {
            setSongModified(true);
            rebuildInstrumentList();
            list.select(drop->to, true);
            app.instrEditor->activate();
            if (app.current == app.songEditor.get())
                app.songEditor->activate();
        }
        in.setMouse(in.mouseMain);
    }

    if (in.openMenu == &menu) {
        const int item = menu.chosenItem(in);
        const int index = list.current();
        if (item == InstrEditor::kMenuCopy) {
            app.instrEditor->copyInstrument(index);
        } else if (item == InstrEditor::kMenuPaste) {
            if (app.instrEditor->pasteInstrument(index)) {
                app.instrEditor->activate();
                rebuildInstrumentList();
            }
        } else if (item == InstrEditor::kMenuRemove) {
            app.popup->show(PopupKind::RemoveInstrument);
        }
    }
}

// --- The global event handler and note keys -------------------------------------------------

void ApplicationEvents::global(Application& application, const sf::Event& event)
{
    AppContext& app = *application.m_app;
    UiInput& in = app.input;
    switch (event.type) {
    case sf::Event::Closed:
        app.commands->quitRequest();
        return;
    case sf::Event::Resized:
        application.applyWindowSize(int(event.size.width), int(event.size.height));
        return;
    case sf::Event::LostFocus:
        app.windowFocused = false;
        return;
    case sf::Event::GainedFocus:
        app.windowFocused = true;
        return;
    default:
        break;
    }
    if (!app.windowFocused)
        return;

    switch (event.type) {
    case sf::Event::TextEntered:
        in.pushTyped(event.text.unicode);
        break;
    case sf::Event::KeyPressed: {
        const sf::Keyboard::Key key = event.key.code;
        if (const int flag = keyFlag(key); flag >= 0)
            in.setKey(UiKey(flag));
        if (key == sf::Keyboard::Escape) {
            app.popup->close(in);
            if (in.openMenu)
                in.openMenu->close(in);
        } else if (const std::optional<ShortcutKey> shortcut = shortcutKey(key);
                   shortcut && !app.exports->busy()) {
            const bool otherFocus =
                in.keyboardFocus && in.keyboardFocus != app.songEditor->gridFocus();
            app.commands->shortcut(*shortcut, event.key.control, otherFocus);
        }
        break;
    }
    case sf::Event::KeyReleased: {
        const int offset = noteForKey(app.settings.keyMap, event.key.code);
        if (offset >= 0) {
            app.sound.liveNoteOff(*app.engine, application,
                                  offset + 12 * app.sidePanel->octave.value());
            app.sidePanel->setNoteText("");
        }
        break;
    }
    case sf::Event::MouseWheelScrolled:
        if (event.mouseWheelScroll.wheel == sf::Mouse::VerticalWheel)
            in.wheelY = roundToInt(event.mouseWheelScroll.delta);
        else
            in.wheelX = roundToInt(event.mouseWheelScroll.delta);
        break;
    case sf::Event::MouseButtonPressed:
        if (event.mouseButton.button == sf::Mouse::Left)
            in.leftPressed = true;
        else if (event.mouseButton.button == sf::Mouse::Right)
            in.rightPressed = true;
        break;
    case sf::Event::MouseButtonReleased:
        if (event.mouseButton.button == sf::Mouse::Left)
            in.leftReleased = true;
        else if (event.mouseButton.button == sf::Mouse::Right)
            in.rightReleased = true;
        break;
    default:
        break;
    }
}

void Application::fileDropped(const std::string& path)
{
    AppContext& app = *m_app;
    const std::string ext = fileExtension(path);
    if (ext == "qrvs" || ext == "mid" || ext == "rmi" || ext == "smf") {
        app.commands->openFile(path, false);
    } else if (ext == "qrvi" && app.current == app.instrEditor.get()) {
        if (loadInstrument(app.sidePanel->currentInstrument(), path)) {
            setSongModified(true);
            rebuildInstrumentList();
            app.instrEditor->activate();
        }
    }
}

void Application::handleNoteKeys(const ScreenEvent& event, bool allowNotes)
{
    AppContext& app = *m_app;
    const int octave = app.sidePanel->octave.value();
    if (octave != app.shownOctave) {
        app.sound.releaseLiveNotes(*app.engine);
        app.shownOctave = octave;
    }
    if (event.type != ScreenEvent::Type::KeyPressed || event.control || !allowNotes)
        return;
    const int offset = noteForKey(app.settings.keyMap, event.key);
    if (offset < 0)
        return;
    const int note = offset + 12 * octave;
    if (note > 127)
        return;
    app.sound.liveNoteOn(*app.engine, *this, app.sidePanel->currentInstrument(), note,
                         app.sidePanel->volume.value());
    app.sidePanel->setNoteText(noteName(note));
}

// --- The popup actions ----------------------------------------------------------------------

void Application::popupStep()
{
    AppContext& app = *m_app;
    Popup& popup = *app.popup;
    // Actions may show another kind, which rebuilds the popup's event list: work on a copy.
    const std::vector<PopupEvent> events = popup.update(app.input);
    for (const PopupEvent& event : events) {
        if (DesktopExport::ownsKind(event.kind)) {
            const bool stayOpen = app.exports->handle(event);
            if (event.type == PopupEvent::Type::Button)
                popup.endAction(app.input, event, stayOpen);
            continue;
        }
        if (event.type != PopupEvent::Type::Button)
            continue;
        bool stayOpen = false;
        switch (event.kind) {
        case PopupKind::UnsavedQuit:
        case PopupKind::UnsavedNew:
        case PopupKind::UnsavedOpen:
            app.commands->unsavedChangesAction(event.kind, event.index);
            break;
        case PopupKind::RemoveInstrument:
            if (event.index == 0 &&
                app.instrEditor->removeInstrumentAt(app.sidePanel->currentInstrument())) {
                rebuildInstrumentList();
                app.instrEditor->activate();
                app.songEditor->activate();
            }
            break;
        default:
            if (const PopupLink link = popupLink(event.kind, event.index);
                link != PopupLink::None) {
                openLink(int(link));
                stayOpen = true;
            }
            break;
        }
        popup.endAction(app.input, event, stayOpen);
        if (!app.window->isOpen())
            return;
    }
}

void Application::openLink(int link)
{
    WebPage page = WebPage::Start;
    switch (PopupLink(link)) {
    case PopupLink::Website:
        page = WebPage::Start;
        break;
    case PopupLink::CheckUpdates:
        page = WebPage::CheckUpdates;
        break;
    case PopupLink::Tutorial:
        page = WebPage::Tutorial;
        break;
    case PopupLink::Download:
        page = WebPage::Download;
        break;
    case PopupLink::None:
        return;
    }
    m_app->platform.openWebAddress(webAddress(m_app->websiteHost, page));
}

// --- Drawing --------------------------------------------------------------------------------

void Application::draw()
{
    AppContext& app = *m_app;
    sf::RenderWindow& window = *app.window;
    DrawBatch& batch = app.batch;
    window.setView(app.mainView);
    window.clear(theme()[Colour::background]);
    app.current->draw();

    // Top bar: the atlas quads, then the underline of the current tab above them.
    window.setView(app.mainView);
    batch.reset();
    const sf::Color hover = theme()[Colour::menuitemhover];
    for (int q = 0; q < kTopBarQuadCount; ++q) {
        const TopBarQuad& quad = kTopBarQuads[q];
        const int regionWidth = q == 0 ? 32 : quad.width;
        batch.addPicture(sf::IntRect(app.topBar->atlasX(q), app.topBar->atlasY(q), regionWidth, 32),
                         float(quad.x), 0, float(quad.width), float(kTopBarHeight),
                         app.topBar->tinted(q) ? hover : sf::Color::White);
    }
    batch.flush(window);
    batch.reset();
    const Rect line = app.topBar->underline();
    batch.addQuad(line.x, line.y, line.w, line.h, theme()[Colour::menuitemselect]);
    batch.flush(window);

    // Side panel in the right view.
    window.setView(app.rightView);
    SidePanel& panel = *app.sidePanel;
    panel.refreshTimeText(*app.engine, app.sound.songSeconds(*app.engine));
    int peaks[2];
    app.sound.takePeaks(peaks[0], peaks[1]);
    panel.stepMeters(peaks[0], peaks[1], app.input.frameTime);
    app.sound.putPeaks(peaks[0], peaks[1]);
    batch.reset();
    const bool patternEditor = app.current == app.songEditor.get();
    panel.drawControls(batch, app.H);
    panel.drawInfo(batch, patternEditor);
    batch.flush(window);
    if (patternEditor)
        app.songEditor->drawSidePanelPart();
    app.clock.measure();

    window.setView(app.mainView);
    panel.markSounding(*app.engine);
    if (app.popup->isOpen())
        app.popup->draw(window, batch);
    if (app.input.openMenu)
        app.input.openMenu->draw(window, batch);
    window.display();
    holdBackUnsyncedFrame();
}

// Vertical synchronisation paces the frames on a real display. Where it has no effect (a virtual
// X server, a driver that ignores it) the loop would spin as fast as the renderer allows: frames
// that end sooner than a 250 Hz display's are held back to that length, which no synchronised
// display ever sees.
void Application::holdBackUnsyncedFrame()
{
    constexpr auto kShortestFrame = std::chrono::microseconds(4000);
    const auto now = std::chrono::steady_clock::now();
    const auto elapsed = now - m_app->frameStart;
    if (elapsed < kShortestFrame)
        std::this_thread::sleep_for(kShortestFrame - elapsed);
    m_app->frameStart = std::chrono::steady_clock::now();
}

void Application::flushBatch()
{
    flushBatchIn(m_app->mainView);
}

void Application::flushBatchIn(const sf::View& view)
{
    m_app->window->setView(view);
    m_app->batch.flush(*m_app->window);
    m_app->batch.reset();
}

AudioMeters* Application::audioMeters()
{
    return m_app->sound.meters();
}

int Application::editingStep() const
{
    return m_app->sidePanel->editingStep.value();
}

// --- The command host -----------------------------------------------------------------------

std::string Application::runFileDialog(const FileDialogRequest& request)
{
    return m_app->platform.fileDialog(request);
}

int Application::loadSong(const std::string& path)
{
    return quorvel::loadSong(*m_app->engine, path);
}

int Application::importMidi(const std::string& path)
{
    return m_app->sound.importMidi(*m_app->engine, path, m_app->files, m_app->settings,
                                   m_app->exeDir);
}

bool Application::saveSong(const std::string& path)
{
    return quorvel::saveSong(*m_app->engine, path) == 1;
}

bool Application::loadInstrument(int slot, const std::string& path)
{
    const std::optional<std::vector<uint8_t>> bytes = readWholeFile(path);
    if (!bytes)
        return false;
    const int code = quorvel::loadInstrument(*m_app->engine, *bytes, slot);
    return code == kLoadOk || code == kLoadDamaged;
}

NewSongDefaults Application::newSongDefaults()
{
    const AppContext& app = *m_app;
    NewSongDefaults d;
    d.globalVolume = app.settings.defaultSongVolume;
    d.patternRows = app.settings.defaultPatternSize;
    d.instrumentPath = app.exeDir + "instruments/" + app.settings.defaultPreloadedSound + ".qrvi";
    d.fallbackInstrumentPath = app.exeDir + "instruments/" +
                               app.files.gmListIni.value("melodic", "default", "0") + ".qrvi";
    return d;
}

void Application::showPopup(PopupKind kind)
{
    m_app->popup->show(kind);
}

void Application::setWindowText(const std::string& title)
{
    m_app->window->setTitle(sf::String::fromUtf8(title.begin(), title.end()));
}

void Application::closeWindow()
{
    m_app->window->close();
}

void Application::addRecentSong(const std::string& path)
{
    quorvel::addRecentSong(m_app->settings.recentSongs, path);
    rebuildRecentMenu();
}

void Application::removeRecentSong(const std::string& path)
{
    quorvel::removeRecentSong(m_app->settings.recentSongs, path);
    rebuildRecentMenu();
}

void Application::refreshAfterOpen()
{
    AppContext& app = *m_app;
    app.sound.songChanged();
    rebuildInstrumentList();
    app.instrEditor->activate();
    app.pianoroll->activate();
    app.songEditor->refreshSong();
    app.generalEditor->activate();
}

void Application::refreshAfterNewSong()
{
    AppContext& app = *m_app;
    app.sound.songChanged();
    rebuildInstrumentList();
    app.instrEditor->activate();
    app.generalEditor->activate();
    app.pianoroll->activate();
    app.songEditor->refreshSong();
}

void Application::setPlayIcon(bool playing)
{
    m_app->topBar->setPlayIcon(playing);
}

void Application::applyMuteSolo()
{
    m_app->songEditor->applyMuteSolo();
}

void Application::goToPatternStart()
{
    m_app->songEditor->goToPatternStart();
}

void Application::holdInput(int frames)
{
    m_app->inputHold = frames;
    m_app->input.leftPressed = false;
}

void Application::restartFrameClock()
{
    m_app->clock.restart();
}

// --- The screens' services ------------------------------------------------------------------

FmEngine& Application::engine()
{
    return *m_app->engine;
}

UiInput& Application::input()
{
    return m_app->input;
}

DrawBatch& Application::batch()
{
    return m_app->batch;
}

void Application::setSongModified(bool modified)
{
    if (modified)
        m_app->sound.songChanged();
    m_app->commands->setSongModified(modified);
}

ListBox& Application::instrumentList()
{
    return m_app->sidePanel->instruments;
}

void Application::rebuildInstrumentList()
{
    m_app->sidePanel->rebuildInstrumentList(*m_app->engine);
}

bool Application::patternEditorCurrent() const
{
    return m_app->current == m_app->songEditor.get();
}

bool Application::instrumentListFocused() const
{
    return m_app->sidePanel->instruments.focused;
}

bool Application::channelRecordMarked(int channel) const
{
    return m_app->songEditor->recordMarked(channel);
}

void Application::enterNote(int note, int volume, int channel, bool fromMidi)
{
    m_app->songEditor->enterNote(note, volume, channel, fromMidi);
}

int Application::selectedInstrument() const
{
    return m_app->sidePanel->currentInstrument();
}

void Application::selectInstrument(int index)
{
    ListBox& list = m_app->sidePanel->instruments;
    if (index < 0 || index >= list.count())
        return;
    list.select(index, true);
    m_app->instrEditor->activate();
}

int Application::notePreviewReverb() const
{
    return m_app->settings.notePreviewReverb;
}

void Application::openFile(const std::string& path, bool startUp)
{
    m_app->commands->openFile(path, startUp);
}

void Application::showFirstStartPopup()
{
    m_app->popup->show(PopupKind::FirstStart);
}

// --- The export's host ----------------------------------------------------------------------

std::string Application::saveDialog(const FileDialogRequest& request)
{
    holdInput(1);
    std::string path = runFileDialog(request);
    restartFrameClock();
    return path;
}

void Application::stopPlayback()
{
    m_app->commands->stopPlayback();
}

ExportAudioControl& Application::exportAudio()
{
    return *m_app->exportAudio;
}

void Application::exportMuteFlags(std::array<uint8_t, kChannelCount>& muted)
{
    const std::array<bool, kChannelCount> toggles = m_app->songEditor->mutedByToggles();
    for (int c = 0; c < kChannelCount; ++c)
        muted[size_t(c)] = toggles[size_t(c)] ? 1 : 0;
}

bool Application::windowFocused()
{
    return m_app->windowFocused;
}

void Application::beep()
{
    m_app->platform.beep();
}

// --- The screens' calls ---------------------------------------------------------------------

void Application::previewNote(int instrument, int note, int volume)
{
    AppContext& app = *m_app;
    app.sound.liveNoteOn(*app.engine, *this, instrument, note,
                         volume < 0 ? app.sidePanel->volume.value() : volume);
}

void Application::releasePreview(int note)
{
    m_app->sound.liveNoteOff(*m_app->engine, *this, note);
}

void Application::openPatternEditorAt(int pattern, int row, int channel)
{
    AppContext& app = *m_app;
    {
        EngineLock guard(app.engine->lock);
        setPosition(*app.engine, uint32_t(pattern), row, 0);
    }
    switchScreen(kTabPatternEditor);
    app.songEditor->placeCursor(pattern, row, channel);
}

// --- Shutdown -------------------------------------------------------------------------------

void Application::shutDown()
{
    AppContext& app = *m_app;
    if (app.exports)
        app.exports->shutDown();
    app.sound.shutDown();

    // The settings the widgets and the window hold go back into the model, then to the file.
    Settings& s = app.settings;
    const sf::Vector2u size = app.input.windowSize; // the window is closed by now
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    s.windowWidth = int(size.x);
    s.windowHeight = int(size.y);
    s.windowMaximized =
        windowCountsAsMaximized(int(size.x), int(size.y), int(desktop.width), int(desktop.height));
    s.defaultNoteVolume = app.sidePanel->volume.value();
    s.editingStep = app.sidePanel->editingStep.value();
    s.patternZoom = double(app.songEditor->zoom());
    s.lastSongFolder = app.commands->lastFolder();
    if (!app.dataDir.empty())
        saveSettings(app.files, s, app.dataDir, std::cerr);
}

} // namespace quorvel

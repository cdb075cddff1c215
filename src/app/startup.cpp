// The start-up steps in their order: settings and theme, the engine and the sound libraries, the
// window, the panels, popup and screens, then the first song.
#include "app/app_context.h"
#include "app/application.h"
#include "app/library_messages.h"
#include "app/web_links.h"
#include "app/window_size.h"
#include "gui/note_name.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "platform/file_access.h"
#include "platform/folders.h"

#include <SFML/Window/VideoMode.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace quorvel {

bool Application::startUp(const std::string& songPath)
{
    readSettingsAndTheme();
    if (!startEngineAndSound() || !openWindow())
        return false;
    placeWindow();
    buildInterface();
    startSong(songPath);
    m_app->clock.restart();
    return true;
}

// The folders, the settings files and the theme colours.
void Application::readSettingsAndTheme()
{
    AppContext& app = *m_app;
    app.exeDir = quorvel::exeDir();
    app.dataDir = quorvel::dataDir();
    if (app.dataDir.empty())
        std::cerr << "Can't get the application directory." << std::endl;

    loadSettingsFiles(app.files, app.dataDir, app.exeDir, std::cerr);
    const ThemeReport report = theme().load(
        [&](std::string_view section, std::string_view key, std::string_view fallback) {
            return app.files.themeIni.value(section, key, fallback);
        });
    // Said once in the window, once it stands: a theme whose colours are missing or garbage
    // would otherwise leave the user to guess why the colours look as they do.
    if (report.replaced > 0) {
        const std::string path =
            app.exeDir + "themes/" + app.files.settingsIni.value("config", "theme", "dark.ini");
        app.notices.push_back(
            report.replaced == kColourCount
                ? "The theme file " + path +
                      " gives no colours; the built-in dark theme is used instead."
                : std::to_string(report.replaced) + " colours of the theme file " + path +
                      " are missing or unreadable (the first: " + report.firstKey +
                      "); the built-in dark theme's are used for them.");
        std::cerr << app.notices.back() << std::endl;
    }
    app.websiteHost =
        websiteFromSetting(app.files.settingsIni.value("config", "websiteHost", kDefaultWebsite));
}

// The engine, the commands on it, then the MIDI and audio libraries (their failures leave the
// program running without them).
bool Application::startEngineAndSound()
{
    AppContext& app = *m_app;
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
    return true;
}

// The window, its cursors, fonts and icons.
bool Application::openWindow()
{
    AppContext& app = *m_app;
    // The window library gives up the whole process when it cannot reach an X server, so the
    // missing display is said plainly first.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::cerr << "Can't open a window: no X display (DISPLAY is not set)" << std::endl;
        app.sound.shutDown();
        return false;
    }
    filterLibraryMessages();
    const sf::Cursor::Type cursorTypes[] = {sf::Cursor::Arrow, sf::Cursor::Hand, sf::Cursor::Text,
                                            sf::Cursor::SizeAll, sf::Cursor::SizeHorizontal};
    for (int i = 0; i < int(CursorKind::Count); ++i) {
        app.cursors[i] = std::make_unique<sf::Cursor>();
        app.cursors[i]->loadFromSystem(cursorTypes[i]);
    }
    // What the interface needs of OpenGL: a plain context, no depth or stencil buffer and no
    // multisampling (everything drawn is axis-aligned quads and text), so no driver falls short
    // of the request and warns about it.
    sf::ContextSettings context(0, 0, 0, 1, 1);
    app.window = std::make_unique<sf::RenderWindow>(
        sf::VideoMode(1366, 768, 32), "Quorvel - New song", sf::Style::Default, context);
    app.platform.attach(app.window->getSystemHandle());
    app.dpi = app.platform.screenDpi();
    std::printf("dpi %d\n", app.dpi);
    std::fflush(stdout);
    app.window->setVerticalSyncEnabled(true);
    // Drawing only what changed needs the back buffer kept between frames, which showing it in
    // parts does; QUORVEL_FULL_FRAMES=1 draws every frame whole as on drivers without it.
    const char* fullFrames = std::getenv("QUORVEL_FULL_FRAMES");
    app.partialShow = !(fullFrames && *fullFrames && *fullFrames != '0') &&
                      app.window->setActive(true) && app.platform.attachPartialShow();
    app.batch.setRecorder(app.partialShow ? &app.retained : nullptr);
    if (app.window->setActive(true) && app.platform.softwareRenderer())
        app.pacer.setMotionPeriod(std::chrono::microseconds(1000000 / 30));
    app.pacer.setRefreshRate(app.platform.refreshRate());
    loadResources(app.exeDir + "themes/", theme().iconset, app.window.get());
    return true;
}

// What the settings screen's construction reads (every value, the key map: stored, or the preset
// of the keyboard layout on the first start; the device lists), and the window's stored place.
void Application::placeWindow()
{
    AppContext& app = *m_app;
    app.settings = readSettings(app.files, app.platform.keyboardLayout());
    app.commands->setLastFolder(app.settings.lastSongFolder);
    app.sound.buildDeviceLists(app.files);
    // The window library centres a new window with the screen's width in place of its height,
    // which puts a 768-pixel window half off a 768-pixel screen; the window is placed here
    // whatever the settings say, so it is on the screen even where no window manager places
    // or maximises it.
    const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
    const sf::Vector2u size = app.window->getSize();
    const WindowPlacement placement = windowPlacement(
        app.settings, int(desktop.width), int(desktop.height), int(size.x), int(size.y));
    if (placement.resize)
        app.window->setSize(sf::Vector2u(unsigned(placement.width), unsigned(placement.height)));
    app.window->setPosition(sf::Vector2i(placement.x, placement.y));
    if (placement.maximized)
        app.platform.maximize();
}

// The menus, the side panel (its instrument list is the one the screens use), the top bar, the
// popup with the owners of its kinds, then the screens, which register their own kinds.
void Application::buildInterface()
{
    AppContext& app = *m_app;
    app.recentMenu = std::make_unique<ContextMenu>();
    app.sliderValueMenu = std::make_unique<SliderValueMenu>();
    app.input.sliderMenu = app.sliderValueMenu.get();
    app.sidePanel = std::make_unique<SidePanel>();
    app.sidePanel->volume.setValue(app.settings.defaultNoteVolume);
    app.sidePanel->editingStep.setValue(app.settings.editingStep);
    app.shownOctave = app.sidePanel->octave.value();
    app.topBar = std::make_unique<TopBar>();

    app.popup = std::make_unique<Popup>();
    app.popups = std::make_unique<PopupRouter>(*app.popup);
    ShellPopups::Actions actions;
    actions.openLink = [this](PopupLink link) { openLink(link); };
    actions.removeCurrentInstrument = [this] { removeCurrentInstrument(); };
    app.shellPopups = std::make_unique<ShellPopups>(*app.commands, std::move(actions));
    app.popups->add(*app.shellPopups);
    app.exportAudio = std::make_unique<AudioOutputExportControl>(app.sound.audioOutput());
    app.exports = std::make_unique<DesktopExport>(*this, *app.popup, app.input);
    app.exportPopups = std::make_unique<ExportPopups>(*app.exports);
    app.popups->add(*app.exportPopups);

    app.screens.build(*this,
                      SettingsEditorParts{app.settings, app.files.keyboardPresetsIni,
                                          app.sound.audioOutput(), app.sound.midiInput(), *this});
    app.screens.instrument->setHost(this);
    app.screens.instrument->addNumbersFollower(app.exports.get());
    app.screens.pattern->setRowHighlight(app.settings.patternRowHighlight);
    app.screens.pattern->setZoom(float(app.settings.patternZoom));
    app.screens.pianoroll->setRowHighlight(app.settings.patternRowHighlight);
    rebuildInstrumentList();
}

// The screens start on a song of their own (one pattern of the default length and the default
// instrument, what New song gives), then the song named on the command line, or the first-start
// and reopen-last-song rules, replaces it.
void Application::startSong(const std::string& songPath)
{
    AppContext& app = *m_app;
    app.commands->newSongCommand();
    app.inputHold = 0;

    applyWindowSize(1366, 768);
    switchScreen(kTabPatternEditor);

    app.sound.openConfiguredDevice(app.files);
    rebuildRecentMenu();

    // A save or render killed in a folder of the recent songs left its temporary there; it goes
    // now rather than at the next write into that folder, which may never come.
    for (const std::string& recent : app.settings.recentSongs.entries)
        if (!recent.empty())
            removeStaleTemporaryFilesBeside(recent);

    if (!songPath.empty()) {
        app.commands->openFile(songPath, false);
    } else {
        app.reopening = true;
        runStartupOpenRule(app.files.settingsIni, app.settings.recentSongs, app.exeDir, *this);
        app.reopening = false;
    }
    showWaitingNotice();
}

} // namespace quorvel

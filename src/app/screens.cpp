// The screens by tab, switching between them, and the one refresh after the song was replaced.
#include "app/screens.h"

#include "app/app_context.h"
#include "app/application.h"
#include "app/top_bar.h"

namespace quorvel {

// The instrument editor is made after the pattern editor because it is handed the pattern editor's
// raw pointer as a follower. The Screens members are destroyed in reverse order, so the instrument
// editor goes first and that pointer stays good for its whole life.
void Screens::build(ScreenShell& shell, const SettingsEditorParts& settingsParts)
{
    settings = std::make_unique<SettingsEditor>(shell, settingsParts);
    pattern = std::make_unique<PatternEditor>(shell);
    songSettings = std::make_unique<SongSettingsEditor>(shell);
    instrument = std::make_unique<InstrumentEditor>(shell);
    instrument->addNumbersFollower(pattern.get());
    pianoroll = std::make_unique<Pianoroll>(shell);
}

std::array<State*, 5> Screens::all() const
{
    return {settings.get(), pattern.get(), songSettings.get(), instrument.get(), pianoroll.get()};
}

State* Screens::forTab(int tab) const
{
    switch (tab) {
    case kTabSettings:
        return settings.get();
    case kTabSongSettings:
        return songSettings.get();
    case kTabPatternEditor:
        return pattern.get();
    case kTabInstrumentEditor:
        return instrument.get();
    case kTabPianoRoll:
        return pianoroll.get();
    default:
        return nullptr;
    }
}

void Screens::resize(int width, int height)
{
    pianoroll->resize(width, height);
    instrument->resize(width, height);
    pattern->resize(width, height);
    songSettings->resize(width, height);
    settings->resize(width, height);
}

void Screens::songReplaced()
{
    // activate() serves as the re-read for the piano roll and the song settings. It is the same
    // call switchScreen makes when a screen is shown.
    instrument->songReplaced();
    pianoroll->activate();
    pattern->refreshSong();
    songSettings->activate();
}

// A button that is no tab leaves the bar, the typed text and the current screen as they were. Text
// typed so far is dropped before activate(), so the new screen does not receive what was meant for
// the old one.
void Application::switchScreen(int tab)
{
    AppContext& app = *m_app;
    State* screen = app.screens.forTab(tab);
    if (!screen)
        return;
    app.topBar->selectTab(tab);
    app.input.clearTyped();
    app.screens.current = screen;
    screen->activate();
}

// The side panel goes first, so its list already holds the new instruments, with the first one
// selected, when the screens re-read the song.
void Application::songReplaced()
{
    AppContext& app = *m_app;
    app.sound.songChanged();
    app.sidePanel->showNewSong(*app.engine);
    app.screens.songReplaced();
}

void Application::rebuildRecentMenu()
{
    AppContext& app = *m_app;
    app.recentMenu->clear();
    // An entry opens its song (which may rebuild this menu: the entry runs from a copy).
    for (const std::string& path : app.settings.recentSongs.entries)
        app.recentMenu->addItem(path, [&app, path] {
            // The path is set before the open starts; false says this is not a start-up open.
            app.commands->setCurrentSongPath(path);
            app.commands->openFile(path, false);
        });
}

} // namespace quorvel

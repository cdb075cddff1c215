// The desktop program: start-up in order, the frame loop, the global event handling, the
// screens and panels, and shutdown. One instance runs on the user-interface thread.
//
// Its parts live in files by job: application.cpp (run, the frame loop, drawing, shutdown),
// startup.cpp (the start-up steps), window_events.cpp (window events into UiInput), screens.cpp
// (screens by tab, the "song replaced" refresh), shell_services.cpp (the host interfaces below).
#pragma once

#include "app/commands.h"
#include "app/export/desktop_export.h"
#include "app/shell_popups.h"
#include "config/settings.h"
#include "config/startup_open.h"
#include "devices/live_notes.h"
#include "editors/instrument/instrument_editor.h"
#include "editors/settings/settings_screen_host.h"
#include "editors/state.h"

#include <memory>
#include <string>

namespace quorvel {

struct AppContext;

class Application final : public CommandHost,
                          public ScreenShell,
                          public StartupOpener,
                          public LiveNoteHost,
                          public SettingsScreenHost,
                          public ExportHost,
                          public InstrumentEditorHost {
  public:
    Application();
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Runs the program: start-up (opening `songPath` when not empty), the frame loop until the
    // window closes, shutdown. Returns the process exit status.
    int run(const std::string& songPath);

    // CommandHost
    std::string runFileDialog(const FileDialogRequest& request) override;
    int loadSong(const std::string& path) override;
    int importMidi(const std::string& path) override;
    bool saveSong(const std::string& path) override;
    bool loadInstrument(int slot, const std::string& path) override;
    NewSongDefaults newSongDefaults() override;
    void showPopup(PopupKind kind) override;
    void setWindowText(const std::string& title) override;
    void closeWindow() override;
    void addRecentSong(const std::string& path) override;
    void removeRecentSong(const std::string& path) override;
    void songReplaced() override;
    void setPlayIcon(bool playing) override;
    void applyMuteSolo() override;
    void goToPatternStart() override;
    void holdInput(int frames) override;
    void restartFrameClock() override;

    // ScreenShell
    FmEngine& engine() override;
    UiInput& input() override;
    DrawBatch& batch() override;
    void flushBatch() override;
    void flushBatchIn(const sf::View& view) override;
    AudioMeters* audioMeters() override;
    int editingStep() const override;
    void handleNoteKeys(const ScreenEvent& event, bool allowNotes) override;
    void setSongModified(bool modified) override;
    ListBox& instrumentList() override;
    void rebuildInstrumentList() override;
    void previewNote(int instrument, int note, int volume) override;
    void releasePreview(int note) override;
    // stopPlayback: below, shared with the export's host.
    void openPatternEditorAt(int pattern, int row, int channel) override;
    Popup& popup() override;
    void addPopupOwner(PopupOwner& owner) override;

    // LiveNoteHost
    bool patternEditorCurrent() const override;
    bool instrumentListFocused() const override;
    bool channelRecordMarked(int channel) const override;
    void enterNote(int note, int volume, int channel, bool fromMidi) override;
    int selectedInstrument() const override;
    void selectInstrument(int index) override;
    int notePreviewReverb() const override;

    // SettingsScreenHost
    void rowHighlightChanged(int rows) override;

    // StartupOpener
    void openFile(const std::string& path, bool startUp) override;
    void openDemoSong(const std::string& path) override;
    void showFirstStartPopup() override;

    // ExportHost (engine() is the screens'; stopPlayback serves the screens too)
    std::string saveDialog(const FileDialogRequest& request) override;
    void stopPlayback() override;
    ExportAudioControl& exportAudio() override;
    void exportMuteFlags(std::array<uint8_t, kChannelCount>& muted) override;
    bool windowFocused() override;
    void beep() override;
    std::vector<LibraryDrum> libraryDrums() override;
    std::string songFilePath() override;

    // InstrumentEditorHost
    std::string defaultLibraryInstrument() override;
    std::string libraryInstrumentFolder() override;
    std::string lastInstrumentFolder() override;
    void setLastInstrumentFolder(const std::string& folder) override;

  private:
    friend struct ApplicationEvents;

    // A message of the shell in the window, after any popup open now (and on standard error).
    void notify(const std::string& message);
    void showWaitingNotice();

    // Start-up, in order (startup.cpp).
    bool startUp(const std::string& songPath);
    void readSettingsAndTheme();
    bool startEngineAndSound();
    bool openWindow();
    void placeWindow();
    void buildInterface();
    void startSong(const std::string& songPath);

    // Window and screens (window_events.cpp, screens.cpp).
    void applyWindowSize(int width, int height);
    void switchScreen(int tab);
    void fileDropped(const std::string& path);
    // During a resting wait: takes a window event into the waiting queue, or plays the MIDI
    // input; true when there was anything.
    bool inputWaiting();
    void rebuildRecentMenu();

    // The frame (application.cpp).
    void frame();
    void collectInput();
    void handleInput();
    void topBarHoverMenus();
    void topBarClicks();
    void instrumentListStep();
    void draw();
    void drawTopBarAndSidePanel();
    bool frameChanged() const;
    void waitForNextFrame();
    void shutDown();

    // Actions of the shell's own popups (shell_services.cpp).
    void openLink(PopupLink link);
    void removeCurrentInstrument();

    std::unique_ptr<AppContext> m_app;
};

} // namespace quorvel

// The application-wide commands: new song, open, save, save as, the transport, quitting and the
// unsaved-changes confirmations, with the window title that shows the file and a trailing "*".
//
// The commands decide; the host carries them out on the window, the dialogs, the popup, the
// files and the screens. The desktop program's host is the application itself; tests give their
// own, so the whole decision logic runs without a window.
#pragma once

#include "editors/popup_kind.h"
#include "files/load_result.h"
#include "gui/file_dialog_request.h"

#include <string>
#include <vector>

namespace quorvel {

struct FmEngine;

// What a new song starts with (the settings screen's values and gmlist.ini's fallback).
struct NewSongDefaults {
    int globalVolume = 60;
    int patternRows = 128;
    std::string instrumentPath;         // full path of the .qrvi the first slot loads
    std::string fallbackInstrumentPath; // tried when the first cannot be loaded
};

class CommandHost {
  public:
    // Modal native dialog; the chosen path, or empty when it was cancelled.
    virtual std::string runFileDialog(const FileDialogRequest& request) = 0;
    // The song loader's codes (files/load_result.h): loaded, unreadable, too short, newer
    // version, or damaged (loaded as far as it goes). The MIDI importer reports the same codes.
    virtual int loadSong(const std::string& path) = 0;
    virtual int importMidi(const std::string& path) = 0;
    // Writes the song; false when the file could not be written (the previous file survives).
    virtual bool saveSong(const std::string& path) = 0;
    virtual bool loadInstrument(int slot, const std::string& path) = 0;
    virtual NewSongDefaults newSongDefaults() = 0;

    virtual void showPopup(PopupKind kind) = 0;
    virtual void setWindowText(const std::string& title) = 0;
    virtual void closeWindow() = 0;
    virtual void addRecentSong(const std::string& path) = 0;
    virtual void removeRecentSong(const std::string& path) = 0;

    // The song was replaced (opened, imported or new): the screens and panels re-read it.
    virtual void songReplaced() = 0;
    virtual void setPlayIcon(bool playing) = 0;
    // The pattern editor's parts of the transport: its mute and solo toggles applied to the
    // channels before playback, and its cursor moved to row 0 of the current pattern.
    virtual void applyMuteSolo() = 0;
    virtual void goToPatternStart() = 0;
    // Skips the input of the next frames and consumes this frame's left press, so the click that
    // closed a dialog reaches no widget; restarting the frame clock keeps the dialog's time out
    // of frameTime.
    virtual void holdInput(int frames) = 0;
    virtual void restartFrameClock() = 0;

  protected:
    ~CommandHost() = default;
};

// Results of openFile; the failures carry the loader's codes.
enum OpenResult : int {
    kOpened = kLoadOk,
    kOpenFailed = kLoadUnreadable,  // unreadable or too short: nothing changed
    kOpenDamaged = kLoadDamaged,    // opened as far as the file goes, with the damaged-file notice
    kOpenNewer = kLoadNewerVersion, // written by a newer version: its notice, nothing changed
    kOpenWaiting = 1,               // unsaved changes: the popup asks first
    kOpenNotASong = 3,              // extension of no song or MIDI file: ignored
};

// The keys of the command table, as the global event handler hands them over.
enum class ShortcutKey { O, S, Space, Enter, Home };

// Lower-case extension after the last ".", or empty when the name has none.
std::string fileExtension(const std::string& path);
// Directory part including the trailing "/", or empty.
std::string directoryOf(const std::string& path);

class Commands {
  public:
    Commands(FmEngine& engine, CommandHost& host);

    // Triggers
    void newSongRequest(); // the top bar's "New song" button
    void openRequest();    // the top bar's "Open" button, Ctrl+O
    void quitRequest();    // the window's close button
    int openFile(const std::string& path, bool startUp);
    // A start-up open of the song shipped with the program: Save then asks for a name, as after
    // a MIDI import.
    int openDemoSong(const std::string& path);
    bool saveCommand();
    bool saveAsCommand();
    void newSongCommand();
    // The answer to an unsaved-changes popup (before quitting, a new song or opening): go on
    // without saving, cancel, or save first. Returns true when the popup should close, false
    // when another popup replaced it (a failed save shows its notice).
    enum class UnsavedAnswer { Discard, Cancel, Save };
    bool unsavedChangesAction(PopupKind kind, UnsavedAnswer answer);
    // A key press of the command table: Ctrl+O opens, Ctrl+S saves, Space and Enter play or
    // pause, Home goes to the song start. `otherFocus`: a widget other than the pattern grid has
    // the keyboard focus and takes Space and Enter itself (a space typed into a text field stays
    // a space). Returns true when a command ran.
    bool shortcut(ShortcutKey key, bool control, bool otherFocus);

    // Transport
    void togglePlayback();
    void pausePlayback();
    void startPlay();
    void stopPlayback();
    void goToSongStart();

    // The only way to change the unsaved-changes flag; adds or removes the title's "*".
    void setSongModified(bool modified);
    void setWindowTitle(const std::string& path);
    bool songModified() const { return m_songModified; }
    std::string windowTitle() const;

    const std::string& lastFolder() const { return m_lastFolder; }
    void setLastFolder(const std::string& folder) { m_lastFolder = folder; }
    const std::string& savePath() const { return m_savePath; }
    const std::string& currentSongPath() const { return m_currentSongPath; }
    void setCurrentSongPath(const std::string& path) { m_currentSongPath = path; }
    const std::string& pendingOpenPath() const { return m_pendingOpenPath; }

  private:
    // Where the song dialogs start: the folder of the last song opened or saved through one, else
    // the song's folder, else the user's home.
    std::string songDialogFolder() const;
    int openNow(const std::string& path, bool startUp);
    bool unsavedChangesStep(PopupKind kind, UnsavedAnswer answer);
    void showPopup(PopupKind kind);
    void rewind();

    FmEngine& m_engine;
    CommandHost& m_host;
    bool m_songModified = false;
    std::string m_titleBase = "Quorvel - New song";
    std::string m_lastFolder;
    std::string m_savePath;
    std::string m_pendingOpenPath;
    std::string m_currentSongPath;
    int m_shownPopups = 0;
};

} // namespace quorvel

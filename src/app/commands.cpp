/*
 * Decides what the program does on a request to start, open, save, play or quit, and leaves
 * dialogs, files, popups and screens to the host. A request that would lose unsaved work ends in a
 * popup, and the answer comes back through unsavedChangesAction, which carries on from there.
 * Opens meet in openNow, which stops playback, loads, and only on success replaces the remembered
 * paths, the title and the modified flag. An empty m_savePath means that Save must ask for a name.
 * Engine fields written here are changed under the engine's lock.
 */
#include "app/commands.h"

#include "engine/fm_engine.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <algorithm>
#include <cctype>

namespace quorvel {

// A dot counts only after the last slash: "takes.v2/song" has no extension, while
// "takes.v2/Song.MID" gives "mid". A name ending in a dot gives an empty string too.
std::string fileExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot + 1);
    // std::tolower is undefined for negative values, which plain char can hold for non-ASCII
    // bytes, hence the cast to unsigned char.
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The slash is kept so that a file in the root gives "/" and differs from a bare name, which gives
// an empty string.
std::string directoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

Commands::Commands(FmEngine& engine, CommandHost& host) : m_engine(engine), m_host(host) {}

std::string Commands::songDialogFolder() const
{
    // The song's own file: the one it was opened from or saved to, else its save path (a song
    // reopened at start has only that).
    const std::string& song = m_currentSongPath.empty() ? m_savePath : m_currentSongPath;
    return dialogStartFolder(m_lastFolder, song, userHomeFolder());
}

void Commands::showPopup(PopupKind kind)
{
    // unsavedChangesAction compares this count before and after a step, so popups of this class
    // have to go through here and not straight to the host.
    ++m_shownPopups;
    m_host.showPopup(kind);
}

std::string Commands::windowTitle() const
{
    return m_songModified ? m_titleBase + "*" : m_titleBase;
}

void Commands::setSongModified(bool modified)
{
    // Repeated edits of a modified song stop here, so the window text is set only when the "*"
    // appears or goes.
    if (modified == m_songModified)
        return;
    m_songModified = modified;
    m_host.setWindowText(windowTitle());
}

// Writes the title without the "*", whatever the flag says. The callers in this class follow it
// with setSongModified(false), which brings flag and title into agreement.
void Commands::setWindowTitle(const std::string& path)
{
    m_titleBase = "Quorvel - " + path;
    m_host.setWindowText(m_titleBase);
}

// --- Triggers -------------------------------------------------------------------------------

void Commands::newSongRequest()
{
    if (m_songModified)
        showPopup(PopupKind::UnsavedNew);
    else
        newSongCommand();
}

void Commands::openRequest()
{
    m_host.holdInput(1);
    FileDialogRequest request;
    request.title = "Open a file";
    request.patterns = {"*.qrvs", "*.mid", "*.rmi", "*.smf"};
    request.description = "Quorvel or MIDI files";
    request.startFolder = songDialogFolder();
    const std::string path = m_host.runFileDialog(request);
    m_host.restartFrameClock();
    if (path.empty())
        return;
    // The folder is remembered before the open is tried, so the next dialog starts there even if
    // this file is refused.
    m_lastFolder = directoryOf(path);
    openFile(path, false);
}

void Commands::quitRequest()
{
    if (m_songModified)
        showPopup(PopupKind::UnsavedQuit);
    else
        m_host.closeWindow();
}

// The step may itself show a popup, such as "Saved" after a save or the damaged-file notice after
// an open. Closing then would take away the new popup instead of the answered one, so a changed
// count turns the result into false.
bool Commands::unsavedChangesAction(PopupKind kind, UnsavedAnswer answer)
{
    const int shownBefore = m_shownPopups;
    const bool closes = unsavedChangesStep(kind, answer);
    return closes && m_shownPopups == shownBefore;
}

bool Commands::unsavedChangesStep(PopupKind kind, UnsavedAnswer answer)
{
    // Cancel leaves m_pendingOpenPath filled; the next open that has to ask overwrites it.
    if (answer == UnsavedAnswer::Cancel)
        return true;
    if (kind == PopupKind::UnsavedQuit) {
        if (answer == UnsavedAnswer::Discard || saveCommand()) {
            m_host.closeWindow();
            return true;
        }
        return false; // the save-failure popup replaced this one; the program stays
    }
    // A cancelled Save As dialog counts as not saved as well, so the current song is neither
    // replaced nor lost.
    if (answer == UnsavedAnswer::Save && !saveCommand())
        return false;
    if (kind == PopupKind::UnsavedNew) {
        newSongCommand();
    } else if (kind == PopupKind::UnsavedOpen) {
        // "Discard changes" opens without asking again. The flag is cleared by the open itself,
        // so a file that fails to open leaves the unsaved work marked as such.
        const std::string path = m_pendingOpenPath;
        // openNow takes its path by reference, so it gets the local copy; the member is already
        // empty by then.
        m_pendingOpenPath.clear();
        openNow(path, false);
    }
    return true;
}

// --- Open -----------------------------------------------------------------------------------

int Commands::openFile(const std::string& path, bool startUp)
{
    // An open at start-up never asks. Otherwise the path is parked and nothing is loaded until the
    // popup is answered.
    if (m_songModified && !startUp) {
        m_pendingOpenPath = path;
        showPopup(PopupKind::UnsavedOpen);
        return kOpenWaiting;
    }
    return openNow(path, startUp);
}

int Commands::openDemoSong(const std::string& path)
{
    // Opening as a start-up file keeps the demo out of the recent songs and m_currentSongPath. The
    // save path is cleared only if the song was really replaced; after a failure the old one still
    // belongs to the song in memory.
    const int result = openNow(path, true);
    if (result == kOpened || result == kOpenDamaged)
        m_savePath.clear();
    return result;
}

int Commands::openNow(const std::string& path, bool startUp)
{
    const std::string ext = fileExtension(path);
    const bool song = ext == "qrvs";
    const bool midi = ext == "mid" || ext == "smf" || ext == "rmi";
    // Leaves before playback is touched, so a file of another type has no effect at all.
    if (!song && !midi)
        return kOpenNotASong;

    // Read before stopPlayback, since the state is needed after the load to decide whether the new
    // song starts playing.
    const bool wasPlaying = m_engine.playing.load() != 0;
    stopPlayback();

    const int code = song ? m_host.loadSong(path) : m_host.importMidi(path);
    int result = kOpened;
    if (code == kLoadNewerVersion) {
        showPopup(PopupKind::NewerVersion);
        m_host.removeRecentSong(path);
        return kOpenNewer;
    }
    if (code != kLoadOk && code != kLoadDamaged) {
        // Also at start-up: the host says it there without covering the start's own popups.
        showPopup(PopupKind::OpenFailed);
        m_host.removeRecentSong(path);
        return kOpenFailed;
    }
    if (code == kLoadDamaged) {
        showPopup(PopupKind::Damaged);
        result = kOpenDamaged;
    }
    // A damaged song is not overwritten by a plain Save: what was read of it may be less than
    // the file holds, so saving asks for a name. A saved MIDI import must be given a name too.
    m_savePath = (song && code == kLoadOk) ? path : std::string();

    // A start-up open sets only m_savePath, which is why songDialogFolder falls back to it.
    if (!startUp) {
        m_currentSongPath = path;
        m_host.addRecentSong(path);
    }
    m_host.songReplaced();
    // Pattern and row still hold the old song's position, so they go back to 0 before playback may
    // resume.
    rewind();
    if (wasPlaying)
        startPlay();
    setWindowTitle(path);
    setSongModified(false);
    return result;
}

// --- Save -----------------------------------------------------------------------------------

bool Commands::saveCommand()
{
    // Empty for a new song, a MIDI import, a damaged song and the demo. False from here means
    // either a failed write or a cancelled dialog.
    if (m_savePath.empty())
        return saveAsCommand();
    if (!m_host.saveSong(m_savePath)) {
        showPopup(PopupKind::SaveFailed);
        return false;
    }
    setSongModified(false);
    showPopup(PopupKind::Saved);
    return true;
}

bool Commands::saveAsCommand()
{
    m_host.holdInput(1);
    FileDialogRequest request;
    request.save = true;
    request.title = "Save song";
    request.patterns = {"*.qrvs"};
    request.description = "Quorvel song";
    request.startFolder = songDialogFolder();
    std::string path = m_host.runFileDialog(request);
    m_host.restartFrameClock();
    if (path.empty())
        return false;
    m_lastFolder = directoryOf(path);
    // The comparison ignores case, so "Tune.QRVS" is kept, while "tune.mid" becomes
    // "tune.mid.qrvs".
    if (fileExtension(path) != "qrvs")
        path += ".qrvs";
    if (!m_host.saveSong(path)) {
        showPopup(PopupKind::SaveFailed);
        return false;
    }
    // Title, paths and flag change only after the file is written; a failed save leaves the song
    // tied to its former file and still marked as modified.
    setWindowTitle(path);
    m_currentSongPath = path;
    m_savePath = path;
    m_host.addRecentSong(path);
    setSongModified(false);
    showPopup(PopupKind::Saved);
    return true;
}

// --- New song -------------------------------------------------------------------------------

void Commands::newSongCommand()
{
    m_host.holdInput(1);
    stopPlayback();
    newSong(m_engine);
    const NewSongDefaults defaults = m_host.newSongDefaults();
    {
        EngineLock guard(m_engine.lock);
        // The volume is the index into volumeCurve on the next line, so it is limited first: a
        // setting of 120 becomes 99. masterGain is derived from it and has to be set along with
        // it.
        m_engine.globalVolume = uint8_t(std::clamp(defaults.globalVolume, 0, 99));
        m_engine.masterGain = 2 * volumeCurve[m_engine.globalVolume];
    }
    // A pattern gets at least one row: a setting of 0 gives 1, and 1000 gives 256.
    insertPattern(m_engine, uint32_t(std::clamp(defaults.patternRows, 1, 256)), 0);
    rewind();
    setInstrumentCount(m_engine, 1);
    // The fallback's result is not checked; the new song is completed even if neither instrument
    // loads.
    if (!m_host.loadInstrument(0, defaults.instrumentPath))
        m_host.loadInstrument(0, defaults.fallbackInstrumentPath);

    m_host.songReplaced();
    m_currentSongPath.clear();
    setWindowTitle("New song");
    m_savePath.clear();
    m_host.setPlayIcon(false);
    setSongModified(false);
}

// --- Transport ------------------------------------------------------------------------------

bool Commands::shortcut(ShortcutKey key, bool control, bool otherFocus)
{
    switch (key) {
    case ShortcutKey::O:
        // Without Control the key is reported as not handled. With it the result is true even if
        // the dialog is cancelled or the save fails.
        if (control)
            openRequest();
        return control;
    case ShortcutKey::S:
        if (control)
            saveCommand();
        return control;
    case ShortcutKey::Space:
    case ShortcutKey::Enter:
        if (!otherFocus)
            togglePlayback();
        return !otherFocus;
    case ShortcutKey::Home:
        // Home works whatever has the focus and with or without Control.
        goToSongStart();
        return true;
    }
    return false;
}

void Commands::togglePlayback()
{
    if (m_engine.playing.load())
        pausePlayback();
    else
        startPlay();
}

void Commands::pausePlayback()
{
    {
        EngineLock guard(m_engine.lock);
        pausePlaybackEngine(m_engine);
    }
    m_host.setPlayIcon(false);
}

void Commands::startPlay()
{
    // Mute, solo and the row states are brought up to date first, because edits made while stopped
    // may have changed them.
    m_host.applyMuteSolo();
    refreshRowStates(m_engine);
    {
        EngineLock guard(m_engine.lock);
        startPlayback(m_engine);
    }
    // The icon follows the engine's own state, not the request, so it shows playing only if
    // playback really began.
    m_host.setPlayIcon(m_engine.playing.load() != 0);
}

void Commands::stopPlayback()
{
    {
        EngineLock guard(m_engine.lock);
        stopPlaybackEngine(m_engine);
    }
    m_host.setPlayIcon(false);
}

void Commands::rewind()
{
    refreshRowStates(m_engine);
    // Held to the end of the function, so that no other holder of the lock sees pattern 0 together
    // with the old row or clock.
    EngineLock guard(m_engine.lock);
    silenceAll(m_engine);
    m_engine.pattern = 0;
    m_engine.row = 0;
    m_engine.tickClock = 0;
    m_engine.samplesInRow = 0;
    // While playing, the first row's state must take effect at once; when stopped, startPlay sees
    // to the start.
    if (m_engine.playing.load())
        applyRowState(m_engine);
}

void Commands::goToSongStart()
{
    // Rewinding comes first, so the current pattern is already the first one when the editor's
    // cursor is sent to its row 0. Playback, if running, goes on from there.
    rewind();
    m_host.goToPatternStart();
}

} // namespace quorvel

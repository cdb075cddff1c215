// The host interfaces the application gives the commands, the screens, the live notes and the
// start-up open rule, and the actions of the shell's own popups.
#include "app/app_context.h"
#include "app/application.h"
#include "app/web_links.h"
#include "config/key_map.h"
#include "engine/fm_engine.h"
#include "engine/sequencer.h"
#include "engine/voice.h"
#include "files/file_io.h"
#include "files/instrument_file.h"
#include "files/song_file.h"
#include "gui/note_name.h"
#include "platform/file_access.h"

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

// --- The command host ---------------------------------------------------------------------------

std::string Application::runFileDialog(const FileDialogRequest& request)
{
    return m_app->platform.fileDialog(request);
}

namespace {

// Why a file could not be read, for the open-failure notice: an errno value, kErrorNotRegularFile
// for a FIFO or a device, EFBIG for a file larger than any song, 0 when the file opens (its
// content was the problem).
int openError(const std::string& path)
{
    int error = 0;
    // The load has already failed when this runs; the file is opened again just to learn the
    // reason.
    const int fd = openRegularFile(path, &error);
    if (fd < 0)
        return error;
    // The size is asked of the open descriptor, not of the path, so it belongs to the very file
    // that was opened. A failing fstat leaves the error as it was.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && uint64_t(st.st_size) > kMaxFileBytes)
        error = EFBIG;
    ::close(fd);
    return error;
}

// A path for a message line of the popup: long ones keep their start and their end (the file's
// name), the middle given up, at a character boundary.
std::string shownPath(const std::string& path)
{
    // Sizes are in bytes. Up to 59 a path is shown whole, as the shortened form would be no
    // shorter. A 100-byte ASCII path keeps bytes 0 to 19 and 64 to 99, which with the dots is 59
    // again. At a split character the head steps back and the tail steps forward, so the result
    // can only get shorter.
    constexpr size_t kHead = 20, kTail = 36;
    if (path.size() <= kHead + kTail + 3)
        return path;
    size_t head = kHead;
    while (head > 0 && (static_cast<unsigned char>(path[head]) & 0xC0) == 0x80)
        --head;
    size_t tail = path.size() - kTail;
    while (tail < path.size() && (static_cast<unsigned char>(path[tail]) & 0xC0) == 0x80)
        ++tail;
    return path.substr(0, head) + "..." + path.substr(tail);
}

// The open-failure notice: the file and why, as the command line names them.
std::string openFailureMessage(const std::string& path, int code, int error)
{
    // A file that is too short was read without trouble, so its code is tested before the error
    // number, which is 0 in that case.
    std::string reason;
    if (code == kLoadTooShort)
        reason = "not a Quorvel song (the file is too short)";
    else if (error != 0)
        reason = fileErrorText(error);
    else
        reason = "the file cannot be read";
    return "Can't open file '" + shownPath(path) + "':\n" + reason;
}

} // namespace

// The message is composed on each load, also a successful one, and is seen only if showPopup is
// then asked for OpenFailed. The error is looked up for kLoadUnreadable alone; with any other code
// it is reset to 0, so no older reason lingers. The quorvel:: is needed because the plain name
// would find this member.
int Application::loadSong(const std::string& path)
{
    removeStaleTemporaryFilesBeside(path);
    const int code = quorvel::loadSong(*m_app->engine, path);
    m_app->lastOpenError = code == kLoadUnreadable ? openError(path) : 0;
    m_app->lastOpenMessage = openFailureMessage(path, code, m_app->lastOpenError);
    return code;
}

// Leaves the same error and message behind as loadSong, so a failed import and a failed open are
// reported by the same popup.
int Application::importMidi(const std::string& path)
{
    removeStaleTemporaryFilesBeside(path);
    bool patternLimit = false;
    const int code = m_app->sound.importMidi(*m_app->engine, path, m_app->files, m_app->settings,
                                             m_app->exeDir, &patternLimit);
    m_app->lastOpenError = code == kLoadUnreadable ? openError(path) : 0;
    m_app->lastOpenMessage = openFailureMessage(path, code, m_app->lastOpenError);
    // The command line warns of the same.
    if (patternLimit)
        notify("The song reached 255 patterns: the rest of the MIDI file '" + shownPath(path) +
               "' was left out.");
    return code;
}

// The text goes to the error stream at once. The popup takes it now if it is free; otherwise it
// waits in the queue, behind earlier notices.
void Application::notify(const std::string& message)
{
    std::cerr << message << std::endl;
    m_app->notices.push_back(message);
    showWaitingNotice();
}

// Shows at most one notice per call, so the rest need further calls once the popup has closed. The
// popup may not exist yet, in which case the queue is kept. The front entry is handed over before
// it is removed.
void Application::showWaitingNotice()
{
    AppContext& app = *m_app;
    if (app.notices.empty() || !app.popup || app.popup->isOpen())
        return;
    app.popup->show(PopupKind::Notice, 0, app.notices.front());
    app.notices.pop_front();
}

bool Application::saveSong(const std::string& path)
{
    int error = 0;
    const bool saved = quorvel::saveSong(*m_app->engine, path, &error) == 1;
    // A successful save clears the error, so a later SaveFailed popup cannot show the reason of an
    // earlier failure.
    m_app->lastSaveError = saved ? 0 : error;
    return saved;
}

bool Application::loadInstrument(int slot, const std::string& path)
{
    const std::optional<std::vector<uint8_t>> bytes = readWholeFile(path);
    if (!bytes)
        return false;
    const int code = quorvel::loadInstrument(*m_app->engine, *bytes, slot);
    // A damaged instrument still counts as loaded, so the caller goes on with what could be read.
    return code == kLoadOk || code == kLoadDamaged;
}

// exeDir is joined without a separator, so it must end in one. The fallback is the library's
// default melodic sound; if the list has no such entry the number is "0", giving exeDir +
// "instruments/0.qrvi".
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

// For a failed open or save, the load or save must have run before this, as the reason is taken
// from what it left in the context. Other kinds get the argument 0.
void Application::showPopup(PopupKind kind)
{
    AppContext& app = *m_app;
    if (kind == PopupKind::OpenFailed) {
        // A song the start could not reopen is said once, without covering what else the start
        // shows (the first-start welcome, a damaged song's notice).
        if (app.reopening) {
            notify(app.lastOpenMessage + "\n\nIt was taken off the recent songs.");
            return;
        }
        app.popup->show(kind, app.lastOpenError, app.lastOpenMessage);
        return;
    }
    app.popup->show(kind, kind == PopupKind::SaveFailed ? app.lastSaveError : 0);
}

void Application::setWindowText(const std::string& title)
{
    m_app->window->setTitle(sf::String::fromUtf8(title.begin(), title.end()));
}

void Application::closeWindow()
{
    m_app->window->close();
}

// The menu is made from the recent list, so it is rebuilt after each change to the list; the same
// holds for removeRecentSong.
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

void Application::setPlayIcon(bool playing)
{
    m_app->topBar->setPlayIcon(playing);
}

void Application::applyMuteSolo()
{
    m_app->screens.pattern->applyMuteSolo();
}

void Application::goToPatternStart()
{
    m_app->screens.pattern->goToPatternStart();
}

void Application::holdInput(int frames)
{
    m_app->inputHold = frames;
    // A press already noted in this frame is dropped too, so the click that led here does not act
    // a second time.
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

// The sound side hears of each modification, but not of the flag being cleared, since clearing it
// does not alter the song. The commands are told in both cases.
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
    return m_app->screens.current == m_app->screens.pattern.get();
}

bool Application::instrumentListFocused() const
{
    return m_app->sidePanel->instruments.focused;
}

bool Application::channelRecordMarked(int channel) const
{
    return m_app->screens.pattern->recordMarked(channel);
}

void Application::enterNote(int note, int volume, int channel, bool fromMidi)
{
    m_app->screens.pattern->enterNote(note, volume, channel, fromMidi);
}

int Application::selectedInstrument() const
{
    return m_app->sidePanel->currentInstrument();
}

// An index outside the list is ignored and the selection stays. The instrument editor is activated
// whichever screen is current, so that it takes up the new selection.
void Application::selectInstrument(int index)
{
    ListBox& list = m_app->sidePanel->instruments;
    if (index < 0 || index >= list.count())
        return;
    list.select(index, true);
    m_app->screens.instrument->activate();
}

int Application::notePreviewReverb() const
{
    return m_app->settings.notePreviewReverb;
}

void Application::openFile(const std::string& path, bool startUp)
{
    m_app->commands->openFile(path, startUp);
}

void Application::openDemoSong(const std::string& path)
{
    m_app->commands->openDemoSong(path);
}

void Application::showFirstStartPopup()
{
    m_app->popup->show(PopupKind::FirstStart);
}

void Application::flushBatch()
{
    flushBatchIn(m_app->mainView);
}

// Everything waiting in the batch is drawn with this view, so whatever belongs to another view
// must be flushed before. The view is set ahead of the drawing, and the reset leaves an empty
// batch so nothing is drawn twice.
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

// A negative volume stands for the side panel's volume slider; 0 is passed on as a real volume.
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

void Application::rowHighlightChanged(int rows)
{
    m_app->screens.pattern->setRowHighlight(rows);
    m_app->screens.pianoroll->setRowHighlight(rows);
}

// The inner block gives the engine back before the screens are touched, so the audio thread does
// not wait for them and switchScreen runs without this thread holding the mutex. The cursor is
// placed last, because switchScreen calls activate() on the pattern editor and that should not run
// after the placing.
void Application::openPatternEditorAt(int pattern, int row, int channel)
{
    AppContext& app = *m_app;
    {
        EngineLock guard(app.engine->lock);
        setPosition(*app.engine, uint32_t(pattern), row, PositionMode::KeepNotes);
    }
    switchScreen(kTabPatternEditor);
    app.screens.pattern->placeCursor(pattern, row, channel);
}

void Application::handleNoteKeys(const ScreenEvent& event, bool allowNotes)
{
    AppContext& app = *m_app;
    const int octave = app.sidePanel->octave.value();
    // Looked at on every event, before the key tests, so a changed octave slider is noticed even
    // when notes are not allowed. Notes still sounding were computed with the old octave and are
    // released together.
    if (octave != app.shownOctave) {
        app.sound.releaseLiveNotes(*app.engine);
        app.shownOctave = octave;
    }
    if (event.type != ScreenEvent::Type::KeyPressed || event.control || !allowNotes)
        return;
    const int offset = noteForKey(app.settings.keyMap, event.key);
    if (offset < 0)
        return;
    // With octave 4, offset 9 gives note 57. With octave 7 the base is 84, so offsets above 43
    // would pass 127, the highest note, and are ignored.
    const int note = offset + 12 * octave;
    if (note > 127)
        return;
    app.sound.liveNoteOn(*app.engine, *this, app.sidePanel->currentInstrument(), note,
                         app.sidePanel->volume.value());
    app.sidePanel->setNoteText(noteName(note));
}

Popup& Application::popup()
{
    return *m_app->popup;
}

void Application::addPopupOwner(PopupOwner& owner)
{
    m_app->popups->add(owner);
}

// --- The export's host ----------------------------------------------------------------------

std::string Application::saveDialog(const FileDialogRequest& request)
{
    // The dialog holds up the frame loop until it returns. Input is held first, so the press that
    // opened it is not seen again, and the clock is restarted after, so the time spent in the
    // dialog does not count as one very long frame.
    holdInput(1);
    std::string path = runFileDialog(request);
    restartFrameClock();
    return path;
}

std::string Application::songFilePath()
{
    // A song reopened at start has its save path only.
    const Commands& commands = *m_app->commands;
    return commands.currentSongPath().empty() ? commands.savePath() : commands.currentSongPath();
}

void Application::stopPlayback()
{
    m_app->commands->stopPlayback();
}

ExportAudioControl& Application::exportAudio()
{
    return *m_app->exportAudio;
}

// Turns the pattern editor's toggles into one byte per channel, 1 for muted and 0 for heard; each
// entry of the caller's array is overwritten.
void Application::exportMuteFlags(std::array<uint8_t, kChannelCount>& muted)
{
    const std::array<bool, kChannelCount> toggles = m_app->screens.pattern->mutedByToggles();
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

std::vector<LibraryDrum> Application::libraryDrums()
{
    return m_app->sound.libraryDrums(m_app->files, m_app->exeDir);
}

// --- The shell's popups ---------------------------------------------------------------------

void Application::openLink(PopupLink link)
{
    WebPage page = WebPage::Start;
    switch (link) {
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
    // A button without a page opens nothing, and the platform is not called.
    case PopupLink::None:
        return;
    }
    m_app->platform.openWebAddress(webAddress(m_app->websiteHost, page));
}

// If the editor refuses the removal, nothing is refreshed. Otherwise the list is rebuilt first,
// because it brings the selection back into range: with five instruments and the last one removed,
// index 4 becomes 3. The instrument editor then activates on a valid choice, and the pattern
// editor follows because the removal takes notes out of the song.
void Application::removeCurrentInstrument()
{
    AppContext& app = *m_app;
    if (!app.screens.instrument->removeInstrumentAt(app.sidePanel->currentInstrument()))
        return;
    rebuildInstrumentList();
    app.screens.instrument->activate();
    app.screens.pattern->activate();
}

// --- The instrument editor's services ------------------------------------------------------

std::string Application::defaultLibraryInstrument()
{
    // The program's own library, wherever it was started from.
    const AppContext& app = *m_app;
    // Builds the same path as fallbackInstrumentPath in newSongDefaults; change the two together.
    return app.exeDir + "instruments/" + app.files.gmListIni.value("melodic", "default", "0") +
           ".qrvi";
}

std::string Application::libraryInstrumentFolder()
{
    return m_app->exeDir + "instruments/";
}

std::string Application::lastInstrumentFolder()
{
    return m_app->settings.lastInstrumentFolder;
}

void Application::setLastInstrumentFolder(const std::string& folder)
{
    m_app->settings.lastInstrumentFolder = folder;
}

} // namespace quorvel

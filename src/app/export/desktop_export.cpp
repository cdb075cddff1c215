// Sections: popup building; the popups' events; the audio export run; the MIDI export.
#include "app/export/desktop_export.h"

#include "app/export/progress_popup.h"
#include "exchange/midi_export.h"
#include "gui/popup.h"
#include "platform/file_access.h"

#include <algorithm>
#include <strings.h>

namespace quorvel {
namespace {

// What a save dialog needs for one export format. The pointers refer to string literals, so a copy
// stays valid for the whole run. `pattern` must be "*" followed by the extension with its dot,
// because proposedName() skips exactly one character of it.
struct FormatDialog {
    const char* title;
    const char* pattern;
    const char* description;
};

// Any value other than the FLAC and MP3 formats gets the WAVE dialog, so the result is filled in
// for every input.
FormatDialog formatDialog(int format)
{
    switch (format) {
    case kExportFlac:
        return {"Export as FLAC", "*.flac", "FLAC file"};
    case kExportMp3:
        return {"Export as MP3", "*.mp3", "MP3 file"};
    default:
        return {"Export as WAVE", "*.wav", "WAVE file"};
    }
}

// Whether one of the files the export will write is the open song's own file (after links): the
// audio would replace the song on disk while the program still shows it as saved.
bool writesOverSong(const ExportSettings& settings, const std::string& chosenName, size_t tracks,
                    const std::string& songPath)
{
    // A song without a file has nothing on disk to protect.
    if (songPath.empty())
        return false;
    // The chosen name gets its extension before the comparison, so that names are compared as they
    // will be written and not as they were typed.
    const std::string chosen = withExportExtension(chosenName, settings.format);
    // An export without a track list passes 0 tracks but still has one target, so at least track 0
    // is checked. With 3 tracks the paths of tracks 0, 1 and 2 are compared.
    for (size_t t = 0; t < std::max<size_t>(tracks, 1); ++t)
        if (sameFile(exportTrackPath(chosen, int(t), settings.format), songPath))
            return true;
    return false;
}

// The name a save dialog proposes for an export: the song file's name with the format's extension
// (`pattern` is the dialog's "*.wav"), nothing for a song without a file.
std::string proposedName(const std::string& songPath, const char* pattern)
{
    // Without a slash find_last_of() gives npos, and npos + 1 wraps to 0, which keeps the whole
    // string.
    const std::string file = songPath.substr(songPath.find_last_of('/') + 1);
    const size_t dot = file.find_last_of('.');
    // A dot in first place belongs to the name and does not start an extension: "tune.abc" gives
    // "tune", while ".tune" stays ".tune". Without a dot the count is npos and the whole name is
    // taken.
    const std::string stem = file.substr(0, dot == 0 ? file.size() : dot);
    // `pattern + 1` steps over the "*", so "tune" with "*.wav" becomes "tune.wav".
    return stem.empty() ? std::string() : stem + (pattern + 1);
}

// The slash stays on the result: "/music/a.wav" gives "/music/". A bare "a.wav" gives an empty
// string.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The notice's line for what an export wrote: the file, or for several the first and their count.
std::string writtenText(const std::vector<ExportedFile>& files, const std::string& chosen)
{
    // Three files read as the first path "and 2 more". An empty list falls back on the name chosen
    // in the dialog.
    if (files.size() > 1)
        return files.front().path + " and " + std::to_string(files.size() - 1) + " more";
    return files.empty() ? chosen : files.front().path;
}

} // namespace

std::string withMidiExtension(const std::string& name)
{
    // The length of ".mid". Checking the size first keeps the pointer into the name from starting
    // before it. "Song.MID" is returned as it is, while "song.midi" becomes "song.midi.mid".
    constexpr size_t kTail = 4;
    if (name.size() >= kTail && strcasecmp(name.c_str() + name.size() - kTail, ".mid") == 0)
        return name;
    return name + ".mid";
}

// --- Popup building -------------------------------------------------------------------------

DesktopExport::DesktopExport(ExportHost& host, Popup& popup, UiInput& input)
    : m_host(host), m_popup(popup), m_input(input)
{
    for (const PopupKind kind : {PopupKind::AudioExport, PopupKind::MultiTrackExport,
                                 PopupKind::Progress, PopupKind::MidiExport})
        m_popup.describe(kind, popupDescription(kind));
    // The builders capture `this`, so this object has to outlive every showing of these four
    // kinds. Each build uses emplace() because the widget records hold references, which cannot be
    // assigned again: the old record is dropped and a new one bound to the new widgets.
    m_popup.setBuilder(
        PopupKind::AudioExport,
        [this](Popup& p) {
            // The form takes the pattern count before the widgets are built from it; the other way
            // round the sliders would be built with the range of the previous showing.
            m_form.startShowing(static_cast<int>(m_host.engine().patternCount));
            m_audio.emplace(audio_export_popup::build(p, m_form));
        },
        // The form is the popup's memory: it also follows the song's pattern count.
        [this](Popup&) { audio_export_popup::show(*m_audio, m_form); });
    m_popup.setBuilder(
        PopupKind::MultiTrackExport,
        [this](Popup& p) {
            m_tracks.ensureTracks();
            m_multiTrack.emplace(multitrack_popup::build(p));
        },
        [this](Popup&) { multitrack_popup::show(*m_multiTrack, m_tracks); });
    m_popup.setBuilder(PopupKind::Progress,
                       [this](Popup& p) { m_progress.emplace(progress_popup::build(p)); });
    m_popup.setBuilder(
        PopupKind::MidiExport,
        [this](Popup& p) {
            // The host is asked once, and later showings use the kept list.
            if (!m_libraryDrums)
                m_libraryDrums = m_host.libraryDrums();
            // The choices must know the song's instruments before the second function selects rows
            // from them.
            m_midi.meetSong(m_host.engine(), *m_libraryDrums);
            m_midiWidgets.emplace(midi_export_popup::build(p, m_host.engine()));
        },
        [this](Popup&) { midi_export_popup::show(*m_midiWidgets, m_midi); });
}

DesktopExport::~DesktopExport()
{
    shutDown();
}

// These kinds, those of ownsKind() and the constructor's list belong together: a new export popup
// has to be added to all three. Other kinds get an empty description.
PopupDescription DesktopExport::popupDescription(PopupKind kind)
{
    switch (kind) {
    case PopupKind::AudioExport:
        return {"Streamed audio export", 620, 380};
    case PopupKind::MultiTrackExport:
        return {"Multi-track streamed audio export", 600, 450};
    case PopupKind::Progress:
        return {"Info", 500, 200};
    case PopupKind::MidiExport:
        return {"MIDI export", 850, 510};
    default:
        return {};
    }
}

bool DesktopExport::ownsKind(PopupKind kind)
{
    return kind == PopupKind::AudioExport || kind == PopupKind::MultiTrackExport ||
           kind == PopupKind::Progress || kind == PopupKind::MidiExport;
}

// --- The popups' events ---------------------------------------------------------------------

bool DesktopExport::handle(const PopupEvent& event)
{
    // Slider, check-box and list events return true on every path below; only for a button does
    // the result say whether the popup stays.
    const bool button = event.type == PopupEvent::Type::Button;
    // Only the shown kind's events come here: its widgets are the ones built last for it.
    if (event.kind != m_popup.kind() || event.showCount != m_popup.showCount())
        return !button;
    switch (event.kind) {
    case PopupKind::AudioExport:
        if (!button) {
            audio_export_popup::apply(*m_audio, event, m_form);
            return true;
        }
        if (event.from(m_audio->exportButton)) {
            audioExportButton();
            // A cancelled dialog leaves the popup open; otherwise another kind replaced it.
            return m_popup.kind() == PopupKind::AudioExport;
        }
        return false;
    case PopupKind::MultiTrackExport:
        if (!button) {
            multitrack_popup::apply(*m_multiTrack, event, m_tracks);
            return true;
        }
        return multiTrackButton(event);
    case PopupKind::MidiExport:
        if (!button) {
            midi_export_popup::apply(*m_midiWidgets, event, m_midi);
            return true;
        }
        // "Cancel" stops at the first condition, so no dialog opens and the popup closes.
        return event.from(m_midiWidgets->exportButton) && midiExport();
    case PopupKind::Progress:
        // The abort is only requested here; poll() runs the finishing steps later. m_aborted keeps
        // poll() from opening the progress popup again in the meantime.
        if (button && event.from(m_progress->abort) && m_job.started) {
            m_aborted = true;
            abortExport(m_host.engine(), m_job);
            m_host.stopPlayback();
        }
        return !button;
    default:
        return !button;
    }
}

void DesktopExport::audioExportButton()
{
    if (m_form.multiTrack) {
        replacePopup(PopupKind::MultiTrackExport);
        return;
    }
    // An empty track list stands for the plain export without separate tracks.
    beginAudioExport(m_form.settings(), {});
}

bool DesktopExport::multiTrackButton(const PopupEvent& event)
{
    // Both buttons change only the list, so the widgets are set from it again and the popup stays
    // open.
    if (event.from(m_multiTrack->add) || event.from(m_multiTrack->remove)) {
        if (event.from(m_multiTrack->add))
            m_tracks.add();
        else
            m_tracks.remove();
        multitrack_popup::show(*m_multiTrack, m_tracks);
        return true;
    }
    // A cancelled dialog leaves the track list open.
    if (event.from(m_multiTrack->ok))
        return !beginAudioExport(m_form.settings(), m_tracks.tracks);
    return false;
}

// --- The audio export run -------------------------------------------------------------------

bool DesktopExport::beginAudioExport(const ExportSettings& settings,
                                     std::vector<std::vector<int>> tracks)
{
    // There is one job record, so a second export cannot begin while it is in use. The callers
    // treat this like a cancelled dialog.
    if (m_job.started)
        return false;
    const FormatDialog dialog = formatDialog(settings.format);
    FileDialogRequest request;
    request.save = true;
    request.title = dialog.title;
    request.patterns = {dialog.pattern};
    request.description = dialog.description;
    request.startFolder = exportDialogFolder();
    request.fileName = proposedName(m_host.songFilePath(), dialog.pattern);
    const std::string name = m_host.saveDialog(request);
    if (name.empty())
        return false;
    m_lastFolder = folderOf(name);
    // Checked before playback stops or the job is touched, so a refusal leaves both as they were.
    // The result is true because the popup has been replaced.
    if (writesOverSong(settings, name, tracks.size(), m_host.songFilePath())) {
        m_lastOutcome = ExportOutcome::Failed;
        replacePopup(PopupKind::SaveFailed, 0, "That is the song's own file");
        return true;
    }

    // Playback stops and the job gets its settings and tracks before startExport(), which is
    // handed the same engine and job.
    m_host.stopPlayback();
    m_job.settings = settings;
    m_job.exportTracks = std::move(tracks);
    m_aborted = false;
    m_lastOutcome = ExportOutcome::None;
    const ExportMuteRule rule = [this](std::array<uint8_t, kChannelCount>& muted) {
        m_host.exportMuteFlags(muted);
    };
    if (!startExport(m_host.engine(), m_job, name, m_host.exportAudio(), rule)) {
        m_lastOutcome = ExportOutcome::Failed;
        replacePopup(PopupKind::SaveFailed, 0, m_job.failure);
        return true;
    }
    replacePopup(PopupKind::Progress);
    return true;
}

void DesktopExport::replacePopup(PopupKind kind, int argument, const std::string& detail)
{
    if (m_popup.isOpen())
        m_popup.close(m_input);
    m_popup.show(kind, argument, detail);
}

std::string DesktopExport::exportDialogFolder() const
{
    return dialogStartFolder(m_lastFolder, m_host.songFilePath(), userHomeFolder());
}

void DesktopExport::poll()
{
    if (!m_job.started)
        return;
    // Taken before the finishing steps, so that only the progress popup is closed below and not
    // another kind that happens to be open.
    const bool progressShown = m_popup.isOpen() && m_popup.kind() == PopupKind::Progress;
    if (exportFinished(m_job)) {
        m_lastOutcome = finishExport(m_host.engine(), m_job, m_host.exportAudio());
        if (progressShown)
            m_popup.close(m_input);
        // The beep follows any outcome, but only when the window is out of focus.
        if (!m_host.windowFocused())
            m_host.beep();
        // Each export ends with a word on where its file went, or why it did not.
        if (m_lastOutcome == ExportOutcome::Failed)
            replacePopup(PopupKind::SaveFailed, 0, m_job.failure);
        else if (m_lastOutcome == ExportOutcome::Written)
            replacePopup(PopupKind::Exported, 0, writtenText(m_job.files, m_job.chosenPath));
        return;
    }
    // The worker updates the progress while this thread draws it, hence the load(). When some
    // other popup is open, neither branch runs and it is left alone.
    if (progressShown && m_progress)
        progress_popup::setProgress(*m_progress, m_job.progress.load());
    else if (!m_popup.isOpen() && !m_aborted)
        // Escape closed it: while the export runs its bar and "Abort" stay in reach.
        m_popup.show(PopupKind::Progress);
}

void DesktopExport::shutDown()
{
    // Without a started job there is nothing to end, so the destructor's call after an earlier
    // shutDown() returns here.
    if (!m_job.started)
        return;
    // The finishing steps follow the abort directly instead of waiting for a later poll(), and no
    // popup reports the outcome.
    abortExport(m_host.engine(), m_job);
    m_lastOutcome = finishExport(m_host.engine(), m_job, m_host.exportAudio());
}

// --- The MIDI export ------------------------------------------------------------------------

bool DesktopExport::midiExport()
{
    FileDialogRequest request;
    request.save = true;
    request.title = "Export as MIDI";
    request.patterns = {"*.mid"};
    request.description = "MIDI file";
    request.startFolder = exportDialogFolder();
    request.fileName = proposedName(m_host.songFilePath(), "*.mid");
    const std::string name = m_host.saveDialog(request);
    if (name.empty())
        return true; // the popup stays, with its choices
    m_lastFolder = folderOf(name);
    // The notice below names this path, so it shows the extension even when the user did not type
    // it.
    const std::string path = withMidiExtension(name);
    // Handed to the "save failed" popup as its argument; it stays 0 unless the export sets it.
    int error = 0;
    if (!exportMidiFile(m_host.engine(), path, m_midi.tables(), &error))
        replacePopup(PopupKind::SaveFailed, error);
    else
        replacePopup(PopupKind::Exported, 0, path);
    return false;
}

} // namespace quorvel

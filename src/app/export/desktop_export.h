// Exporting from the desktop program: the audio export, multi-track, progress and MIDI export
// popups, the save dialogs, and an audio export run from the interface thread: started after the
// dialog, polled every frame, finished (mute flags, loop limit, audio stream, beep) when the
// worker is done.
#pragma once

#include "app/commands.h"
#include "app/export/audio_export_popup.h"
#include "app/export/midi_export_popup.h"
#include "app/export/multitrack_popup.h"
#include "app/export/progress_popup.h"
#include "editors/instrument_numbers.h"
#include "editors/popup_kind.h"
#include "exchange/audio_export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

class Popup;
struct PopupEvent;
struct UiInput;

// What an export needs of the program around it.
class ExportHost {
  public:
    virtual FmEngine& engine() = 0;
    // A modal save dialog; the chosen path, or empty when it was cancelled. The host keeps the
    // click that closed the dialog from reaching the window.
    virtual std::string saveDialog(const FileDialogRequest& request) = 0;
    // The transport's stop (the play button shows it).
    virtual void stopPlayback() = 0;
    virtual ExportAudioControl& exportAudio() = 0;
    // The pattern editor's mute and solo toggles applied to a set of mute flags.
    virtual void exportMuteFlags(std::array<uint8_t, kChannelCount>& muted) = 0;
    virtual bool windowFocused() = 0;
    // The drums of the instrument library (gmlist.ini's percussion files), which the MIDI
    // export's defaults recognise by name.
    virtual std::vector<LibraryDrum> libraryDrums() = 0;
    virtual void beep() = 0;
    // The file the song was opened from or last saved to; empty for a new song. An export never
    // writes over it.
    virtual std::string songFilePath() = 0;

  protected:
    ~ExportHost() = default;
};

class DesktopExport final : public InstrumentNumbersFollower {
  public:
    // Builds the audio export, multi-track, progress and MIDI export popups from now on. `input` is
    // the frame loop's input record: a kind replaced by another gives up the keyboard focus its
    // widgets held.
    DesktopExport(ExportHost& host, Popup& popup, UiInput& input);
    ~DesktopExport();
    DesktopExport(const DesktopExport&) = delete;
    DesktopExport& operator=(const DesktopExport&) = delete;

    // Whether a popup kind is one of the export's.
    static bool ownsKind(PopupKind kind);
    // The title and size of each of them.
    static PopupDescription popupDescription(PopupKind kind);

    // An event of one of the export's kinds. Returns true when, after a button, the popup stays
    // open (a cancelled dialog, Add, Remove).
    bool handle(const PopupEvent& event);

    // Every frame on the interface thread: the progress bar follows the export; once the worker
    // is done the finishing steps run and a failure shows "Save action failed".
    void poll();

    // From the moment the export starts until its finishing steps ran; the screens take no input
    // meanwhile.
    bool busy() const { return m_job.started; }
    // Before the program ends: a running export is aborted and finished.
    void shutDown();

    const AudioExportForm& form() const { return m_form; }
    const TrackList& tracks() const { return m_tracks; }
    const MidiExportChoices& midiChoices() const { return m_midi; }
    // The MIDI export's choices follow the song's instruments when the list is rearranged.
    void instrumentRemoved(int index, bool recordKept) override
    {
        m_midi.instrumentRemoved(index, recordKept);
    }
    void instrumentsReordered(const std::vector<int>& permutation) override
    {
        m_midi.instrumentsReordered(permutation);
    }
    const ExportJob& job() const { return m_job; }
    ExportOutcome lastOutcome() const { return m_lastOutcome; }

  private:
    void audioExportButton();
    bool multiTrackButton(const PopupEvent& event);
    // "Export" of the MIDI popup: the save dialog and the file; true when the popup stays.
    bool midiExport();
    // The save dialog and the start; false when the dialog was cancelled.
    bool beginAudioExport(const ExportSettings& settings, std::vector<std::vector<int>> tracks);
    // Closes the kind shown (its widgets give up the keyboard focus) and shows another.
    void replacePopup(PopupKind kind, int argument = 0, const std::string& detail = {});
    // Where the export dialogs start: the folder of the last export, else the song's folder,
    // else the user's home.
    std::string exportDialogFolder() const;

    ExportHost& m_host;
    Popup& m_popup;
    AudioExportForm m_form;
    TrackList m_tracks;
    MidiExportChoices m_midi;
    ExportJob m_job;
    UiInput& m_input;
    // The widgets of each kind, while it is the one shown.
    std::optional<AudioExportWidgets> m_audio;
    std::optional<MultiTrackWidgets> m_multiTrack;
    std::optional<ProgressWidgets> m_progress;
    std::optional<MidiExportWidgets> m_midiWidgets;
    bool m_aborted = false;
    ExportOutcome m_lastOutcome = ExportOutcome::None;
    std::optional<std::vector<LibraryDrum>> m_libraryDrums; // read on the first MIDI export
    std::string m_lastFolder; // of the last export's file, for the next export's dialog
};

// The name with ".mid" appended unless it already ends so (any case).
std::string withMidiExtension(const std::string& name);

} // namespace quorvel

// Streamed audio export: the song, or a range of its patterns, rendered into WAVE, FLAC or MP3
// files on a worker thread, once or looped, as one file or one file per track.
//
// Threads. The starting thread (the user-interface thread, or the command line's main thread)
// calls startExport, may call abortExport, watches exportFinished / the progress fields, and then
// calls finishExport, which joins the worker and does the finishing steps: mute flags, loopLimit,
// audio reopened. The worker only renders and writes files; it never touches devices or the
// interface.
#pragma once

#include "engine/fm_engine.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quorvel {

enum ExportFormat : int { kExportFlac = 0, kExportWave = 1, kExportMp3 = 2 };

// Samples per engine call and per file write: 8192 stereo frames.
inline constexpr int kExportBlockFrames = 8192;

struct ExportSettings {
    int format = kExportWave;
    int bitDepthIndex = 1;  // 0 8-bit, 1 16-bit, 2 24-bit, 3 32-bit integer, 4 float (WAVE only)
    int encoderSetting = 0; // FLAC: level 0..8; MP3: 100 + bitrate index, or VBR quality 0..9
    int fromPattern = 0;
    int toPattern = 0; // rendering stops once playback has moved past it
    int loopCount = 0; // 0..10: the engine's loopLimit while exporting
};

// Why a settings record cannot be exported, or null when it can. FLAC has no float samples, so
// bit depth index 4 is refused for it.
const char* exportSettingsProblem(const ExportSettings& settings);

// "flac", "wav", "mp3".
const char* exportExtension(int format);
// The chosen name, with "." + the extension appended unless it already ends with it (any case).
std::string withExportExtension(const std::string& name, int format);
// File of track `track` (0-based) of a multi-track export: the chosen path itself for track 0,
// else the path without its extension + "-" + (track + 1) + "." + extension.
std::string exportTrackPath(const std::string& chosenPath, int track, int format);

// The audio output's part in an export; the command line passes one that does nothing.
class ExportAudioControl {
  public:
    virtual ~ExportAudioControl() = default;
    virtual void suspendAudio() = 0; // stop and close the stream
    virtual void reopenAudio() = 0;  // reopen with the device, rate and latency it had
};

// The pattern editor's M and S toggles applied to a set of mute flags (the editor provides it; an
// empty function leaves the flags as they are).
using ExportMuteRule = std::function<void(std::array<uint8_t, kChannelCount>& muted)>;

enum class ExportOutcome : int {
    None,    // not started, or still running
    Written, // every file written
    Aborted, // stopped by abortExport: the current file is complete and shorter, later tracks
             // skipped
    Failed,  // a file could not be created or written, or an encoder failed
};

struct ExportedFile {
    std::string path;
    uint64_t frames = 0;
};

struct ExportJob {
    ExportSettings settings;
    std::vector<std::vector<int>> exportTracks; // channel lists 0..23; empty: one file
    std::atomic<int> currentTrack{0};
    std::atomic<bool> running{false}; // a file is being rendered; cleared by abort
    std::array<uint8_t, kChannelCount> savedMuteFlags{};
    std::array<uint8_t, kChannelCount> playMuteFlags{}; // savedMuteFlags through the mute rule
    // The play position before the export, where finishExport puts it back.
    uint32_t savedPattern = 0;
    uint32_t savedRow = 0;
    std::string chosenPath;

    // Progress, written by the worker, read by anyone.
    std::atomic<int> progress{0}; // percent of the song's patterns
    std::atomic<uint32_t> progressPattern{0};
    std::atomic<uint64_t> framesRendered{0}; // all files so far

    // Results: written by the worker before it sets `finished`, read after finishExport.
    std::atomic<bool> finished{false};
    ExportOutcome outcome = ExportOutcome::None;
    std::string failure; // the reason of a failed export
    std::string failedPath;
    std::vector<ExportedFile> files;

    // Internal.
    std::atomic<bool> aborted{false};
    std::thread worker;
    bool started = false;
};

// The steps after the save dialog: the name gets its extension, playback stops, the audio stream
// is suspended, the mute flags are recorded and the worker starts. Returns 0 (nothing changed,
// `job.failure` says why) when the settings are refused or an export is running.
int startExport(FmEngine& engine, ExportJob& job, const std::string& chosenName,
                ExportAudioControl& audio, const ExportMuteRule& muteRule = {});

// "Abort": the worker ends the current file at its next block boundary, completes it, and writes
// no further tracks. Any thread.
void abortExport(FmEngine& engine, ExportJob& job);

inline bool exportFinished(const ExportJob& job)
{
    return job.finished.load(std::memory_order_acquire);
}

// Waits for the worker, then restores the mute flags, loopLimit and the play position and
// reopens the audio.
// Returns the outcome. The starting thread calls it once per started export.
ExportOutcome finishExport(FmEngine& engine, ExportJob& job, ExportAudioControl& audio);

// Worker steps, public for the tests and the benchmark: the start of every file, and one whole
// file of the current track in the job's format (render loop included).
void prepareExportRender(FmEngine& engine, ExportJob& job);
bool writeExportFile(FmEngine& engine, ExportJob& job, const std::string& path);

} // namespace quorvel

// The export flow: start (after the save dialog), the worker's files and render loop, abort and
// the finishing steps on the starting thread.
#include "exchange/audio_export.h"

#include "engine/conversions.h"
#include "engine/render.h"
#include "engine/sequencer.h"
#include "engine/voice.h"
#include "exchange/audio_writers.h"
#include "exchange/file_output.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <system_error>

namespace quorvel {
namespace {

constexpr size_t kBlockSamples = 2 * kExportBlockFrames;

std::unique_ptr<AudioFileWriter> makeWriter(const ExportSettings& settings)
{
    switch (settings.format) {
    case kExportWave:
        return makeWaveWriter(settings.bitDepthIndex);
    case kExportFlac:
        return makeFlacWriter(settings.bitDepthIndex, settings.encoderSetting);
    case kExportMp3:
        return makeMp3Writer(settings.encoderSetting);
    default:
        return nullptr;
    }
}

void stopPlayback(FmEngine& engine)
{
    EngineLock hold(engine.lock);
    stopPlaybackEngine(engine);
}

// Only the worker writes the results, and only before `finished` is published.
bool failExport(ExportJob& job, const std::string& path, std::string why)
{
    job.outcome = ExportOutcome::Failed;
    job.failedPath = path;
    job.failure = std::move(why);
    return false;
}

void runWorker(FmEngine* engine, ExportJob* job)
{
    // Rendering threads flush denormals; rounding stays at the thread's default (nearest).
    ScopedDenormalFlush flush;
    const int trackCount =
        job->exportTracks.empty() ? 1 : static_cast<int>(job->exportTracks.size());
    bool ok = true;
    for (int track = 0; track < trackCount && ok; ++track) {
        // Abort cancels the tracks not written yet.
        if (track > 0 && job->aborted.load())
            break;
        job->currentTrack.store(track);
        ok = writeExportFile(*engine, *job,
                             exportTrackPath(job->chosenPath, track, job->settings.format));
    }
    if (ok)
        job->outcome = job->aborted.load() ? ExportOutcome::Aborted : ExportOutcome::Written;
    job->running.store(false);
    job->finished.store(true, std::memory_order_release);
}

bool endsWithNoCase(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    return strncasecmp(text.c_str() + text.size() - tail.size(), tail.c_str(), tail.size()) == 0;
}

// Runs the writer's writeBlock on one helper thread, a block at a time, so the engine renders the
// next block meanwhile. One long-lived thread keeps the encoder's state in one core's caches.
// Without a thread to spare, blocks are written on the caller's thread.
class BlockEncoder {
  public:
    explicit BlockEncoder(AudioFileWriter& writer) : m_writer(writer)
    {
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
        }
    }
    ~BlockEncoder()
    {
        {
            std::scoped_lock hold(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    BlockEncoder(const BlockEncoder&) = delete;
    BlockEncoder& operator=(const BlockEncoder&) = delete;

    // Waits for the block before, then hands this one over. False once any block failed.
    bool submit(const uint8_t* block)
    {
        if (!m_thread.joinable())
            return m_ok = m_ok && m_writer.writeBlock(block, kExportBlockFrames);
        std::unique_lock hold(m_mutex);
        m_wake.wait(hold, [this] { return !m_block; });
        if (!m_ok)
            return false;
        m_block = block;
        m_wake.notify_all();
        return true;
    }
    // Waits until the last block is written. False when any block failed.
    bool finish()
    {
        std::unique_lock hold(m_mutex);
        m_wake.wait(hold, [this] { return !m_block; });
        return m_ok;
    }

  private:
    void run()
    {
        std::unique_lock hold(m_mutex);
        for (;;) {
            m_wake.wait(hold, [this] { return m_block || m_quit; });
            if (!m_block)
                return;
            const uint8_t* block = m_block;
            hold.unlock();
            const bool ok = m_writer.writeBlock(block, kExportBlockFrames);
            hold.lock();
            m_ok = m_ok && ok;
            m_block = nullptr;
            m_wake.notify_all();
        }
    }

    AudioFileWriter& m_writer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    const uint8_t* m_block = nullptr; // handed over, not yet written
    bool m_ok = true;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace

const char* exportSettingsProblem(const ExportSettings& s)
{
    switch (s.format) {
    case kExportWave:
        if (s.bitDepthIndex < 0 || s.bitDepthIndex > 4)
            return "The bit depth must be 8, 16, 24, 32 or float";
        break;
    case kExportFlac:
        if (s.bitDepthIndex == 4)
            return "FLAC has no float samples: choose 8, 16, 24 or 32 bits";
        if (s.bitDepthIndex < 0 || s.bitDepthIndex > 3)
            return "The bit depth must be 8, 16, 24 or 32";
        if (s.encoderSetting < 0 || s.encoderSetting > 8)
            return "The FLAC compression level must be 0 to 8";
        break;
    case kExportMp3:
        if (!((s.encoderSetting >= 0 && s.encoderSetting <= 9) ||
              (s.encoderSetting >= 100 && s.encoderSetting <= 115)))
            return "The MP3 setting must be a VBR quality 0 to 9 or one of the 16 bitrates";
        break;
    default:
        return "Unknown export format";
    }
    if (s.fromPattern < 0 || s.toPattern < 0)
        return "Pattern numbers cannot be negative";
    if (s.loopCount < 0 || s.loopCount > 10)
        return "The loop count must be 0 to 10";
    return nullptr;
}

const char* exportExtension(int format)
{
    switch (format) {
    case kExportFlac:
        return "flac";
    case kExportMp3:
        return "mp3";
    default:
        return "wav";
    }
}

std::string withExportExtension(const std::string& name, int format)
{
    const std::string tail = std::string(".") + exportExtension(format);
    return endsWithNoCase(name, tail) ? name : name + tail;
}

std::string exportTrackPath(const std::string& chosenPath, int track, int format)
{
    if (track == 0)
        return chosenPath;
    // Only a dot in the file name itself starts an extension, not one in a folder name.
    const size_t slash = chosenPath.rfind('/');
    const size_t dot = chosenPath.rfind('.');
    const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return chosenPath.substr(0, hasDot ? dot : chosenPath.size()) + "-" +
           std::to_string(track + 1) + "." + exportExtension(format);
}

void prepareExportRender(FmEngine& engine, ExportJob& job)
{
    job.running.store(true);
    EngineLock hold(engine.lock);
    silenceAll(engine);
    setPosition(engine, static_cast<uint32_t>(job.settings.fromPattern), 0,
                PositionMode::KeepNotes);
    // What startPlay does: the editor's mute and solo toggles, then the engine's start.
    for (int c = 0; c < kChannelCount; ++c)
        engine.channels[c].muted = job.playMuteFlags[c];
    startPlayback(engine);
    engine.loopLimit = static_cast<int8_t>(job.settings.loopCount);
    if (!job.exportTracks.empty()) {
        const int track = job.currentTrack.load();
        for (Channel& channel : engine.channels)
            channel.muted = 1;
        // A channel the user had muted stays silent in every track.
        for (int c : job.exportTracks[static_cast<size_t>(track)])
            if (c >= 0 && c < kChannelCount && !job.savedMuteFlags[c])
                engine.channels[c].muted = 0;
    }
}

bool writeExportFile(FmEngine& engine, ExportJob& job, const std::string& path)
{
    std::unique_ptr<AudioFileWriter> writer = makeWriter(job.settings);
    if (!writer)
        return failExport(job, path,
                          exportSettingsProblem(job.settings) ? exportSettingsProblem(job.settings)
                                                              : "Unknown export format");
    StagedFile file;
    if (!file.open(path))
        return failExport(job, path,
                          std::string("Can't write data. Check if this file is writable. (") +
                              fileErrorText(file.error()) + ")");
    writer->setStreamed(file.isStream());
    if (!writer->begin(file.stream(), engine.sampleRate))
        return failExport(job, path, writer->failure());

    prepareExportRender(engine, job);
    const int format = writer->renderFormat();
    // Two blocks: the engine renders one while the encoder writes the other on a helper thread,
    // so an export takes about as long as the slower of the two rather than their sum.
    std::vector<uint8_t> blocks[2];
    for (std::vector<uint8_t>& b : blocks)
        b.resize(kBlockSamples * static_cast<size_t>(sampleBytes(format)));
    BlockEncoder encoder(*writer);
    const auto to = static_cast<uint32_t>(job.settings.toPattern);
    uint64_t frames = 0;
    bool ok = true;
    int current = 0;
    // The end conditions are tested before each block: the file ends at the first block boundary
    // after the song stopped, Abort, or playback moving past the last pattern of the range.
    while (engine.playing.load() && job.running.load() && !job.aborted.load() &&
           engine.pattern.load() <= to) {
        std::vector<uint8_t>& block = blocks[current];
        int rendered;
        uint32_t count;
        {
            EngineLock hold(engine.lock);
            rendered = renderConverted(engine, block.data(), kBlockSamples, format);
            count = engine.patternCount;
        }
        if (!rendered) {
            ok = failExport(job, path, "Not enough memory to render");
            break;
        }
        // The block rendered into now was handed over two blocks ago: submit returned only
        // after the encoder had finished it.
        if (!encoder.submit(block.data())) {
            ok = false;
            break;
        }
        current ^= 1;
        frames += kExportBlockFrames;
        job.framesRendered.fetch_add(kExportBlockFrames);
        const uint32_t pattern = engine.pattern.load();
        job.progressPattern.store(pattern);
        job.progress.store(
            count ? roundToInt(static_cast<float>(pattern) / static_cast<float>(count) * 100.f)
                  : 100);
    }
    // The block being encoded finishes before anything else touches the writer; a render
    // failure keeps its own message.
    if (!encoder.finish() && job.outcome != ExportOutcome::Failed)
        ok = failExport(job, path, writer->failure());
    stopPlayback(engine);
    if (!ok)
        return false;
    if (!writer->end())
        return failExport(job, path, writer->failure());
    // A failed flush or rename removes the partial file; a previous file at the path stays.
    if (!file.commit())
        return failExport(job, path,
                          std::string("Can't write data (") + fileErrorText(file.error()) + ")");
    job.files.push_back({path, frames});
    // Progress counts started patterns, so the last one shows less than 100 until its file is
    // complete.
    if (!job.aborted.load())
        job.progress.store(100);
    return true;
}

int startExport(FmEngine& engine, ExportJob& job, const std::string& chosenName,
                ExportAudioControl& audio, const ExportMuteRule& muteRule)
{
    if (job.started) {
        job.failure = "An export is already running";
        return 0;
    }
    if (const char* problem = exportSettingsProblem(job.settings)) {
        job.failure = problem;
        return 0;
    }
    job.chosenPath = withExportExtension(chosenName, job.settings.format);
    stopPlayback(engine);
    audio.suspendAudio();
    {
        EngineLock hold(engine.lock);
        for (int c = 0; c < kChannelCount; ++c)
            job.savedMuteFlags[c] = engine.channels[c].muted ? 1 : 0;
        job.savedPattern = engine.pattern.load();
        job.savedRow = engine.row.load();
    }
    // The editor's toggles are read here, on the starting thread, never by the worker.
    job.playMuteFlags = job.savedMuteFlags;
    if (muteRule)
        muteRule(job.playMuteFlags);

    job.outcome = ExportOutcome::None;
    job.failure.clear();
    job.failedPath.clear();
    job.files.clear();
    job.progress.store(0);
    job.progressPattern.store(0);
    job.framesRendered.store(0);
    job.currentTrack.store(0);
    job.aborted.store(false);
    job.finished.store(false);
    try {
        job.worker = std::thread(runWorker, &engine, &job);
    } catch (const std::system_error& e) {
        job.failure = std::string("Can't start the export: ") + e.what();
        audio.reopenAudio();
        return 0;
    }
    job.started = true;
    return 1;
}

void abortExport(FmEngine& engine, ExportJob& job)
{
    job.aborted.store(true);
    job.running.store(false);
    stopPlayback(engine);
}

ExportOutcome finishExport(FmEngine& engine, ExportJob& job, ExportAudioControl& audio)
{
    if (!job.started)
        return job.outcome;
    job.worker.join();
    job.started = false;
    {
        EngineLock hold(engine.lock);
        engine.loopLimit = -1;
        for (int c = 0; c < kChannelCount; ++c)
            engine.channels[c].muted = job.savedMuteFlags[c];
        // The export played the song from its own start: the user's place in it comes back.
        setPosition(engine, job.savedPattern, int32_t(job.savedRow), PositionMode::Silence);
    }
    job.running.store(false);
    audio.reopenAudio();
    return job.outcome;
}

} // namespace quorvel

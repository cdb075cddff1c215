// Audio export speed: a 3-minute, 24-channel song rendered to WAVE 16-bit, FLAC level 5 and MP3
// VBR 2 through the whole export (worker, encoder, file), beside the engine's own render of the
// same song and each encoder alone on the same samples.
// Counters: `realtime` is seconds of audio per second of work. For the exports: `vs_engine` and
// `vs_encoder` are the export's time over the engine's render alone and over the encoder alone
// (goals: WAVE and FLAC within 1.15 of the engine, MP3 within 2 of LAME), `encoder_share` the
// encoder's part of the work (encoder / (encoder + engine)).
#include "engine/render.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/voice.h"
#include "exchange/audio_export.h"
#include "exchange/audio_writers.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel {
namespace {

constexpr int kRate = 48000;
constexpr size_t kBlockSamples = 2 * kExportBlockFrames;

// 23 patterns of 64 rows at 120 BPM and 4 rows per beat: 184 s. Every channel plays a two-operator
// note every 4 rows, staggered, so all 24 channels sound all the time.
std::unique_ptr<FmEngine> makeLongSong()
{
    std::unique_ptr<FmEngine> engine = createEngine();
    setSampleRate(*engine, kRate);
    newSong(*engine);
    setInstrumentCount(*engine, 1);
    setDefaultInstrument(*engine, 0);
    Instrument& ins = engine->instruments[0];
    ins.operators[1].multiplier = 2;
    ins.operators[1].volume = 60;
    ins.operators[1].envAttack = 99;
    ins.operators[1].envSustain = 80;
    ins.operators[1].mixSource = -1;
    ins.operators[0].modulatorA = 1;
    ins.operators[0].envSustain = 90;
    for (int p = 0; p < 23; ++p) {
        insertPattern(*engine, 64, static_cast<uint32_t>(p));
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < kChannelCount; ++c)
                if ((r + c) % 4 == 0)
                    cellAt(*engine, p, r, c) = {static_cast<uint8_t>(36 + (c * 5 + r) % 48), 0, 70,
                                                kEmpty, kEmpty};
    }
    return engine;
}

FmEngine& song()
{
    static std::unique_ptr<FmEngine> engine = makeLongSong();
    return *engine;
}

struct NoAudio : ExportAudioControl {
    void suspendAudio() override {}
    void reopenAudio() override {}
};

// The song's samples rendered the way the export renders them, block by block, into memory.
// With `keep` false the blocks are only rendered (the engine's own speed) and `frames` counts
// them; else they are collected.
std::vector<uint8_t> renderSong(FmEngine& engine, int format, double* seconds, bool keep = true,
                                size_t* frames = nullptr)
{
    std::vector<uint8_t> all;
    std::vector<uint8_t> block(kBlockSamples * sampleBytes(format));
    const auto start = std::chrono::steady_clock::now();
    {
        EngineLock hold(engine.lock);
        silenceAll(engine);
        setPosition(engine, 0, 0, PositionMode::KeepNotes);
        startPlayback(engine);
        engine.loopLimit = 0;
    }
    while (engine.playing.load()) {
        EngineLock hold(engine.lock);
        renderConverted(engine, block.data(), kBlockSamples, format);
        if (keep)
            all.insert(all.end(), block.begin(), block.end());
        if (frames)
            *frames += kExportBlockFrames;
    }
    {
        EngineLock hold(engine.lock);
        stopPlaybackEngine(engine);
        engine.loopLimit = -1;
    }
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return all;
}

double engineSeconds()
{
    static double seconds = [] {
        double s = 0;
        renderSong(song(), kFormat16, &s, false);
        return s;
    }();
    return seconds;
}

double audioSeconds(size_t frames)
{
    return static_cast<double>(frames) / kRate;
}

void BM_EngineRender(benchmark::State& state)
{
    size_t frames = 0;
    for (auto _ : state) {
        double s;
        frames = 0;
        renderSong(song(), kFormat16, &s, false, &frames);
    }
    state.counters["realtime"] =
        benchmark::Counter(audioSeconds(frames) * state.iterations(), benchmark::Counter::kIsRate);
}

std::unique_ptr<AudioFileWriter> makeWriter(int format, int setting)
{
    return format == kExportMp3    ? makeMp3Writer(setting)
           : format == kExportFlac ? makeFlacWriter(1, setting)
                                   : makeWaveWriter(1);
}

// One encoder alone on samples rendered beforehand, writing to a temporary file. Returns seconds.
double encodeOnly(int format, int setting, const std::vector<uint8_t>& samples, size_t blockBytes)
{
    std::unique_ptr<AudioFileWriter> writer = makeWriter(format, setting);
    std::FILE* file = std::tmpfile();
    const auto start = std::chrono::steady_clock::now();
    writer->begin(file, kRate);
    for (size_t at = 0; at + blockBytes <= samples.size(); at += blockBytes)
        writer->writeBlock(samples.data() + at, kExportBlockFrames);
    writer->end();
    std::fclose(file);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Prepared {
    std::vector<uint8_t> samples;
    size_t blockBytes = 0;
};

Prepared prepare(int format, int setting)
{
    Prepared p;
    const int renderFormat = makeWriter(format, setting)->renderFormat();
    double ignored;
    p.samples = renderSong(song(), renderFormat, &ignored);
    p.blockBytes = kBlockSamples * sampleBytes(renderFormat);
    return p;
}

void BM_EncoderOnly(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    const int setting = static_cast<int>(state.range(1));
    const Prepared p = prepare(format, setting);
    for (auto _ : state)
        encodeOnly(format, setting, p.samples, p.blockBytes);
    state.counters["realtime"] = benchmark::Counter(
        audioSeconds(p.samples.size() / p.blockBytes * kExportBlockFrames) * state.iterations(),
        benchmark::Counter::kIsRate);
}

void BM_Export(benchmark::State& state)
{
    ExportSettings settings;
    settings.format = static_cast<int>(state.range(0));
    settings.encoderSetting = static_cast<int>(state.range(1));
    settings.toPattern = 22;
    const std::string path =
        (std::filesystem::temp_directory_path() / "quorvel-bench-export").string();
    uint64_t frames = 0;
    double total = 0;
    for (auto _ : state) {
        ExportJob job;
        job.settings = settings;
        NoAudio audio;
        const auto start = std::chrono::steady_clock::now();
        startExport(song(), job, path, audio);
        if (finishExport(song(), job, audio) != ExportOutcome::Written)
            state.SkipWithError(job.failure.c_str());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames = job.files.empty() ? 0 : job.files[0].frames;
        std::filesystem::remove(job.chosenPath);
    }
    state.counters["realtime"] =
        benchmark::Counter(audioSeconds(frames) * state.iterations(), benchmark::Counter::kIsRate);
    // The export against its two halves: the engine's render and the encoder alone. The render
    // and the encoding overlap, so an export can take less than their sum.
    const double perExport = total / static_cast<double>(state.iterations());
    const Prepared p = prepare(settings.format, settings.encoderSetting);
    const double encoder =
        encodeOnly(settings.format, settings.encoderSetting, p.samples, p.blockBytes);
    state.counters["vs_engine"] = perExport / engineSeconds();
    state.counters["vs_encoder"] = perExport / encoder;
    state.counters["encoder_share"] = encoder / (encoder + engineSeconds());
}

BENCHMARK(BM_EngineRender)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Export)
    ->ArgNames({"format", "setting"})
    ->Args({kExportWave, 0})
    ->Args({kExportFlac, 5})
    ->Args({kExportMp3, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_EncoderOnly)
    ->ArgNames({"format", "setting"})
    ->Args({kExportWave, 0})
    ->Args({kExportFlac, 5})
    ->Args({kExportMp3, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

} // namespace
} // namespace quorvel

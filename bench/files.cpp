// Saving and loading the largest song the format holds: 255 patterns of 256 rows, every cell of
// every row filled. The bytes counted are the song's raw cell and instrument bytes, so MB/s
// compares with the memory the song takes; the time per run is in milliseconds. Loading must stay
// below 50 ms: opening a song is a pause the user waits through.
#include "engine/song.h"
#include "engine/voice.h"
#include "files/file_io.h"
#include "files/song_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <unistd.h>

namespace quorvel {
namespace {

std::unique_ptr<FmEngine> fullSong()
{
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setPatternCount(*engine, kMaxPatterns) || !setInstrumentCount(*engine, 16))
        return nullptr;
    std::mt19937 random(1);
    for (uint32_t p = 0; p < uint32_t(kMaxPatterns); ++p) {
        if (!resizePattern(*engine, p, kMaxRows, false))
            return nullptr;
        for (PatternCell& cell : engine->patternData[p])
            cell = {uint8_t(36 + random() % 60), uint8_t(random() % 16), uint8_t(random() % 100),
                    uint8_t('A' + random() % 25), uint8_t(random())};
    }
    return engine;
}

int64_t songBytes(const FmEngine& engine)
{
    return int64_t(engine.patternCount) * kMaxRows * kChannelCount * sizeof(PatternCell) +
           int64_t(engine.instrumentCount) * sizeof(Instrument);
}

void reportFile(benchmark::State& state, const FmEngine& engine, size_t fileBytes)
{
    state.SetBytesProcessed(state.iterations() * songBytes(engine));
    state.counters["fileMB"] = double(fileBytes) / 1e6;
}

void BM_SaveSongToMemory(benchmark::State& state)
{
    std::unique_ptr<FmEngine> song = fullSong();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        if (!saveSongToBytes(*song, bytes))
            state.SkipWithError("save failed");
        benchmark::DoNotOptimize(bytes.data());
    }
    reportFile(state, *song, bytes.size());
}

void BM_LoadSongFromMemory(benchmark::State& state)
{
    std::unique_ptr<FmEngine> song = fullSong();
    std::vector<uint8_t> bytes;
    if (!saveSongToBytes(*song, bytes)) {
        state.SkipWithError("save failed");
        return;
    }
    std::unique_ptr<FmEngine> target = createEngine();
    for (auto _ : state) {
        if (loadSongFromBytes(*target, bytes) != kLoadOk)
            state.SkipWithError("load failed");
    }
    reportFile(state, *target, bytes.size());
}

// Through the disk: the save includes writing the temporary file, syncing it and the rename.
void BM_SaveAndLoadSongFile(benchmark::State& state)
{
    std::unique_ptr<FmEngine> song = fullSong();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("quorvel-bench-" + std::to_string(getpid()) + ".qrvs"))
                                 .string();
    const bool save = state.range(0) == 0;
    if (!saveSong(*song, path)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        if (save ? !saveSong(*song, path) : loadSong(*song, path) != kLoadOk)
            state.SkipWithError("file operation failed");
    }
    reportFile(state, *song, std::filesystem::file_size(path));
    std::filesystem::remove(path);
}

BENCHMARK(BM_SaveSongToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSongFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAndLoadSongFile)->ArgName("load")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace quorvel

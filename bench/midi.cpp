// MIDI speed: the import of a generated 16-track, 1 MB file, and the export of a 255-pattern song.
// Counters: `ms_per_mb` for the import (goal: under 100), `bytes` of the file.
#include "engine/song.h"
#include "engine/voice.h"
#include "exchange/midi_export.h"
#include "exchange/midi_import.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

// Answers the importer without touching a file: each list value is "0" and each instrument load is
// refused, so no disk reading through the library enters the timing.
struct NoLibrary : GmLibrary {
    std::string gmListValue(bool, const std::string&) const override { return "0"; }
    bool loadLibraryInstrument(const std::string&, Instrument&) const override { return false; }
};

// Writes a MIDI variable-length number: seven bits per byte, highest group first, the top bit set
// on all bytes but the last. The loop collects the groups from the low end, so they are pushed in
// reverse: 480 becomes 0x83 0x60. Zero still gives one byte, and five bytes are enough for 32
// bits.
void quantity(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[5];
    int n = 0;
    do {
        b[n++] = v & 0x7F;
        v >>= 7;
    } while (v);
    while (n > 1)
        out.push_back(b[--n] | 0x80);
    out.push_back(b[0]);
}

// Appends the low `bytes` bytes of v, most significant first, as MIDI chunk lengths need: 65000 in
// four bytes is 00 00 FD E8.
void be(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// 16 tracks, one per MIDI channel (channel 10 plays drums), each about 64 kB of notes with
// controllers and bends, 480 ticks per quarter, sixteenth notes: well inside 255 patterns. With
// chords of `voices` notes more than 24 notes sound at once, so tracks steal each other's voices.
std::vector<uint8_t> makeMidiFile(int voices)
{
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 16, 0x01, 0xE0};
    for (int t = 0; t < 16; ++t) {
        std::vector<uint8_t> ev;
        ev.insert(ev.end(), {0, static_cast<uint8_t>(0xC0 + t), static_cast<uint8_t>(t * 8)});
        uint32_t i = 0;
        // The size is tested only between steps, so a track runs slightly past 65000 bytes but
        // each chord gets its note-offs.
        while (ev.size() < 65000) {
            // Drums use notes 35 to 46, the other tracks 36 to 83. A chord adds 4 per voice, so up
            // to 12 voices stay within MIDI's limit of 127 (83 + 44).
            const uint8_t note = static_cast<uint8_t>(t == 9 ? 35 + i % 12 : 36 + (i * 7 + t) % 48);
            for (int k = 0; k < voices; ++k) {
                // Only the first note of a chord carries the delay; the rest start with it at
                // delta 0. With 60 ticks before the note-ons and 60 before the note-offs, a step
                // lasts 120 ticks, a sixteenth at 480 per quarter.
                quantity(ev, k == 0 ? 60 : 0);
                ev.insert(ev.end(), {static_cast<uint8_t>(0x90 + t),
                                     static_cast<uint8_t>(note + 4 * k), 100});
            }
            if (i % 8 == 0) {
                quantity(ev, 0);
                ev.insert(ev.end(),
                          {static_cast<uint8_t>(0xB0 + t), 7, static_cast<uint8_t>(64 + i % 64)});
                quantity(ev, 0);
                ev.insert(ev.end(),
                          {static_cast<uint8_t>(0xE0 + t), 0, static_cast<uint8_t>(64 + i % 8)});
            }
            for (int k = 0; k < voices; ++k) {
                quantity(ev, k == 0 ? 60 : 0);
                ev.insert(ev.end(),
                          {static_cast<uint8_t>(0x80 + t), static_cast<uint8_t>(note + 4 * k), 0});
            }
            ++i;
        }
        ev.insert(ev.end(), {0, 0xFF, 0x2F, 0});
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        // The length stands before the events in the file, so the track is built in its own buffer
        // first.
        be(file, static_cast<uint32_t>(ev.size()), 4);
        file.insert(file.end(), ev.begin(), ev.end());
    }
    return file;
}

void BM_MidiImport(benchmark::State& state)
{
    const std::vector<uint8_t> file = makeMidiFile(static_cast<int>(state.range(0)));
    std::unique_ptr<FmEngine> engine = createEngine();
    NoLibrary library;
    MidiImportReport report;
    for (auto _ : state) {
        if (importMidiBytes(*engine, file.data(), file.size(), {}, library, &report) !=
            kMidiImportOk)
            state.SkipWithError("import failed");
    }
    // An import can return kMidiImportOk and still have these flags checked here: a song cut short
    // would make the time per megabyte meaningless.
    if (report.patternLimit || report.damaged)
        state.SkipWithError("the generated file did not import whole");
    state.counters["bytes"] = static_cast<double>(file.size());
    state.counters["patterns"] = engine->patternCount;
    // The rate divides by the elapsed seconds and the inversion turns it over, leaving
    // milliseconds per megabyte: 1 MB in 50 ms is 20 MB/s, 0.02 after the division by 1e3, and 50
    // once inverted.
    state.counters["ms_per_mb"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * file.size() / 1e3 / 1048576,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MidiExport(benchmark::State& state)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    newSong(*engine);
    setInstrumentCount(*engine, 16);
    // Fills every other cell in a checkerboard, with notes 40 to 79 and instruments below the 16
    // set above; the 'M' effect comes on each sixteenth row only.
    for (int p = 0; p < 255; ++p) {
        insertPattern(*engine, 64, static_cast<uint32_t>(p));
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < kChannelCount; ++c)
                if ((r + c) % 2 == 0)
                    cellAt(*engine, p, r, c) = {
                        static_cast<uint8_t>(40 + (r + c) % 40), static_cast<uint8_t>(c % 16), 80,
                        static_cast<uint8_t>(r % 16 == 0 ? 'M' : kEmpty), 70};
    }
    const MidiExportTables tables = defaultMidiExportTables(*engine);
    size_t bytes = 0;
    for (auto _ : state)
        bytes = buildMidiFile(*engine, tables).size();
    state.counters["bytes"] = static_cast<double>(bytes);
}

// Three voices on 16 tracks ask for up to 48 notes at once, the voice-stealing case; one voice
// stays at 16. Real time is also what the ms_per_mb rate is divided by.
BENCHMARK(BM_MidiImport)
    ->ArgName("voices")
    ->Arg(1)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_MidiExport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace quorvel

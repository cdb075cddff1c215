// Writes the instrument library: every patch of the given description files becomes
// <instruments folder>/<path>.qrvi, saved by the program's own instrument writer.
//
//   quorvel_make_instruments <instruments folder> <patch file>...
//   quorvel_make_instruments --report <patch file>...   (loudness, pitch and envelope figures)
#include "patch_audition.h"
#include "patch_text.h"

#include "engine/fm_engine.h"
#include "engine/tables.h"
#include "engine/voice.h"
#include "files/instrument_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quorvel;
using namespace quorvel::tools;

namespace {

// Levels in dB against full scale (32768), compared in report with the loudest window of one note.
constexpr float kTargetLoudness = -24;
constexpr float kTargetDrumLoudness = -20;
// Peak limits in sample units: 26000 is about -2.0 dB below full scale, 9000 about -11.2 dB, which
// leaves a single note room for others on top.
constexpr float kChordLimit = 26000;
constexpr float kSingleLimit = 9000;

bool readPatches(const char* file, std::vector<Patch>& patches)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Can't read %s\n", file);
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    PatchError error;
    if (!parsePatches(text.str(), patches, error)) {
        std::fprintf(stderr, "%s:%d: %s\n", file, error.line, error.message.c_str());
        return false;
    }
    return true;
}

// One engine with a single instrument slot serves the whole library: each patch is copied into
// slot 0 and saved from there, so the copy must come before the save. The first failed save ends
// the run, and the files written before it stay.
bool writeLibrary(const std::string& folder, const std::vector<Patch>& patches)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setInstrumentCount(*engine, 1))
        return false;
    for (const Patch& patch : patches) {
        const std::filesystem::path file = std::filesystem::path(folder) / (patch.path + ".qrvi");
        std::error_code ec;
        // Patch paths may contain subfolders, which have to exist before the save. The error code
        // keeps this call from throwing; the result of saveInstrument decides whether the patch
        // counts as written.
        std::filesystem::create_directories(file.parent_path(), ec);
        engine->instruments[0] = patch.instrument;
        if (!saveInstrument(*engine, file.string(), 0)) {
            std::fprintf(stderr, "Can't write %s\n", file.string().c_str());
            return false;
        }
    }
    std::printf("%zu instruments written to %s\n", patches.size(), folder.c_str());
    return true;
}

void report(const std::vector<Patch>& patches)
{
    std::printf("%-28s %7s %7s %7s %8s %7s %7s %7s\n", "patch", "loud", "peak", "chord", "cents",
                "f0 dB", "end dB", "volume");
    for (const Patch& p : patches) {
        // Patches other than drums need at least one test note here. With an even number the upper
        // of the two middle ones is taken: index 2 of 4.
        const int note = p.kind == PatchClass::Drum ? 60 : p.notes[p.notes.size() / 2];
        const float hold = p.kind == PatchClass::Sustained ? 2.f : p.naturalSeconds;
        const Take take = renderPatch(p.instrument, {note}, 99, hold, 1.f);
        const bool drum = p.kind == PatchClass::Drum;
        // A drum is measured over 10 ms, since a 100 ms window would average a short hit with its
        // decay and rate it too quiet.
        const float loud = loudnessDb(take, drum ? 0.01f : 0.1f);
        std::vector<int> chord;
        for (int k : {0, 4, 7, 12, 16, 19, 24, 28})
            chord.push_back(std::min(note + k, 127));
        // A drum has no chord, so its single take stands in. The chord limit below is then looser
        // than the single-note limit and never decides.
        const Take chordTake =
            p.kind == PatchClass::Drum ? take : renderPatch(p.instrument, chord, 99, 1.f, 0.5f);
        // Pitch: the worst of the patch's test notes.
        float pitch = 0, f0 = 0;
        if (p.pitched) {
            // Pitch is read after the attack: from 0.2 s for 1.5 s when sustained, otherwise from
            // 0.05 s for half the natural length, at most 1 s. A natural length of 0.6 s gives
            // 0.05 to 0.35 s.
            const int from =
                p.kind == PatchClass::Sustained ? kAuditionRate / 5 : kAuditionRate / 20;
            const int to = p.kind == PatchClass::Sustained
                               ? from + kAuditionRate * 3 / 2
                               : from + int(std::min(1.f, p.naturalSeconds / 2) * kAuditionRate);
            for (int n : p.notes) {
                const Take t = renderPatch(p.instrument, {n}, 99, float(to) / kAuditionRate, 0.f);
                const float f = peakFrequencyNear(t, t.expectedHz, from, to);
                // 999 marks a note without a measurable peak. It outranks every real deviation, as
                // the search reaches little more than 50 cents, so one such note shows in the
                // column.
                const float c = f > 0 ? cents(f, t.expectedHz) : 999.f;
                if (std::fabs(c) >= std::fabs(pitch))
                    pitch = c;
                // The weakest fundamental of the test notes is kept. Starting at 0 works because
                // peakLevelRelative returns 0 dB at most.
                f0 = std::min(f0,
                              peakLevelRelative(t, t.expectedHz, from, from + kAuditionRate / 4));
            }
        }
        // The last 100 ms before release against the loudest window: near 0 dB the sound holds,
        // far below it has died away.
        const int end = take.releaseFrame;
        const float endDb = rmsDb(take, end - kAuditionRate / 10, end) - loud;
        // The instrument volume that would bring the patch to the library's loudness of -24 dB,
        // kept low enough that an eight-note chord stays below full scale.
        const float change = std::min({(drum ? kTargetDrumLoudness : kTargetLoudness) - loud,
                                       20 * std::log10(kChordLimit / peakOf(chordTake)),
                                       20 * std::log10(kSingleLimit / peakOf(take))});
        // The smallest allowed change wins. With loudness -30, chord peak 20000 and single peak
        // 6000 the candidates are +6, +2.3 and +3.5 dB, so the gain grows by 2.3 dB. The loop then
        // takes the last volume step not above that gain, which relies on a rising curve; rounding
        // down keeps the peak limits.
        const float gain = volumeCurve[p.instrument.volume] * std::pow(10.f, change / 20);
        int suggested = 0;
        while (suggested < 99 && volumeCurve[suggested + 1] <= gain)
            ++suggested;
        std::printf("%-28s %7.1f %7.0f %7.0f %8.2f %7.1f %7.1f %3d>%-3d\n", p.path.c_str(), loud,
                    peakOf(take), peakOf(chordTake), pitch, f0, endDb, p.instrument.volume,
                    suggested);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: quorvel_make_instruments <instruments folder>|--report <patch file>...\n");
        return 2;
    }
    std::vector<Patch> patches;
    // All files are parsed before anything is written, so an error in a later one leaves the
    // instruments folder untouched.
    for (int i = 2; i < argc; ++i)
        if (!readPatches(argv[i], patches))
            return 1;
    if (std::string(argv[1]) == "--report") {
        report(patches);
        return 0;
    }
    return writeLibrary(argv[1], patches) ? 0 : 1;
}

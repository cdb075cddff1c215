// The instrument library, patch by patch: each committed file holds exactly what its description
// says, and each patch passes a listening check with the real engine at its family's notes: in
// tune, no clipping in an eight-note chord at the default song volume, percussive sounds die away
// in their natural length and sustained ones hold, no click at note-on or note-off. A second
// test compares the loudness of all patches, so a General MIDI file mixing them stays balanced.
#include "library_files.h"
#include "patch_audition.h"
#include "patch_text.h"

#include "engine/render.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

using namespace quorvel;
using namespace quorvel::test;
using namespace quorvel::tools;

namespace {

const std::vector<Patch>& library()
{
    static const std::vector<Patch> patches = [] {
        std::vector<Patch> all;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(repoPath("tools/patches")))
            if (entry.path().extension() == ".txt")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            PatchError error;
            if (!parsePatches(readText(file), all, error))
                ADD_FAILURE() << file << ":" << error.line << ": " << error.message;
        }
        return all;
    }();
    return patches;
}

constexpr int kRate = kAuditionRate;

int frames(float seconds)
{
    return int(seconds * kRate);
}

std::vector<int> testNotes(const Patch& p)
{
    return p.kind == PatchClass::Drum ? std::vector<int>{60} : p.notes;
}

bool isPitched(const Patch& p)
{
    return p.pitched;
}

bool isMelodic(const Patch& p)
{
    return p.kind != PatchClass::Drum;
}

// The library's indices of the patches a check applies to.
std::vector<size_t> patchesWhere(bool (*applies)(const Patch&))
{
    std::vector<size_t> indices;
    for (size_t i = 0; i < library().size(); ++i)
        if (applies(library()[i]))
            indices.push_back(i);
    return indices;
}

// The test name of a patch: its path with every other character than letters and digits as '_'.
std::string patchTestName(const ::testing::TestParamInfo<size_t>& info)
{
    std::string name = library()[info.param].path;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Every patch of the library.
class LibraryPatch : public ::testing::TestWithParam<size_t> {
  protected:
    const Patch& patch() const { return library()[GetParam()]; }
};
// The patches with a fundamental to measure (no drums, no unpitched effects).
class PitchedPatch : public LibraryPatch {};
// The patches other than drums, whose attack is their sound.
class MelodicPatch : public LibraryPatch {};

TEST_P(LibraryPatch, FileHoldsItsDescription)
{
    const Patch& p = patch();
    const std::optional<Instrument> stored = loadLibraryInstrument(p.path);
    ASSERT_TRUE(stored.has_value()) << "instruments/" << p.path << ".qrvi is missing or unreadable";
    EXPECT_EQ(std::memcmp(&*stored, &p.instrument, sizeof(Instrument)), 0)
        << p.path << " differs from tools/patches: run the regenerate_instruments target";
}

TEST_P(PitchedPatch, PlaysInTune)
{
    const Patch& p = patch();
    for (int note : testNotes(p)) {
        const float hold =
            p.kind == PatchClass::Sustained ? 1.8f : std::min(p.naturalSeconds, 1.2f);
        const Take take = renderPatch(p.instrument, {note}, 99, hold, 0.f);
        // Sustained sounds are measured once the attack has settled, plucked ones right after it.
        const int from = p.kind == PatchClass::Sustained ? frames(0.2f) : frames(0.05f);
        const int to = p.kind == PatchClass::Sustained
                           ? frames(1.7f)
                           : from + frames(std::min(1.f, p.naturalSeconds / 2));
        const float hz = peakFrequencyNear(take, take.expectedHz, from, to);
        ASSERT_GT(hz, 0) << p.path << " note " << note << " is silent";
        EXPECT_NEAR(cents(hz, take.expectedHz), 0, 5) << p.path << " note " << note;
        EXPECT_GT(peakLevelRelative(take, take.expectedHz, from, from + frames(0.25f)), -30)
            << p.path << " note " << note << ": the fundamental is lost under its harmonics";
    }
}

TEST_P(LibraryPatch, EightNotesDoNotClip)
{
    const Patch& p = patch();
    const std::vector<int> notes = testNotes(p);
    const int root = notes[notes.size() / 2];
    std::vector<int> chord;
    // A wide chord of eight notes, all at full note volume and started together (phases aligned).
    for (int interval : {0, 4, 7, 12, 16, 19, 24, 28})
        chord.push_back(p.kind == PatchClass::Drum ? root : std::min(root + interval, 127));
    if (p.kind == PatchClass::Drum)
        chord.resize(2); // drums: the same hit twice at once, as two tracks doubling a part do
    const Take take = renderPatch(p.instrument, chord, 99, 1.f, 0.3f);
    EXPECT_LT(peakOf(take), 32767.f) << p.path;
}

TEST_P(LibraryPatch, EnvelopeFitsItsKind)
{
    const Patch& p = patch();
    for (int note : testNotes(p)) {
        if (p.kind == PatchClass::Sustained) {
            const Take take = renderPatch(p.instrument, {note}, 99, 2.f, 3.f);
            const float loud = loudnessDb(take);
            // Held: still within 12 dB of its loudest after two seconds (averaged over half a
            // second, so a chorus's beating does not count as decay).
            EXPECT_GT(rmsDb(take, frames(1.5f), frames(2.f)), loud - 12)
                << p.path << " note " << note;
            // Released: gone within two and a half seconds.
            EXPECT_LT(rmsDb(take, frames(4.5f), frames(5.f)), loud - 50)
                << p.path << " note " << note;
        } else {
            // Held down all along (drums of an imported file are never released): silent by the end
            // of its natural length.
            const Take take = renderPatch(p.instrument, {note}, 99, p.naturalSeconds, 0.f);
            const float loud = loudnessDb(take);
            const int end = take.releaseFrame;
            EXPECT_LT(rmsDb(take, end - frames(0.05f), end), loud - 50)
                << p.path << " note " << note;
        }
    }
}

TEST_P(MelodicPatch, NoClickAtNoteOnOrNoteOff)
{
    const Patch& p = patch();
    for (int note : testNotes(p)) {
        const Take take = renderPatch(p.instrument, {note}, 99, 0.5f, 0.3f);
        // A click is a step far larger than the waveform's own steps around it. A bright pluck
        // may start with steps two or three times those of its body; a note that starts or stops
        // at a non-zero phase within one block jumps by a good part of its amplitude, which for
        // these notes is more than ten times their largest slope. Steps below -66 dB of full
        // scale are inaudible either way.
        constexpr float kInaudible = 16;
        const float onset = maxStep(take, 0, 64);
        const float body = maxStep(take, 64, frames(0.1f));
        EXPECT_LE(onset, 4 * body + kInaudible)
            << p.path << " note " << note << " starts with a click";
        const int off = take.releaseFrame;
        const float before = maxStep(take, off - frames(0.1f), off);
        const float after = maxStep(take, off, off + 256);
        EXPECT_LE(after, 2 * before + kInaudible)
            << p.path << " note " << note << " ends with a click";
    }
}

INSTANTIATE_TEST_SUITE_P(Library, LibraryPatch, ::testing::Range<size_t>(0, library().size()),
                         patchTestName);
INSTANTIATE_TEST_SUITE_P(Library, PitchedPatch, ::testing::ValuesIn(patchesWhere(isPitched)),
                         patchTestName);
INSTANTIATE_TEST_SUITE_P(Library, MelodicPatch, ::testing::ValuesIn(patchesWhere(isMelodic)),
                         patchTestName);

TEST(InstrumentLibrary, LoudnessStaysWithinSixDecibelsOfTheMedian)
{
    // Melodic patches and drums are compared among themselves: drums over 10 ms windows, since a
    // hit is over in a few tens of milliseconds.
    for (bool drums : {false, true}) {
        std::vector<std::pair<float, std::string>> loudness;
        for (const Patch& p : library()) {
            if ((p.kind == PatchClass::Drum) != drums)
                continue;
            const std::vector<int> notes = testNotes(p);
            const Take take = renderPatch(p.instrument, {notes[notes.size() / 2]}, 99, 1.f, 0.f);
            loudness.push_back({loudnessDb(take, drums ? 0.01f : 0.1f), p.path});
        }
        ASSERT_GE(loudness.size(), 20u);
        std::vector<std::pair<float, std::string>> sorted = loudness;
        std::sort(sorted.begin(), sorted.end());
        const float median = sorted[sorted.size() / 2].first;
        for (const auto& [db, path] : loudness)
            EXPECT_NEAR(db, median, 6) << path;
    }
}

TEST(InstrumentLibrary, KitPiecesTogetherDoNotClip)
{
    // A full kit hit at once: kick, snare, hi-hat, crash, two toms, ride and a clap.
    std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine && setSampleRate(*engine, kRate));
    const char* kit[] = {"drums/kick",    "drums/snare",    "drums/hihat_open", "drums/crash",
                         "drums/tom_low", "drums/tom_high", "drums/ride",       "drums/clap"};
    ASSERT_TRUE(setInstrumentCount(*engine, 8));
    for (int k = 0; k < 8; ++k) {
        const std::optional<Instrument> ins = loadLibraryInstrument(kit[k]);
        ASSERT_TRUE(ins.has_value()) << kit[k];
        engine->instruments[size_t(k)] = *ins;
    }
    std::vector<float> out(size_t(frames(1.f)) * 2);
    EngineLock guard(engine->lock);
    for (int k = 0; k < 8; ++k)
        playNote(*engine, uint8_t(k), 60, k, 99);
    render(*engine, out.data(), out.size());
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 32767.f);
    EXPECT_GT(peak, 3000.f) << "the kit should be heard";
}

} // namespace

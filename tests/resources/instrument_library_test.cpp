// The instrument library, patch by patch: each committed file holds exactly what its description
// says, and each patch passes a listening check with the real engine at its family's notes: in
// tune, no clipping in an eight-note chord at the default song volume, percussive sounds die away
// in their natural length and sustained ones hold, no click at note-on or note-off. Three more
// tests hold the library to a General MIDI reference's measured figures: every patch's balance
// and velocity response, each family's brightness and envelope, and the brightness and envelope
// of a handful of patches.
#include "library_files.h"
#include "library_take.h"
#include "patch_audition.h"
#include "patch_text.h"

#include "engine/render.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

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

// The General MIDI reference's figures for each program and drum of gmlist.ini, measured once
// with fluidsynth and Debian's FluidR3 soundfont by quorvel_measure_library --table.
const std::vector<ReferenceFigures>& reference()
{
    static const std::vector<ReferenceFigures> figures =
        readReferenceFigures(readText(repoPath("tools/reference_figures.txt")));
    return figures;
}

const Patch* patchAt(const std::string& path)
{
    for (const Patch& p : library())
        if (p.path == path)
            return &p;
    return nullptr;
}

// Each reference row's patch measured at velocity 127, in the order of reference(); measured once
// for the tests that compare the whole library.
const std::vector<SoundMeasures>& fullVelocityMeasures()
{
    static const std::vector<SoundMeasures> measures = [] {
        std::vector<SoundMeasures> all;
        for (const ReferenceFigures& r : reference()) {
            const Patch* p = patchAt(r.path);
            all.push_back(p ? measureSound(renderAtVelocity(*p, measureNote(*p, r.percussion), 127))
                            : SoundMeasures{});
        }
        return all;
    }();
    return measures;
}

float median(std::vector<float> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5f * (values[n / 2 - 1] + values[n / 2]);
}

// Every program and drum sits in the mix where the reference puts it (loudness against the mean
// of the melodic programs, within 3 dB), and answers velocity on General MIDI's curve (-11.9 dB at
// velocity 64, -24 dB at 32, within 4.5 dB): a General MIDI file comes out balanced and with its
// dynamics. The reference's own responses are in the table for comparison; some of its layered
// sounds fall faster than the curve, which a volume-only response cannot follow.
TEST(InstrumentLibrary, BalanceAndDynamicsFollowTheGeneralMidiReference)
{
    ASSERT_GE(reference().size(), 150u);
    struct Measured {
        const ReferenceFigures* ref;
        float loud, v64, v32;
    };
    std::vector<Measured> measured;
    double melodicSum = 0;
    int melodic = 0;
    for (size_t i = 0; i < reference().size(); ++i) {
        const ReferenceFigures& r = reference()[i];
        const Patch* p = patchAt(r.path);
        ASSERT_NE(p, nullptr) << r.path;
        const int note = measureNote(*p, r.percussion);
        const float loud = fullVelocityMeasures()[i].loudnessDb;
        measured.push_back({&r, loud, measureSound(renderAtVelocity(*p, note, 64)).loudnessDb,
                            measureSound(renderAtVelocity(*p, note, 32)).loudnessDb});
        if (!r.percussion) {
            melodicSum += loud;
            ++melodic;
        }
    }
    const float mean = float(melodicSum / melodic);
    for (const Measured& m : measured) {
        EXPECT_NEAR(m.loud - mean, m.ref->balanceDb, 3) << m.ref->path;
        EXPECT_NEAR(m.v64 - m.loud, 40 * std::log10(64 / 127.f), 4.5f) << m.ref->path;
        EXPECT_NEAR(m.v32 - m.loud, 40 * std::log10(32 / 127.f), 4.5f) << m.ref->path;
    }
}

// Each family (the patches of one folder) against the reference's same programs, so that a family
// turning dark or shrill, losing its swell or its ring fails while single patches may stray as
// the reference's recordings do: the median brightness within x0.8..x1.25 of the reference's
// (for every program the ratio of the two), the median swell (the first 50 ms against the loudest
// 50 ms) within 6 dB and the median level 1.5 s into a held note within 8 dB, the levels floored
// at -60 dB where a sound has died. The sound effects are a collection of unrelated recordings
// and hold only to the brightness.
TEST(InstrumentLibrary, EachFamilyKeepsTheBrightnessAndEnvelopeOfItsReference)
{
    struct Family {
        std::vector<float> brightness, onset, refOnset, level15, refLevel15;
    };
    std::map<std::string, Family> families;
    const auto floored = [](float db) { return std::max(db, -60.f); };
    for (size_t i = 0; i < reference().size(); ++i) {
        const ReferenceFigures& r = reference()[i];
        const SoundMeasures& m = fullVelocityMeasures()[i];
        ASSERT_FALSE(m.silent) << r.path;
        Family& f = families[r.path.substr(0, r.path.find('/'))];
        f.brightness.push_back(m.centroidHz / r.centroidHz);
        f.onset.push_back(m.onsetDb);
        f.refOnset.push_back(r.onsetDb);
        f.level15.push_back(floored(m.level15Db));
        f.refLevel15.push_back(floored(r.level15Db));
    }
    ASSERT_GE(families.size(), 17u);
    for (const auto& [name, f] : families) {
        const float brightness = median(f.brightness);
        EXPECT_GT(brightness, 0.8f) << name << ": the family is too dark";
        EXPECT_LT(brightness, 1.25f) << name << ": the family is too bright";
        if (name == "sfx")
            continue;
        EXPECT_NEAR(median(f.onset), median(f.refOnset), 6) << name << ": swell";
        EXPECT_NEAR(median(f.level15), median(f.refLevel15), 8) << name << ": level at 1.5 s";
    }
}

// Across the keyboard (notes 36, 48, 60 and 72) each family follows the reference's brightness:
// the modulation index grows toward the low notes as the reference's spectrum does, so no family
// turns muffled in the bass or shrill in the treble. The median ratio of each family to the
// reference's figure at that note lies within a factor of 1.5, and at least half of its programs
// keep the reference's envelope class there. The sound effects, unrelated recordings, are left out.
TEST(InstrumentLibrary, EachFamilyFollowsTheReferenceAcrossTheKeyboard)
{
    struct Family {
        std::vector<float> brightness[kKeyboardNoteCount];
        int programs = 0, envelope[kKeyboardNoteCount] = {};
    };
    std::map<std::string, Family> families;
    for (const ReferenceFigures& r : reference()) {
        if (r.percussion || !r.hasNotes || r.path.rfind("sfx/", 0) == 0)
            continue;
        const Patch* p = patchAt(r.path);
        ASSERT_NE(p, nullptr) << r.path;
        Family& f = families[r.path.substr(0, r.path.find('/'))];
        ++f.programs;
        for (int n = 0; n < kKeyboardNoteCount; ++n) {
            const SoundMeasures m = measureSound(renderAtVelocity(*p, kKeyboardNotes[n], 127));
            f.brightness[n].push_back(m.centroidHz / r.notes[n].centroidHz);
            f.envelope[n] += fitsEnvelopeClass(m, r.notes[n].envelope);
        }
    }
    ASSERT_GE(families.size(), 15u);
    for (const auto& [name, f] : families)
        for (int n = 0; n < kKeyboardNoteCount; ++n) {
            const float brightness = median(f.brightness[n]);
            EXPECT_GT(brightness, 1 / kBrightnessFactor)
                << name << " at note " << kKeyboardNotes[n] << ": the family is too dark";
            EXPECT_LT(brightness, kBrightnessFactor)
                << name << " at note " << kKeyboardNotes[n] << ": the family is too bright";
            EXPECT_GE(2 * f.envelope[n], f.programs)
                << name << " at note " << kKeyboardNotes[n] << ": envelopes unlike the reference's";
        }
}

// One patch or more of each family against its reference: brightness within a factor of 1.5, no
// DC above 1 % of the level, no more than 1 % of the energy above 16 kHz unless the sound is
// noise, and where a row says so, attack and release within a factor of 2.
TEST(InstrumentLibrary, AHandfulOfPatchesSoundLikeTheirReference)
{
    struct Case {
        const char* path;
        bool noise;
        bool envelope;
    };
    const Case cases[] = {
        {"keyboards/grand_piano", false, false},
        {"chromatic/vibraphone", false, false},
        {"organs/reed_organ", false, true},
        {"basses/acoustic", false, false},
        {"strings/violin", false, true},
        {"ensemble/voice_oohs", false, true},
        {"brass/french_horn", false, false},
        {"brass/tuba", false, false},
        {"reeds/oboe", false, false},
        {"pipes/flute", false, true},
        {"synthlead/sawtooth", false, false},
        {"synthlead/chiff", false, true},
        {"ethnic/kalimba", false, false},
        {"ethnic/fiddle", false, true},
        {"drums/kick", false, false},
        {"drums/snare", true, false},
    };
    for (const Case& c : cases) {
        const auto r = std::find_if(reference().begin(), reference().end(),
                                    [&](const ReferenceFigures& f) { return f.path == c.path; });
        ASSERT_NE(r, reference().end()) << c.path;
        const Patch* p = patchAt(c.path);
        ASSERT_NE(p, nullptr) << c.path;
        const SoundMeasures& m = fullVelocityMeasures()[size_t(r - reference().begin())];
        EXPECT_GT(m.centroidHz, r->centroidHz / 1.5f) << c.path << ": too dark";
        EXPECT_LT(m.centroidHz, r->centroidHz * 1.5f) << c.path << ": too bright";
        if (!c.noise) {
            EXPECT_LE(m.dcRatio, 0.01f) << c.path;
            EXPECT_LE(m.highEnergy, 0.01f) << c.path;
        }
        if (c.envelope) {
            EXPECT_NEAR(std::log2(m.attackSeconds / r->attackSeconds), 0, 1) << c.path;
            EXPECT_NEAR(std::log2(m.releaseSeconds / r->releaseSeconds), 0, 1) << c.path;
        }
    }
}

// A new song starts with keyboards/piano at the default song volume (60), and the first note a user
// types (note volume 70) is heard at a healthy level: about -20 dBFS at its peak, where the
// library's balanced grand piano would be near -30, and as loud as the piano may be while an
// eight-note chord at full note volume stays unclipped (EightNotesDoNotClip).
TEST(InstrumentLibrary, ANewSongsFirstNoteIsHeard)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine && setSampleRate(*engine, kRate) && setInstrumentCount(*engine, 1));
    const std::optional<Instrument> piano = loadLibraryInstrument("keyboards/piano");
    ASSERT_TRUE(piano.has_value());
    engine->instruments[0] = *piano;
    std::vector<float> out(size_t(frames(1.f)) * 2);
    EngineLock guard(engine->lock);
    engine->globalVolume = 60;
    engine->masterGain = 2 * volumeCurve[60];
    playNote(*engine, 0, 60, 0, 70);
    render(*engine, out.data(), out.size());
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    const float peakDb = 20 * std::log10(peak / 32768);
    EXPECT_GT(peakDb, -22) << "the first note is faint";
    EXPECT_LT(peakDb, -16) << "the first note is loud beside the rest of the library";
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

#include "exchange_fixtures.h"
#include "midi_fixtures.h"

#include "engine/tables.h"
#include "exchange/midi_export.h"
#include "exchange/midi_import.h"

#include <algorithm>
#include <array>

namespace quorvel {
namespace {

using test::FakeLibrary;
using test::smf;
using test::SmfTrack;

// Result of one import. It owns the engine, so references returned by cell are valid only while it
// lives. The code starts at -9 so that a 0 must come from the importer.
struct Imported {
    std::unique_ptr<FmEngine> engine = createEngine();
    MidiImportReport report;
    int code = -9;
};

Imported import(const std::vector<uint8_t>& bytes, MidiImportSettings settings = {},
                const FakeLibrary& library = FakeLibrary{})
{
    Imported out;
    out.code =
        importMidiBytes(*out.engine, bytes.data(), bytes.size(), settings, library, &out.report);
    return out;
}

// Splits a song row into pattern and row: with 128 rows, row 130 is row 2 of pattern 1. A pattern
// stores kChannelCount cells per row, one row after another. The result is right only if the
// patterns have patternSize rows, and the row must lie inside the song.
const PatternCell& cell(const FmEngine& e, uint32_t absoluteRow, int channel,
                        uint32_t patternSize = 128)
{
    return const_cast<FmEngine&>(e)
        .patternData[absoluteRow / patternSize]
                    [(absoluteRow % patternSize) * kChannelCount + channel];
}

std::string nameOf(const FmEngine& e, uint8_t instrument)
{
    return std::string(e.instruments[instrument].name, strnlen(e.instruments[instrument].name, 24));
}

// The rows of channel 0 that hold a note (below 128).
std::vector<uint32_t> noteRows(const FmEngine& e, int channel = 0)
{
    std::vector<uint32_t> rows;
    for (uint32_t r = 0; r < e.patternCount * 128; ++r)
        if (cell(e, r, channel).note < kNoteOff)
            rows.push_back(r);
    return rows;
}

TEST(MidiImport, TicksBecomeRowsWithOrWithoutDelays)
{
    // 480 ticks per quarter, 8 rows per quarter: 60 ticks per row.
    struct Case {
        uint32_t tick;
        bool preserve;
        uint32_t row;
        int delay;
    };
    // Tick 270 is row 4.5: rounded it lands on row 5, preserved it stays on row 4 with D 4 for the
    // half row. Tick 250 is 10 ticks past row 4, which gives D 1. A delay of -1 means that no D
    // effect is expected.
    const Case cases[] = {
        {240, false, 4, -1}, {240, true, 4, -1},  {270, false, 5, -1},
        {270, true, 4, 4},   {250, false, 4, -1}, {250, true, 4, 1},
    };
    for (const Case& c : cases) {
        SmfTrack t;
        t.event(c.tick, {0x90, 60, 100}).event(60, {0x80, 60, 0}).end();
        MidiImportSettings settings;
        settings.preserveUnquantizedNotes = c.preserve;
        Imported im = import(smf(0, 480, {t}), settings);
        ASSERT_EQ(im.code, 0);
        EXPECT_FALSE(im.report.damaged);
        EXPECT_EQ(noteRows(*im.engine), std::vector<uint32_t>{c.row})
            << c.tick << " " << c.preserve;
        const PatternCell& at = cell(*im.engine, c.row, 0);
        EXPECT_EQ(at.note, 60);
        if (c.delay < 0)
            EXPECT_NE(at.effect, 'D') << c.tick;
        else {
            EXPECT_EQ(at.effect, 'D') << c.tick;
            EXPECT_EQ(at.effectValue, c.delay) << c.tick;
        }
        EXPECT_EQ(im.engine->rowsPerBeat, 8);
        EXPECT_EQ(im.engine->patternRows[0], 128u);
    }
}

TEST(MidiImport, TempoAbove255HalvesTheTempoAndTheDeltas)
{
    SmfTrack t;
    t.tempo(0, 200000); // 300 BPM
    // The deltas are halved along with the tempo: the on at tick 960 becomes 480, row 8, and the
    // off at 1440 becomes 720, row 12.
    t.event(960, {0x90, 60, 100}).event(480, {0x80, 60, 0}).end();
    Imported im = import(smf(0, 480, {t}));
    EXPECT_EQ(im.engine->songTempo, 150);
    // Two quarter notes at 300 BPM last as long as one at 150: 8 rows.
    EXPECT_EQ(noteRows(*im.engine), std::vector<uint32_t>{8});
    EXPECT_EQ(cell(*im.engine, 12, 0).note, kNoteOff);
}

TEST(MidiImport, RmiFileImportsLikeTheMidiInside)
{
    SmfTrack t;
    t.text(0, 0x03, "Song")
        .event(0, {0xC0, 40})
        .event(0, {0x90, 64, 90})
        .event(240, {0x80, 64, 0})
        .end();
    const std::vector<uint8_t> plain = smf(0, 480, {t});
    Imported a = import(plain);
    Imported b = import(test::rmid(plain));
    ASSERT_EQ(a.engine->patternCount, b.engine->patternCount);
    EXPECT_EQ(std::string(b.engine->title), "Song");
    EXPECT_EQ(std::memcmp(a.engine->patternData[0].data(), b.engine->patternData[0].data(),
                          a.engine->patternData[0].size() * sizeof(PatternCell)),
              0);
    EXPECT_EQ(nameOf(*b.engine, cell(*b.engine, 0, 0).instrument), "Violin");
}

TEST(MidiImport, DrumNoteBecomesNoteSixtyWithItsDrumInstrument)
{
    FakeLibrary library;
    SmfTrack t;
    t.event(0, {0x99, 38, 127}).event(120, {0x89, 38, 0}).end();
    Imported im = import(smf(0, 480, {t}), {}, library);
    const PatternCell& c = cell(*im.engine, 0, 0);
    EXPECT_EQ(c.note, 60);
    ASSERT_NE(c.instrument, kEmpty);
    // The importer puts the drum's own name over the library's, which here would be
    // lib/percussion/38, so the volume is what proves the load.
    EXPECT_EQ(nameOf(*im.engine, c.instrument), "Acoustic Snare");
    EXPECT_EQ(im.engine->instruments[c.instrument].volume, 77) << "loaded through gmlist";
    EXPECT_EQ(library.lookups, std::vector<std::string>{"percussion/38"});
    EXPECT_EQ(c.volume, 99);
}

// A drum part as (tick, drum, velocity) hits on channel 10, each released 60 ticks later, written
// in time order into one track after `before` (events that come first, at tick 0).
SmfTrack drumTrack(std::vector<std::array<int, 3>> hits, SmfTrack before = {})
{
    struct Event {
        int tick;
        bool on;
        int drum, velocity;
    };
    std::vector<Event> events;
    for (const auto& [tick, drum, velocity] : hits) {
        events.push_back({tick, true, drum, velocity});
        events.push_back({tick + 60, false, drum, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : !a.on && b.on;
    });
    int now = 0;
    for (const Event& e : events) {
        before.event(uint32_t(e.tick - now),
                     {uint8_t(e.on ? 0x99 : 0x89), uint8_t(e.drum), uint8_t(e.velocity)});
        now = e.tick;
    }
    before.end(480);
    return before;
}

// Two bars of rock at 120 BPM (16 rows a second): kick on 1 and 3, snare on 2 and 4, closed
// hi-hats on every 16th, and a cymbal on the first beat of each bar (or a ride on every 8th).
std::vector<std::array<int, 3>> groove(int cymbal, int cymbalEvery)
{
    std::vector<std::array<int, 3>> hits;
    for (int tick = 0; tick < 2 * 1920; tick += 120) {
        hits.push_back({tick, 42, 80});
        if (tick % 960 == 0)
            hits.push_back({tick, 36, 110});
        if (tick % 960 == 480)
            hits.push_back({tick, 38, 105});
        if (tick % cymbalEvery == 0)
            hits.push_back({tick, cymbal, 100});
    }
    return hits;
}

// Every hit of `drum` (its instrument named `name`) and the row of the next note in its column.
std::vector<std::pair<uint32_t, uint32_t>> ringsOf(const FmEngine& e, const std::string& name)
{
    std::vector<std::pair<uint32_t, uint32_t>> rings;
    const uint32_t rows = e.patternCount * 128;
    for (int ch = 0; ch < kChannelCount; ++ch)
        for (uint32_t r = 0; r < rows; ++r) {
            const PatternCell& c = cell(e, r, ch);
            if (c.note != 60 || nameOf(e, c.instrument) != name)
                continue;
            uint32_t next = r + 1;
            while (next < rows && cell(e, next, ch).note == kEmpty)
                ++next;
            // The same cymbal struck again takes its own ring over, as on a kit.
            if (next < rows && cell(e, next, ch).note == 60 &&
                cell(e, next, ch).instrument == c.instrument)
                next = rows;
            rings.push_back({r, next});
        }
    return rings;
}

// A crash or a ride rings for seconds after its note off: no other drum of a busy groove takes
// its column before it has decayed, so the hats, kick and snare around it never cut it short.
TEST(MidiImport, CymbalsKeepTheirColumnsWhileTheyRing)
{
    struct Case {
        int cymbal, every;
        const char* name;
        uint32_t rows; // how long it rings (16 rows a second)
    };
    for (const Case& c :
         {Case{49, 1920, "Crash Cymbal 1", 24}, Case{51, 240, "Ride Cymbal 1", 16}}) {
        Imported im = import(smf(0, 480, {drumTrack(groove(c.cymbal, c.every))}));
        const auto rings = ringsOf(*im.engine, c.name);
        ASSERT_FALSE(rings.empty()) << c.name;
        for (const auto& [hit, next] : rings)
            EXPECT_GE(next - hit, 24u) << c.name << " at row " << hit << " cut after " << next - hit
                                       << " rows (1.5 s is 24)";
        int hats = 0;
        for (int ch = 0; ch < kChannelCount; ++ch)
            for (uint32_t r : noteRows(*im.engine, ch))
                hats += nameOf(*im.engine, cell(*im.engine, r, ch).instrument) == "Closed Hi Hat";
        EXPECT_EQ(hats, 32) << "every hi-hat kept";
    }
}

// A hi-hat chokes the hi-hat that rings (the pedal closes it), so they share a column; any other
// drum leaves a ringing open hi-hat alone.
TEST(MidiImport, OnlyHiHatsChokeTheOpenHiHat)
{
    Imported im = import(smf(0, 480, {drumTrack({{0, 46, 100}, {120, 38, 100}, {240, 42, 100}})}));
    int open = -1, snare = -1, closed = -1;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (cell(*im.engine, 0, ch).note == 60)
            open = ch;
        if (cell(*im.engine, 2, ch).note == 60)
            snare = ch;
        if (cell(*im.engine, 4, ch).note == 60)
            closed = ch;
    }
    ASSERT_GE(open, 0);
    EXPECT_NE(snare, open) << "the snare does not cut the open hi-hat";
    EXPECT_EQ(closed, open) << "the closed hi-hat chokes the open one";
}

// A drum whose sound has died gives its column back, so a long groove of many different drums
// never fills the 24 columns and a later melodic note still finds one.
TEST(MidiImport, DrumsGiveTheirColumnsBackOnceTheyHaveDecayed)
{
    std::vector<std::array<int, 3>> hits;
    for (int hit = 0; hit < 40; ++hit)
        hits.push_back({hit * 60, 35 + hit % 40, 100});
    SmfTrack t = drumTrack(hits);
    t.bytes.resize(t.bytes.size() - 4); // the end of track, to add a melodic note after the drums
    t.event(0, {0x90, 60, 100}).event(60, {0x80, 60, 0}).end();
    Imported im = import(smf(0, 480, {t}));
    int drumColumns = 0, notes = 0;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const std::vector<uint32_t> rows = noteRows(*im.engine, ch);
        drumColumns +=
            !rows.empty() &&
            nameOf(*im.engine, cell(*im.engine, rows[0], ch).instrument) != "Acoustic Grand Piano";
        notes += int(rows.size());
    }
    EXPECT_EQ(notes, 41) << "every hit and the melodic note kept";
    // At most the drums ringing at once: five cymbals over 2.5 s beside the short rings of the
    // rest.
    EXPECT_LE(drumColumns, 16) << "drum columns are reused once their drums have died away";
}

// With every column taken (22 held notes, a quiet ride and a loud crash ringing), the next drum
// cuts the ringing sound that has fallen quietest, not the newest.
TEST(MidiImport, WhenColumnsRunOutTheQuietestRingIsCut)
{
    SmfTrack held;
    for (int n = 0; n < 22; ++n)
        held.event(0, {0x90, uint8_t(40 + n), 100});
    Imported im =
        import(smf(0, 480, {drumTrack({{0, 51, 30}, {120, 49, 127}, {240, 36, 110}}, held)}));
    int ride = -1, crash = -1, kick = -1;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        ride = cell(*im.engine, 0, ch).note == 60 ? ch : ride;
        crash = cell(*im.engine, 2, ch).note == 60 ? ch : crash;
        kick = cell(*im.engine, 4, ch).note == 60 ? ch : kick;
    }
    ASSERT_GE(ride, 0);
    ASSERT_GE(crash, 0);
    EXPECT_EQ(kick, ride) << "the kick takes the quiet ride's column";
    EXPECT_EQ(noteRows(*im.engine, 0).size(), 1u) << "the held notes keep theirs";
}

// Two hits of one drum within a row (a flam, or a roll at few rows per quarter) both sound: the
// second takes the next free column.
TEST(MidiImport, RepeatedDrumHitsInOneRowAreKept)
{
    SmfTrack t;
    // The four events fall on ticks 0, 10, 20 and 30, and the second hit, a third of the way into
    // row 0, rounds to that row.
    t.event(0, {0x99, 38, 110}).event(10, {0x89, 38, 0});
    t.event(10, {0x99, 38, 70}).event(10, {0x89, 38, 0}).end(480);
    Imported im = import(smf(0, 480, {t}));
    std::vector<int> volumes;
    for (int ch = 0; ch < kChannelCount; ++ch)
        if (cell(*im.engine, 0, ch).note == 60)
            volumes.push_back(cell(*im.engine, 0, ch).volume);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_GT(volumes[0], volumes[1]) << "each hit keeps its own velocity";
}

// A dense file keeps its peaks: 24 notes held together lower the song volume by about 3 dB (their
// power doubles over 12), while a sparse one keeps the volume it was imported at.
TEST(MidiImport, DenseFilesGetHeadroomFromTheSongVolume)
{
    const auto importChord = [](int notes) {
        SmfTrack t;
        // The remainder by 8 keeps to MIDI channels 0 to 7, away from the drum channel 9. No note
        // off is sent, so the notes overlap until the end.
        for (int n = 0; n < notes; ++n)
            t.event(0, {static_cast<uint8_t>(0x90 + n % 8), static_cast<uint8_t>(40 + n), 100});
        t.end(480);
        return import(smf(0, 480, {t}));
    };
    Imported sparse = importChord(6), dense = importChord(24);
    EXPECT_EQ(sparse.engine->globalVolume, kMidiImportSongVolume);
    const float drop = 20 * std::log10(volumeCurve[dense.engine->globalVolume] /
                                       volumeCurve[sparse.engine->globalVolume]);
    EXPECT_NEAR(drop, -3.0f, 0.5f);
    // masterGain has to be updated together with globalVolume; a stale gain would still belong to
    // the higher volume.
    EXPECT_FLOAT_EQ(dense.engine->masterGain, 2 * volumeCurve[dense.engine->globalVolume]);
}

TEST(MidiImport, SimultaneousNotesSpreadOverChannelsAndTheTwentyFifthIsDropped)
{
    SmfTrack t;
    for (int n = 0; n < 25; ++n)
        t.event(0, {static_cast<uint8_t>(0x90 + n % 3), static_cast<uint8_t>(40 + n), 100});
    t.end(480);
    Imported im = import(smf(0, 480, {t}));
    int notes = 0;
    for (int c = 0; c < kChannelCount; ++c) {
        const PatternCell& at = cell(*im.engine, 0, c);
        ASSERT_LT(at.note, kNoteOff) << "every song channel plays one of the notes, channel " << c;
        EXPECT_EQ(at.note, 40 + c) << "in the order they came";
        ++notes;
    }
    EXPECT_EQ(notes, 24);
}

TEST(MidiImport, NoteWithoutAFreeSlotStealsTheColumnQuietLongest)
{
    // 24 notes on MIDI channel 1 fill every song channel; all end on row 4 except the sixth,
    // which ends on row 2. A note on channel 2 at row 10 takes the column quiet the longest.
    SmfTrack t;
    for (int n = 0; n < 24; ++n)
        t.event(0, {0x90, static_cast<uint8_t>(40 + n), 100});
    // Tick 120 is row 2; the other offs follow at 240, row 4, and the new notes at 600, row 10.
    // Key 45 is the sixth note, in column 5.
    t.event(120, {0x80, 45, 0});
    for (int n = 0; n < 24; ++n)
        if (n != 5)
            t.event(n == 0 ? 120 : 0, {0x80, static_cast<uint8_t>(40 + n), 0});
    t.event(360, {0x91, 90, 100}).event(0, {0x91, 91, 100}).end(480);
    MidiImportSettings settings;
    settings.rowsPerQuarterNote = 8;
    Imported im = import(smf(0, 480, {t}), settings);
    EXPECT_EQ(cell(*im.engine, 2, 5).note, kNoteOff);
    EXPECT_EQ(cell(*im.engine, 10, 5).note, 90);
    // The second note finds every other column equally quiet and takes the first of them.
    EXPECT_EQ(cell(*im.engine, 10, 0).note, 91);
}

TEST(MidiImport, LoopMarkersPutPatternAndRowJumpsOnTheRowBeforeTheEnd)
{
    // 8 rows per quarter at 480 ticks: row 16 is tick 960, row 80 tick 4800.
    SmfTrack t;
    t.event(0, {0x90, 60, 100}).text(960, 0x06, "loopStart").text(3840, 0x06, "loopEnd").end(480);
    Imported im = import(smf(0, 480, {t}));
    bool sawB = false, sawC = false;
    int jumps = 0;
    for (uint32_t r = 0; r < im.engine->patternCount * 128; ++r)
        for (int c = 0; c < kChannelCount; ++c) {
            const PatternCell& x = cell(*im.engine, r, c);
            if (x.effect != 'B' && x.effect != 'C')
                continue;
            ++jumps;
            // The loop end is exclusive: the jump sits on row 79 so that row 80 is not reached. B
            // names pattern 0 and C names row 16, in two cells because a cell holds one effect.
            EXPECT_EQ(r, 79u);
            sawB |= x.effect == 'B' && x.effectValue == 0;
            sawC |= x.effect == 'C' && x.effectValue == 16;
        }
    EXPECT_TRUE(sawB && sawC);
    EXPECT_EQ(jumps, 2) << "a closed loop is not closed again at the song's end";
}

TEST(MidiImport, LoopLeftOpenJumpsBackFromTheSongEnd)
{
    // loopStart on row 8 (controller 111), the track ends on row 40.
    SmfTrack t;
    t.event(0, {0x90, 60, 100}).event(480, {0xB0, 111, 0}).end(1920);
    Imported im = import(smf(0, 480, {t}));
    // The end is at (480 + 1920) / 60 = row 40, and the jumps take the last row before it, 39.
    const PatternCell& b = cell(*im.engine, 39, 0);
    const PatternCell& c = cell(*im.engine, 39, 1);
    EXPECT_EQ(b.effect, 'B');
    EXPECT_EQ(b.effectValue, 0);
    EXPECT_EQ(c.effect, 'C');
    EXPECT_EQ(c.effectValue, 8);
}

TEST(MidiImport, ChannelVolumeBecomesInitialVolumeOrM)
{
    SmfTrack t;
    t.event(0, {0xB0, 7, 64}).event(0, {0x90, 60, 127});
    // Tick 120 is row 2. The later volume cannot go into the column's initial volume any more, so
    // it becomes an M effect there.
    t.event(120, {0xB0, 7, 127}).event(120, {0x80, 60, 0}).end();
    Imported im = import(smf(0, 480, {t}));
    // CC7 64 is -11.9 dB in General MIDI: the volume whose gain is (64/127)^2.
    EXPECT_EQ(im.engine->channels[0].initialVolume, 29) << "the first volume of a column";
    EXPECT_EQ(cell(*im.engine, 2, 0).effect, 'M');
    EXPECT_EQ(cell(*im.engine, 2, 0).effectValue, 99);
    // Velocity 127 at channel volume 29: the effective volume is not the channel volume.
    EXPECT_EQ(cell(*im.engine, 0, 0).volume, 99);
}

TEST(MidiImport, ChannelWithoutProgramChangeUsesProgramZero)
{
    SmfTrack t;
    // MIDI channel 1 sounds first, so the Violin note takes column 0 and the note of channel 0
    // takes column 1.
    t.event(0, {0xC1, 40}).event(0, {0x91, 67, 100}).event(0, {0x90, 60, 100}).end(480);
    Imported im = import(smf(0, 480, {t}));
    EXPECT_EQ(nameOf(*im.engine, cell(*im.engine, 0, 0).instrument), "Violin");
    EXPECT_EQ(nameOf(*im.engine, cell(*im.engine, 0, 1).instrument), "Acoustic Grand Piano");
    EXPECT_EQ(im.engine->instrumentCount, 2);
}

TEST(MidiImport, LastTrackNameIsTheTitle)
{
    SmfTrack a, b;
    a.text(0, 0x03, "Long Song Name").text(0, 0x02, "Someone").end();
    b.text(0, 0x03, "Piano").event(0, {0x90, 60, 100}).end(480);
    Imported im = import(smf(1, 96, {a, b}));
    EXPECT_EQ(std::string(im.engine->title), "Piano");
    EXPECT_EQ(std::string(im.engine->author), "Someone");
}

TEST(MidiImport, UnusedInstrumentsAreRemovedAndAnEmptyFileGetsThePiano)
{
    SmfTrack t;
    // Program 10 is replaced before a note uses it, so its instrument goes, and program 20, the
    // Reed Organ, must end up at index 0 with the cell's number following.
    t.event(0, {0xC0, 10}).event(0, {0xC0, 20}).event(0, {0x90, 60, 100}).end(480);
    Imported im = import(smf(0, 480, {t}));
    ASSERT_EQ(im.engine->instrumentCount, 1);
    EXPECT_EQ(nameOf(*im.engine, 0), "Reed Organ");
    EXPECT_EQ(cell(*im.engine, 0, 0).instrument, 0);

    // With no notes there is no instrument left, so the fallback is loaded and keeps its library
    // name.
    SmfTrack empty;
    empty.end();
    Imported none = import(smf(0, 480, {empty}));
    ASSERT_EQ(none.engine->instrumentCount, 1);
    EXPECT_EQ(nameOf(*none.engine, 0), "keyboards/piano");
}

TEST(MidiImport, DamagedAndHostileFilesKeepWhatWasRead)
{
    SmfTrack good;
    good.event(0, {0x90, 60, 100}).event(480, {0x80, 60, 0});
    std::vector<uint8_t> valid = smf(0, 480, {good});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool damaged;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}, true});
    cases.push_back({"header only", {valid.begin(), valid.begin() + 14}, true});
    // Cuts the key and velocity of the note off while the track length still counts them.
    cases.push_back({"truncated inside an event", {valid.begin(), valid.end() - 2}, true});
    cases.push_back({"no end of track", valid, true});
    {
        std::vector<uint8_t> b = valid;
        // Byte 18 is the top byte of the four-byte track length, after the 14-byte header and
        // MTrk.
        b[18] = 0x7F; // track length far beyond the data
        cases.push_back({"track length beyond the data", b, true});
    }
    {
        SmfTrack t;
        t.event(0, {0x40, 0x40});
        cases.push_back({"running status without a status", smf(0, 480, {t}), true});
    }
    {
        SmfTrack t;
        t.event(0, {0x90, 60, 100}).end();
        cases.push_back({"division 0", smf(0, 0, {t}), true});
        // 0xE728 is the SMPTE form, 25 frames a second with 40 ticks each; it is valid, so no
        // damage is expected.
        cases.push_back({"SMPTE division", smf(0, 0xE728, {t}), false});
        std::vector<uint8_t> b = smf(0, 480, {t});
        b[11] = 50; // 50 tracks announced, one present
        cases.push_back({"fewer tracks than announced", b, true});
    }
    {
        SmfTrack t;
        // The sum, 300 x 268,435,455 ticks, is beyond 32 bits. There is no end event, and even so
        // damage is not expected.
        for (int i = 0; i < 300; ++i)
            t.event(0x0FFFFFFF, {0x90, 60, 100});
        cases.push_back({"absurd deltas stop at 255 patterns", smf(0, 1, {t}), false});
    }
    {
        SmfTrack t;
        t.bytes = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100};
        cases.push_back({"five-byte delta", smf(0, 480, {t}), true});
        t.bytes = {0x00, 0xFF, 0x03, 0x7F, 'a'};
        cases.push_back({"meta longer than the track", smf(0, 480, {t}), true});
        t.bytes = {0x00, 0xF0, 0x7F, 0x43};
        cases.push_back({"sysex longer than the track", smf(0, 480, {t}), true});
        t.bytes = {0x00, 0xF8, 0x00, 0x90, 60, 100};
        cases.push_back({"real-time status byte", smf(0, 480, {t}), true});
        // A tempo of 0 has no finite BPM, yet the file is well formed, so it must import without a
        // damage report.
        t.bytes = {0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00};
        cases.push_back({"tempo of 0 microseconds", smf(0, 480, {t}), false});
    }
    for (const Case& c : cases) {
        Imported im = import(c.bytes);
        EXPECT_EQ(im.code, 0) << c.name;
        EXPECT_EQ(im.report.damaged, c.damaged) << c.name << ": " << im.report.problem;
        EXPECT_LE(im.engine->patternCount, 255u) << c.name;
        EXPECT_GE(im.engine->instrumentCount, 1) << c.name;
    }
    // Index 9 is the case with the absurd deltas; adding a case before it shifts this number.
    Imported limit = import(cases[9].bytes);
    EXPECT_TRUE(limit.report.patternLimit);
    EXPECT_EQ(limit.engine->patternCount, 255u);
}

TEST(MidiImport, UnreadableFileLeavesTheSongAlone)
{
    auto engine = test::makeSong(3, 4);
    FakeLibrary library;
    EXPECT_EQ(importMidiFile(*engine, "/nonexistent-folder/a.mid", {}, library),
              kMidiImportUnreadable);
    // An import that cleared the song before opening the file would fail here.
    EXPECT_EQ(engine->patternCount, 3u);
}

TEST(MidiImport, ExportedSongComesBackWithItsNotes)
{
    // A song within the format's limits: patterns of 128 rows, 4 rows per beat, one instrument
    // per channel on its own MIDI channel.
    auto song = test::makeSong(2, 128, {});
    ASSERT_EQ(setInstrumentCount(*song, 3), 1);
    struct Note {
        uint32_t row;
        int channel;
        uint8_t pitch;
    };
    const Note notes[] = {{0, 0, 60}, {0, 1, 64},   {4, 2, 67},
                          {9, 0, 62}, {130, 1, 70}, {200, 2, 50}};
    // Row 130 goes to pattern 1, row 2, and row 200 to pattern 1, row 72. Using the channel as the
    // instrument keeps each column on its own MIDI channel.
    for (const Note& n : notes)
        cellAt(*song, n.row / 128, n.row % 128,
               n.channel) = {n.pitch, static_cast<uint8_t>(n.channel), 80, kEmpty, kEmpty};
    MidiExportTables tables;
    for (int i = 0; i < 3; ++i) {
        tables.channel[i] = static_cast<uint8_t>(i);
        tables.program[i] = static_cast<uint8_t>(i * 10);
    }
    MidiImportSettings settings;
    // Matches the song's 4 rows per beat; at 8 rows per quarter note, row 4 would come back as row
    // 8.
    settings.rowsPerQuarterNote = 4;
    Imported im = import(buildMidiFile(*song, tables), settings);
    ASSERT_FALSE(im.report.damaged) << im.report.problem;
    EXPECT_EQ(im.engine->songTempo, 120);
    // Columns can be compared directly: channel 2 first sounds on row 4, while columns 0 and 1
    // still hold notes 60 and 64.
    for (const Note& n : notes)
        EXPECT_EQ(cell(*im.engine, n.row, n.channel).note, n.pitch) << "row " << n.row;
    int found = 0;
    for (uint32_t r = 0; r < im.engine->patternCount * 128; ++r)
        for (int c = 0; c < kChannelCount; ++c)
            found += cell(*im.engine, r, c).note < kNoteOff;
    // Catches extra notes, which the comparison above would not notice.
    EXPECT_EQ(found, 6);
}

// A song exported and imported again comes back at its tempo and rows per quarter note, with its
// notes on their rows and its length, whatever the import's own rows per quarter note.
TEST(MidiImport, ExportedSongComesBackAtItsTempoAndRowsPerQuarterNote)
{
    struct Case {
        int tempo, rowsPerQuarter;
    } cases[] = {{120, 8}, {120, 4}, {97, 3}, {200, 32}, {60, 1}};
    for (const Case& c : cases) {
        auto song = test::makeSong(3, 64, {});
        song->songTempo = static_cast<uint8_t>(c.tempo);
        song->rowsPerBeat = static_cast<uint8_t>(c.rowsPerQuarter);
        const uint32_t rows[] = {0, 5, 63, 64, 130, 191};
        for (uint32_t r : rows)
            cellAt(*song, r / 64, r % 64, 0) = {uint8_t(40 + r % 50), 0, 99, kEmpty, kEmpty};
        MidiImportSettings settings;
        settings.rowsPerQuarterNote = 6;
        settings.defaultPatternSize = 64;
        Imported im = import(buildMidiFile(*song, {}), settings);
        ASSERT_EQ(im.code, kMidiImportOk);
        ASSERT_FALSE(im.report.damaged) << im.report.problem;
        EXPECT_EQ(im.engine->songTempo, c.tempo);
        EXPECT_EQ(im.engine->rowsPerBeat, c.rowsPerQuarter);
        EXPECT_EQ(im.engine->patternCount, 3u) << c.tempo << "/" << c.rowsPerQuarter;
        std::vector<uint32_t> found;
        for (uint32_t r = 0; r < im.engine->patternCount * 64; ++r)
            for (int ch = 0; ch < kChannelCount; ++ch)
                if (cell(*im.engine, r, ch, 64).note < kNoteOff)
                    found.push_back(r);
        EXPECT_EQ(found, std::vector<uint32_t>(std::begin(rows), std::end(rows)));
        const double row = 60.0 / (c.tempo * c.rowsPerQuarter);
        EXPECT_NEAR(songLength(*im.engine), songLength(*song), row)
            << c.tempo << "/" << c.rowsPerQuarter;
    }
}

// Only at the first tick of the first track does the mark set the rows per quarter note.
TEST(MidiImport, RowsPerQuarterMarkLaterInTheFileIsIgnored)
{
    auto song = test::makeSong(1, 16, {});
    song->rowsPerBeat = 2;
    std::vector<uint8_t> file = buildMidiFile(*song, {});
    // The mark's delta (0) becomes 100 ticks.
    const uint8_t mark[] = {0xFF, 0x7F, 0x05, 0x7D, 'Q', 'R', 'V'};
    const auto at = std::search(file.begin(), file.end(), std::begin(mark), std::end(mark));
    ASSERT_NE(at, file.end());
    *(at - 1) = 100;
    MidiImportSettings settings;
    settings.rowsPerQuarterNote = 6;
    EXPECT_EQ(import(file, settings).engine->rowsPerBeat, 6);
}

} // namespace
} // namespace quorvel

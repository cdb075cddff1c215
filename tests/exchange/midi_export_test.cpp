#include "exchange_fixtures.h"

#include "exchange/midi_export.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace quorvel {
namespace {

using test::TempFolder;

struct MidiEvent {
    uint32_t delta;
    std::vector<uint8_t> bytes;
};

// The events of the single track of a format-0 file (no running status is written).
std::vector<MidiEvent> trackEvents(const std::vector<uint8_t>& f)
{
    std::vector<MidiEvent> events;
    // Skips the 14-byte MThd chunk and the 8-byte MTrk header, 14 + 8 = 22.
    size_t at = 22;
    while (at < f.size()) {
        uint32_t delta = 0;
        uint8_t b;
        // A delta holds 7 bits per byte, highest group first, and a set top bit means another byte
        // follows: 0x81 0x00 gives 1 x 128 + 0 = 128.
        do {
            b = f[at++];
            delta = (delta << 7) | (b & 0x7F);
        } while (b & 0x80);
        MidiEvent e{delta, {}};
        const uint8_t status = f[at];
        size_t length;
        if (status == 0xFF) {
            // Status, type and length byte come before the data. The length is read as a single
            // byte, which holds for data of up to 127 bytes.
            length = 3 + f[at + 2];
        } else {
            const int kind = status & 0xF0;
            length = (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
        }
        e.bytes.assign(f.begin() + at, f.begin() + at + length);
        at += length;
        events.push_back(e);
    }
    return events;
}

std::unique_ptr<FmEngine> emptySong(int patterns, int rows)
{
    auto engine = test::makeSong(patterns, rows, {});
    return engine;
}

// The events after the time signature, the tempo and the rows per quarter note.
std::vector<MidiEvent> bodyEvents(const FmEngine& engine, const MidiExportTables& tables)
{
    std::vector<MidiEvent> events = trackEvents(buildMidiFile(engine, tables));
    EXPECT_GE(events.size(), 4u);
    return {events.begin() + 3, events.end() - 1};
}

using Bytes = std::vector<uint8_t>;

TEST(MidiExport, EmptySongIsTheFiftyByteFile)
{
    auto engine = emptySong(2, 16);
    // The header, the time signature, 120 BPM (500000 us per quarter note), 4 rows per quarter
    // note and the end of the track.
    const Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 32};
    const Bytes track = {'M', 'T', 'r', 'k', 0, 0, 0, 28};
    const Bytes events = {0,    0xFF, 0x58, 4,    4,    2,    0x19, 8,    0, 0xFF,
                          0x51, 3,    0x07, 0xA1, 0x20, 0,    0xFF, 0x7F, 5, 0x7D,
                          'Q',  'R',  'V',  4,    0,    0xFF, 0x2F, 0};
    Bytes expected = header;
    expected.insert(expected.end(), track.begin(), track.end());
    expected.insert(expected.end(), events.begin(), events.end());
    EXPECT_EQ(buildMidiFile(*engine, {}), expected);
}

// The quarter note of the file is the song's: 8 ticks per row, and the tempo the song's own.
TEST(MidiExport, DivisionAndTempoFollowTheSongsRowsPerQuarterNote)
{
    struct Case {
        int tempo, rowsPerQuarter, division;
        Bytes tempoBytes;
    } cases[] = {
        {120, 8, 64, {0x07, 0xA1, 0x20}},   // 500000 us, not 250000
        {120, 1, 8, {0x07, 0xA1, 0x20}},    // the division stays above 0
        {255, 32, 256, {0x03, 0x97, 0x1E}}, // 235294 us, the division's high byte in use
        {3, 4, 32, {0xFF, 0xFF, 0xFF}},     // 20 s per quarter note is more than 3 bytes hold
    };
    for (const Case& c : cases) {
        auto engine = emptySong(1, 4);
        engine->songTempo = static_cast<uint8_t>(c.tempo);
        engine->rowsPerBeat = static_cast<uint8_t>(c.rowsPerQuarter);
        const Bytes file = buildMidiFile(*engine, {});
        EXPECT_EQ(file[12] * 256 + file[13], c.division) << c.rowsPerQuarter;
        const std::vector<MidiEvent> events = trackEvents(file);
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(Bytes(events[1].bytes.begin() + 3, events[1].bytes.end()), c.tempoBytes)
            << c.tempo;
        EXPECT_EQ(events[2].bytes.back(), c.rowsPerQuarter);
    }
}

TEST(MidiExport, TextsFollowTheTempoInTitleAuthorCommentsOrder)
{
    auto engine = emptySong(1, 1);
    std::strcpy(engine->title, "T");
    std::strcpy(engine->comments, "cc");
    const std::vector<MidiEvent> events = trackEvents(buildMidiFile(*engine, {}));
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[3].bytes, (Bytes{0xFF, 0x03, 1, 'T'}));
    EXPECT_EQ(events[4].bytes, (Bytes{0xFF, 0x01, 2, 'c', 'c'}));
}

TEST(MidiExport, NotesOnRowsZeroAndFourGiveDeltasZeroThirtyTwoZero)
{
    auto engine = emptySong(1, 8);
    cellAt(*engine, 0, 0, 0) = {60, 0, 99, kEmpty, kEmpty};
    cellAt(*engine, 0, 4, 0) = {62, 0, 50, kEmpty, kEmpty};
    const std::vector<MidiEvent> e = bodyEvents(*engine, {});
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0].bytes, (Bytes{0xC0, 0}));
    EXPECT_EQ(e[1].bytes, (Bytes{0xB0, 7, 127}));  // initial volume 99: full controller
    EXPECT_EQ(e[2].bytes, (Bytes{0xB0, 10, 63}));  // initial pan 127, the centre
    EXPECT_EQ(e[3].bytes, (Bytes{0x90, 60, 127})); // volume 99: velocity 127
    // Four rows of 8 ticks. The off for 60 comes before the on for 62, and it repeats the velocity
    // of its note on.
    EXPECT_EQ(e[4].delta, 32u);
    EXPECT_EQ(e[4].bytes, (Bytes{0x80, 60, 127}));
    EXPECT_EQ(e[5].delta, 0u);
    EXPECT_EQ(e[5].bytes,
              (Bytes{0x90, 62, 86})); // volume 50: velocity 86, -6.8 dB as in the engine
    EXPECT_EQ(e[6].delta, 32u) << "cut at the pattern's end, 4 rows later";
    EXPECT_EQ(e[6].bytes, (Bytes{0x80, 62, 86}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(e[i].delta, 0u);
}

TEST(MidiExport, VolumeSetBeforeAnyInstrumentWaitsForTheFirstNote)
{
    auto engine = emptySong(1, 8);
    // The M on row 0 has no instrument to give it a MIDI channel, so its 50 is held and comes out
    // as controller 7 value 86 just ahead of the note on row 3, at 3 x 8 = 24 ticks.
    cellAt(*engine, 0, 0, 0) = {kNoteOff, kEmpty, kEmpty, 'M', 50};
    cellAt(*engine, 0, 1, 0) = {kEmpty, kEmpty, kEmpty, 'X', 0}; // no note: not exported
    cellAt(*engine, 0, 3, 0) = {60, 0, kEmpty, kEmpty, kEmpty};
    const std::vector<MidiEvent> e = bodyEvents(*engine, {});
    ASSERT_GE(e.size(), 4u);
    EXPECT_EQ(e[0].delta, 24u);
    EXPECT_EQ(e[0].bytes, (Bytes{0xC0, 0}));
    EXPECT_EQ(e[1].bytes, (Bytes{0xB0, 7, 86}));
    EXPECT_EQ(e[2].bytes, (Bytes{0xB0, 10, 63}));
    EXPECT_EQ(e[3].bytes, (Bytes{0x90, 60, 127})) << "no volume yet: velocity 127";
}

TEST(MidiExport, DrumEntryThirteenPlaysNoteThirtySixOnChannelTen)
{
    auto engine = emptySong(1, 2);
    cellAt(*engine, 0, 0, 3) = {70, 1, 99, kEmpty, kEmpty};
    MidiExportTables tables;
    tables.channel[1] = kMidiDrumChannel;
    // For a drum, the table's program picks the key as 23 + program, here 36, so the cell's pitch
    // 70 plays no part.
    tables.program[1] = 13;
    const std::vector<MidiEvent> e = bodyEvents(*engine, tables);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].bytes, (Bytes{0xC9, 13}));
    EXPECT_EQ(e[3].bytes, (Bytes{0x99, 36, 127}));
    EXPECT_EQ(e[4].bytes, (Bytes{0x89, 36, 127}));
}

TEST(MidiExport, EffectsBecomeControllersBendsAndTempos)
{
    auto engine = emptySong(1, 4);
    // The bend's high byte is half the effect value, 200 / 2 = 100, and its low byte is 0.
    cellAt(*engine, 0, 0, 0) = {60, 0, 99, 'I', 200};
    cellAt(*engine, 0, 1, 0) = {kNoteOff, kEmpty, kEmpty, 'T', 60};
    cellAt(*engine, 0, 2, 1) = {kEmpty, kEmpty, kEmpty, 'T', 90}; // no note: skipped
    MidiExportTables tables;
    tables.channel[0] = 2;
    const std::vector<MidiEvent> e = bodyEvents(*engine, tables);
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[4].bytes, (Bytes{0xE2, 0, 100}));
    EXPECT_EQ(e[5].bytes, (Bytes{0x82, 60, 127}));
    // 60 BPM: one quarter note per second.
    EXPECT_EQ(e[6].bytes, (Bytes{0xFF, 0x51, 3, 0x0F, 0x42, 0x40}));
}

TEST(MidiExport, TemposTooSlowForTheFieldTakeTheSlowestTempo)
{
    // A T effect of 0 divides by nothing, and 1 BPM needs more than the 3-byte field holds.
    auto engine = emptySong(1, 2);
    engine->songTempo = 1;
    engine->rowsPerBeat = 3;
    cellAt(*engine, 0, 0, 0) = {60, 0, 99, 'T', 0};
    const std::vector<MidiEvent> events = trackEvents(buildMidiFile(*engine, {}));
    EXPECT_EQ(events[1].bytes, (Bytes{0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF}));
    bool sawTempoZero = false;
    for (const MidiEvent& e : events)
        sawTempoZero |=
            e.bytes.size() == 6 && e.bytes[1] == 0x51 && e.bytes[3] == 0xFF && &e != &events[1];
    EXPECT_TRUE(sawTempoZero);
}

TEST(MidiExport, NoteWithoutAnyInstrumentPlaysOnInstrumentZerosChannelAndStops)
{
    auto engine = emptySong(1, 4);
    cellAt(*engine, 0, 0, 0) = {64, kEmpty, 99, kEmpty, kEmpty};
    MidiExportTables tables;
    tables.channel[0] = 5;
    const std::vector<MidiEvent> e = bodyEvents(*engine, tables);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].bytes, (Bytes{0xB5, 7, 127})) << "no program change is sent";
    EXPECT_EQ(e[2].bytes, (Bytes{0x95, 64, 127}));
    EXPECT_EQ(e[3].bytes, (Bytes{0x85, 64, 127}));
}

// Drums (by name, or by the library they came from) share channel 10 on their notes; melodic
// instruments never land there and take the other fifteen channels in turn.
TEST(MidiExport, DefaultTablesPutDrumsOnChannelTenAndMelodiesElsewhere)
{
    auto engine = emptySong(1, 1);
    ASSERT_EQ(setInstrumentCount(*engine, 20), 1);
    const char* names[20] = {"Kick", "Violin", "Snare", "Warm Pad", "Closed Hi-Hat",
                             "Beep", "",       "",      "",         "",
                             "",     "",       "",      "",         "",
                             "",     "",       "",      "",         "Church Organ"};
    for (int i = 0; i < 20; ++i)
        std::strcpy(engine->instruments[i].name, names[i]);
    // "Beep" says nothing of a drum: the library's note-23 file carries that name.
    const MidiExportTables t = defaultMidiExportTables(*engine, {{"beep", 23}});
    struct Expect {
        int instrument, channel, program;
    };
    // The program of a drum is its key less 23. Melodic channels run from 0 to 8, then skip 9:
    // instrument 12 gets 8, 13 gets 10, 18 gets 15 and 19 starts again at 0.
    for (const Expect& e : {Expect{0, kMidiDrumChannel, 36 - 23}, Expect{1, 0, 40},
                            Expect{2, kMidiDrumChannel, 38 - 23}, Expect{3, 1, 89},
                            Expect{4, kMidiDrumChannel, 42 - 23}, Expect{5, kMidiDrumChannel, 0},
                            Expect{6, 2, 0}, Expect{13, 10, 0}, Expect{19, 0, 19}}) {
        EXPECT_EQ(t.channel[e.instrument], e.channel) << e.instrument;
        EXPECT_EQ(t.program[e.instrument], e.program) << e.instrument;
    }
    // Covers all 256 table entries, so the ones past the 20 instruments must not point at the drum
    // channel either.
    for (int i = 0; i < 256; ++i)
        if (t.channel[i] == kMidiDrumChannel) {
            EXPECT_TRUE(i == 0 || i == 2 || i == 4 || i == 5) << i << " is no drum";
        }
}

TEST(MidiExport, FileThatCannotBeWrittenIsReported)
{
    auto engine = emptySong(1, 1);
    int error = 0;
    EXPECT_EQ(exportMidiFile(*engine, "/nonexistent-folder/song.mid", {}, &error), 0);
    EXPECT_EQ(error, ENOENT);
    TempFolder dir;
    ASSERT_EQ(exportMidiFile(*engine, dir.file("song.mid"), {}), 1);
    EXPECT_EQ(test::readBytes(dir.file("song.mid")), buildMidiFile(*engine, {}));

    // A write the disk refuses reports the write's own reason (a full disk used to read
    // "Input/output error"); the file size limit stands in for the full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    const int written = exportMidiFile(*engine, dir.file("song.mid"), {}, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(test::readBytes(dir.file("song.mid")), buildMidiFile(*engine, {}))
        << "the previous file stays";
}

} // namespace
} // namespace quorvel

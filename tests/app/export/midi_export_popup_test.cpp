/*
 * Tests how the MIDI export assigns a channel and a program to each instrument. Lower tests build
 * a small song, let MidiExportChoices meet it, change the choices and read the tables back; the
 * popup tests do the same through list clicks and DesktopExport. Choices are kept by instrument
 * position, so after each change to the song's instruments the tests report the change to the
 * choices first and only then call meetSong() again.
 */
#include "export_fixture.h"

#include "app/export/midi_export_popup.h"
#include "engine/instrument_order.h"
#include "engine/voice.h"

#include <cstring>

namespace quorvel {
namespace {

// List positions in the popup, as popup->list() and clickItem() take them.
enum { kInstruments, kChannels, kPrograms };

std::unique_ptr<FmEngine> songWithInstruments(const std::vector<const char*>& names)
{
    std::unique_ptr<FmEngine> engine = test::makeSong(1, 4);
    EXPECT_EQ(setInstrumentCount(*engine, int(names.size())), 1);
    // The + 1 copies the terminating zero too. Nothing checks the length, so a name given here has
    // to fit the instrument's name array.
    for (size_t i = 0; i < names.size(); ++i)
        std::memcpy(engine->instruments[i].name, names[i], std::strlen(names[i]) + 1);
    return engine;
}

TEST(MidiExportLists, ChannelAndDrumEntries)
{
    const std::vector<std::string> channels = midiChannelEntries();
    ASSERT_EQ(channels.size(), 16u);
    EXPECT_EQ(channels[0], "Ch1 Melodic");
    EXPECT_EQ(channels[9], "Ch10 Percussion");
    EXPECT_EQ(channels[15], "Ch16 Melodic");

    const std::vector<std::string> programs = midiProgramEntries(false);
    ASSERT_EQ(programs.size(), 128u);
    EXPECT_EQ(programs[0], "Acoustic Grand Piano");
    EXPECT_EQ(programs[127], "Gunshot");

    // MIDI notes 23..84: the note's name, a tab, the drum.
    const std::vector<std::string> drums = midiProgramEntries(true);
    // Notes 23 to 84 inclusive make 62 entries, and an entry's index is its note less 23. Index 12
    // is note 35, and 35 / 12 gives the 2 in "B 2".
    ASSERT_EQ(drums.size(), 62u);
    EXPECT_EQ(drums[0], "B 1\tMC-500 Beep 2");
    EXPECT_EQ(drums[11], "A#2\tMetronome Bell");
    EXPECT_EQ(drums[12], "B 2\tAcoustic Bass Drum");
    EXPECT_EQ(drums[58], "A 6\tOpen Triangle"); // note 81
    EXPECT_EQ(drums[61], "C 7\tBell Tree");
}

// The k-th melodic instrument's default channel: the fifteen channels other than the drums'.
int melodicChannel(int k)
{
    // Skips index 9, the drum channel, and wraps after fifteen: k = 8 gives 8, k = 9 gives 10, k =
    // 14 gives 15 and k = 15 gives 0 again.
    return k % 15 < kMidiDrumChannel ? k % 15 : k % 15 + 1;
}

TEST(MidiExportChoices, FirstSightDefaultsAreKeptForTheRun)
{
    // Twenty is more than the fifteen melodic channels, so the defaults wrap: instrument 19 gets
    // channel 4. "Lead" is not taken for a drum, so no instrument drops out of the count.
    std::vector<const char*> names(20, "Lead");
    auto song = songWithInstruments(names);
    MidiExportChoices choices;
    choices.meetSong(*song);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(choices.tables().channel[size_t(i)], melodicChannel(i)) << i;

    // The instrument has to be chosen first, as the channel and program go to the current one.
    choices.chooseInstrument(3);
    choices.chooseChannel(6);
    choices.chooseProgram(40);
    // Another song of the run: instrument 3 keeps its choice, a new instrument 25 gets its own.
    auto other = songWithInstruments(std::vector<const char*>(26, "Pad"));
    choices.meetSong(*other);
    EXPECT_EQ(choices.tables().channel[3], 6);
    EXPECT_EQ(choices.tables().program[3], 40);
    EXPECT_EQ(choices.tables().channel[25], melodicChannel(25));
}

TEST(MidiExportChoices, TheDrumChannelTakesADrumEntry)
{
    auto song = songWithInstruments({"Piano", "Hand Clap", "Strings"});
    MidiExportChoices choices;
    choices.meetSong(*song);
    choices.chooseInstrument(1);
    EXPECT_TRUE(choices.drums()) << "a drum's name puts it on the drum channel at first sight";
    choices.chooseChannel(0);
    choices.chooseProgram(100);
    // Program 100 belonged to the melodic channel and is not carried over as a drum entry. The
    // instrument lands on Hand Clap again, entry 16, which is note 39.
    choices.chooseChannel(kMidiDrumChannel);
    EXPECT_TRUE(choices.drums());
    EXPECT_EQ(choices.program() + kMidiDrumFirstNote, 39); // Hand Clap
    // Beyond the end of the drum list, so the choice is cut to its last entry.
    choices.chooseProgram(200);
    EXPECT_EQ(choices.program(), kMidiDrumEntries - 1);
}

// The choices belong to the instruments: they move when the list is reordered and go with a
// removed instrument, leaving the freed last slot to the defaults of whatever comes there next.
TEST(MidiExportChoices, ChoicesFollowTheInstrumentsThroughAReorderAndARemoval)
{
    auto song = songWithInstruments({"A", "B", "C", "D"});
    MidiExportChoices choices;
    choices.meetSong(*song);
    // Instrument i gets channel i and program 10 + i, so each pair shows later which instrument it
    // was first given to.
    for (int i = 0; i < 4; ++i) {
        choices.chooseInstrument(i);
        choices.chooseChannel(i);
        choices.chooseProgram(10 + i);
    }
    const auto expectChoices = [&](const std::vector<int>& owners, const char* when) {
        for (size_t i = 0; i < owners.size(); ++i) {
            EXPECT_EQ(choices.tables().channel[i], owners[i]) << when << ", instrument " << i;
            EXPECT_EQ(choices.tables().program[i], 10 + owners[i]) << when << ", instrument " << i;
        }
    };

    ASSERT_TRUE(moveInstrument(*song, 0, 3)); // B C D A
    // The choices do not see the move in the song, so they are given the same permutation. Without
    // it the settings of A would stay at position 0, where B now is.
    choices.instrumentsReordered(movePermutation(4, 0, 3));
    choices.meetSong(*song);
    expectChoices({1, 2, 3, 0}, "after the move");

    removeInstrument(*song, 1); // B D A
    // C was at position 1, so the owners 1, 2, 3, 0 become 1, 3, 0. The false says that the
    // instrument's record is really gone.
    choices.instrumentRemoved(1, false);
    choices.meetSong(*song);
    expectChoices({1, 3, 0}, "after the removal");

    // Position 3 held A's choices before the removal. The new instrument there must get defaults
    // and not those leftovers.
    ASSERT_EQ(setInstrumentCount(*song, 4), 1);
    choices.meetSong(*song);
    const MidiExportTables defaults = defaultMidiExportTables(*song);
    EXPECT_EQ(choices.tables().channel[3], defaults.channel[3]) << "a new instrument's defaults";
    EXPECT_EQ(choices.tables().program[3], defaults.program[3]);

    // The song's only instrument keeps its record, so it keeps its choices too.
    auto single = songWithInstruments({"Solo"});
    MidiExportChoices one;
    one.meetSong(*single);
    one.chooseChannel(5);
    removeInstrument(*single, 0);
    // The true says that the record stayed, so the choices must not be dropped or shifted.
    one.instrumentRemoved(0, true);
    one.meetSong(*single);
    EXPECT_EQ(one.channel(), 5);
}

using MidiExportPopup = test::ExportModuleTest;

TEST_F(MidiExportPopup, ListsFollowTheChosenInstrumentAndChannel)
{
    // Destroyed first and rebuilt last, because the export module refers to the host, the popup
    // and the driver's input, all of which are replaced here.
    exports.reset();
    host = std::make_unique<test::FakeExportHost>(
        songWithInstruments({"Piano", "Bass", "Snare", "Flute"}));
    popup = std::make_unique<Popup>();
    driver = std::make_unique<test::PopupDriver>(*popup);
    exports = std::make_unique<DesktopExport>(*host, *popup, driver->in);

    popup->show(PopupKind::MidiExport);
    EXPECT_EQ(popup->title(), "MIDI export");
    ASSERT_EQ(popup->list(kInstruments).count(), 4);
    route(driver->clickItem(kInstruments, 2));
    EXPECT_EQ(popup->list(kChannels).current(), 9) << "the snare starts on the drum channel";
    route(driver->clickItem(kChannels, 0));
    EXPECT_EQ(popup->list(kPrograms).count(), 128);

    route(driver->clickItem(kChannels, 9));
    EXPECT_EQ(popup->list(kPrograms).count(), 62);
    route(driver->clickItem(kPrograms, 13)); // note 36
    EXPECT_EQ(exports->midiChoices().tables().channel[2], kMidiDrumChannel);
    EXPECT_EQ(exports->midiChoices().tables().program[2], 13);

    route(driver->clickItem(kInstruments, 3));
    // Flute is the fourth instrument but gets channel index 2: Piano and Bass took 0 and 1, and
    // the snare on the drum channel uses up no melodic one.
    EXPECT_EQ(popup->list(kChannels).current(), 2) << "the third melodic instrument";
    EXPECT_EQ(popup->list(kPrograms).count(), 128);
    // Going back to the snare has to swap the program list to the drums again and find entry 13
    // still selected.
    route(driver->clickItem(kInstruments, 2));
    EXPECT_EQ(popup->list(kPrograms).count(), 62);
    EXPECT_EQ(popup->list(kPrograms).current(), 13);

    // The next showing starts where this one ended.
    popup->close(driver->in);
    popup->show(PopupKind::MidiExport);
    EXPECT_EQ(popup->list(kInstruments).current(), 2);
    EXPECT_EQ(popup->list(kChannels).current(), 9);
    EXPECT_EQ(popup->list(kPrograms).current(), 13);
}

TEST_F(MidiExportPopup, AnInstrumentNamedLikeALibraryDrumStartsOnThatDrum)
{
    exports.reset();
    host = std::make_unique<test::FakeExportHost>(songWithInstruments({"Piano", "Big Boom"}));
    // In place before the module is built, so it is there when the instruments are first met. The
    // name leads to note 36 only through this library entry.
    host->drums = {{"Big Boom", 36}};
    popup = std::make_unique<Popup>();
    driver = std::make_unique<test::PopupDriver>(*popup);
    exports = std::make_unique<DesktopExport>(*host, *popup, driver->in);
    popup->show(PopupKind::MidiExport);
    EXPECT_EQ(exports->midiChoices().tables().channel[1], kMidiDrumChannel);
    EXPECT_EQ(exports->midiChoices().tables().program[1] + kMidiDrumFirstNote, 36);
    // Piano matches no drum, so the library's entry must not pull it onto the drum channel.
    EXPECT_NE(exports->midiChoices().tables().channel[0], kMidiDrumChannel);
}

} // namespace
} // namespace quorvel

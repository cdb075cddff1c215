#include "config/ini_document.h"
#include "config/key_map.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// SFML 2.5 key codes used below.
constexpr int kA = 0, kE = 4, kQ = 16, kR = 17, kS = 18, kW = 22, kNum7 = 33, kNumpad7 = 82;

// Covers codes -1 to 108, the range a preset can map. A negative note means that the key has none.
int mappedKeys(const NoteKeyMap& map)
{
    int n = 0;
    for (int code = -1; code < 109; ++code)
        n += noteForKey(map, code) >= 0 ? 1 : 0;
    return n;
}

TEST(KeyMap, PresetTextsSplitTheFirstCodeAtACommaAndTheRestAtSpacesCommasAndDots)
{
    struct Case {
        const char* text;
        int mapped;
    };
    // The third text has runs of separators. They must not count as codes, or 22 would no longer
    // play offset 1.
    for (const Case& c :
         {Case{"16,22,4,17", 4}, Case{"16,22.4 17", 4}, Case{"16, ,22..4  17", 4}}) {
        NoteKeyMap map;
        applyPresetText(map, c.text);
        EXPECT_EQ(noteForKey(map, kQ), 0) << c.text;
        EXPECT_EQ(noteForKey(map, kW), 1) << c.text;
        EXPECT_EQ(noteForKey(map, kE), 2) << c.text;
        EXPECT_EQ(noteForKey(map, kR), 3) << c.text;
        EXPECT_EQ(mappedKeys(map), c.mapped) << c.text;
        // The index is the note offset and not the key code: Q has code 16 but plays offset 0.
        EXPECT_EQ(map.keyRows[0], "Q");
        EXPECT_EQ(map.keyRows[3], "R");
        EXPECT_EQ(map.keyRows[4], "");
    }
}

TEST(KeyMap, PresetEdgesEmptyOutOfRangeAndUnknownKeys)
{
    NoteKeyMap map;
    applyPresetText(map, "16,22");
    applyPresetText(map, ""); // clears what was there
    EXPECT_EQ(mappedKeys(map), 0);

    // The place in the text decides the offset, and a code out of range still uses up its place.
    // 200 and -5 take 0 and 1, so -1 plays 2 and 108 plays 3, while 109 is dropped.
    applyPresetText(map, "200,-5,-1,108,109");
    EXPECT_EQ(noteForKey(map, -1), 2); // a key the window library cannot identify
    EXPECT_EQ(noteForKey(map, 108), 3);
    EXPECT_EQ(mappedKeys(map), 2);

    // Without a comma the whole text is the first code.
    applyPresetText(map, "16 22 4");
    // Only the leading digits of that single piece count, so "16 22 4" maps key 16 alone.
    EXPECT_EQ(noteForKey(map, kQ), 0);
    EXPECT_EQ(mappedKeys(map), 1);

    IniDocument presets;
    ASSERT_TRUE(presets.loadText("[defaultKeyboardMappings]\nQWERTZ = 25,18\n").ok);
    applyKeyboardPreset(map, presets, "QWERTZ");
    EXPECT_EQ(noteForKey(map, 25), 0);
    applyKeyboardPreset(map, presets, "AZERTY"); // a preset the file lacks maps nothing
    // Applying a preset clears the map first, so nothing of QWERTZ remains.
    EXPECT_EQ(mappedKeys(map), 0);
}

TEST(KeyMap, AssigningTheSelectedRowSwapsWithTheKeysThatHadIt)
{
    NoteKeyMap map;
    applyPresetText(map, "16,22,4,17,0,1"); // Q W E R A B: offsets 0..5, B (code 1) plays 5
    map.selectedRow = 5;
    EXPECT_TRUE(assignKeyToNote(map, kS)); // S had no note
    EXPECT_EQ(noteForKey(map, kS), 5);
    // The swap also hands over "no note": S had none, so the key that played 5 ends up unmapped.
    EXPECT_EQ(noteForKey(map, 1), -1);
    EXPECT_EQ(map.keyRows[5], "S");

    // A key that had a note gives it to the keys that had the selected one.
    map.selectedRow = 0;
    EXPECT_TRUE(assignKeyToNote(map, kA)); // A had 4, Q had 0
    EXPECT_EQ(noteForKey(map, kA), 0);
    EXPECT_EQ(noteForKey(map, kQ), 4);
    EXPECT_EQ(map.keyRows[4], "Q");
}

TEST(KeyMap, UpAndDownMoveTheListAndNeverAssign)
{
    NoteKeyMap map;
    applyPresetText(map, "16,22");
    const NoteKeyMap before = map;
    map.selectedRow = 1;
    EXPECT_FALSE(assignKeyToNote(map, kKeyUp));
    EXPECT_FALSE(assignKeyToNote(map, kKeyDown));
    EXPECT_EQ(map.entries, before.entries);
}

// With no row selected (an empty list selection), a key press must not hand the pressed key's
// old note to every unmapped key.
TEST(KeyMap, NoSelectedRowAssignsAndResetsNothing)
{
    // The two values just outside the valid rows, one at each end. -1 is also what noteForKey
    // returns for an unmapped key, so a swap on that row would match all of those.
    for (int row : {-1, kNoteSlotCount}) {
        NoteKeyMap map;
        applyPresetText(map, "16,22,4");
        const NoteKeyMap before = map;
        map.selectedRow = row;
        EXPECT_FALSE(assignKeyToNote(map, kE)) << row;
        EXPECT_FALSE(assignKeyToNote(map, kS)) << row;
        resetNoteKey(map);
        EXPECT_EQ(map.entries, before.entries) << row;
        EXPECT_EQ(mappedKeys(map), 3) << row;
    }
}

TEST(KeyMap, ResetUnmapsEveryKeyOfTheRow)
{
    NoteKeyMap map;
    applyPresetText(map, "16,22");
    // Written directly because assignKeyToNote swaps notes and would take C away from Q instead of
    // sharing it.
    map.entries[kA + 1] = 0; // A shares C with Q
    map.selectedRow = 0;
    resetNoteKey(map);
    EXPECT_EQ(noteForKey(map, kQ), -1);
    EXPECT_EQ(noteForKey(map, kA), -1);
    EXPECT_EQ(noteForKey(map, kW), 1);
    EXPECT_EQ(map.keyRows[0], "");
}

TEST(KeyMap, DisplayShowsTheHighestCodeAndNoOffsetAbove35)
{
    NoteKeyMap map;
    map.entries[kA + 1] = 7;
    map.entries[kNum7 + 1] = 7;
    map.entries[kNumpad7 + 1] = 9;
    map.entries[kS + 1] = 40; // stored and played, not shown
    refreshKeyMapDisplay(map);
    // A (code 0) and 7 (code 33) both play offset 7, but a row has room for one name and the
    // higher code wins.
    EXPECT_EQ(map.keyRows[7], "7");
    EXPECT_EQ(map.keyRows[9], "NP 7");
    EXPECT_EQ(noteForKey(map, kS), 40);
    for (const std::string& row : map.keyRows)
        EXPECT_NE(row, "S");
}

TEST(KeyMap, KeyNamesFollowSfmlCodes)
{
    struct Case {
        int code;
        const char* name;
    };
    // Codes -1 and 108 can be mapped to notes but have no name of their own, so both show as
    // "Unknown".
    const Case cases[] = {
        {0, "A"},         {25, "Z"},       {26, "0"},        {35, "9"},   {36, "Escape"},
        {46, "LBracket"}, {48, ";"},       {53, "\\"},       {56, "-"},   {57, "Space"},
        {59, "Back"},     {66, "Delete"},  {67, "+"},        {70, "/"},   {73, "UP"},
        {75, "NP 0"},     {84, "NP 9"},    {85, "F1"},       {99, "F15"}, {100, "Paues"},
        {101, "!"},       {-1, "Unknown"}, {108, "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyName(c.code), c.name) << c.code;
}

TEST(KeyMap, NoteRowNames)
{
    EXPECT_EQ(noteRowName(0), "C");
    EXPECT_EQ(noteRowName(1), "C#");
    // An octave has 12 offsets: 13 is 12 + 1, the C# one octave up, and 35 is 2 * 12 + 11, the B
    // two octaves up.
    EXPECT_EQ(noteRowName(13), "C# +1 oct");
    EXPECT_EQ(noteRowName(35), "B+2 oct");
}

TEST(KeyMap, StoredMapRoundTripsThroughTheSettings)
{
    NoteKeyMap map;
    applyPresetText(map, "16,22,4");
    IniDocument ini;
    writeKeyMap(map, ini);
    NoteKeyMap back;
    readKeyMap(back, ini);
    EXPECT_EQ(back.entries, map.entries);
    // The names match as well, so readKeyMap leaves the display ready without a separate refresh.
    EXPECT_EQ(back.keyRows, map.keyRows);
}

// A hand-edited config.ini: offsets that no note can have read as unmapped, so the octave added
// to an offset cannot overflow; offsets a preset may give above the 36 shown still play.
TEST(KeyMap, StoredOffsetsOutsideTheNotesReadAsUnmapped)
{
    IniDocument ini;
    ASSERT_TRUE(ini.loadText("[keyboardMappings]\n1 = 2147483647\n2 = 2147483600\n3 = -5\n"
                             "4 = 99999999999\n5 = 127\n6 = 128\n7 = 40\n")
                    .ok);
    NoteKeyMap map;
    readKeyMap(map, ini);
    for (int code : {0, 1, 2, 3, 5})
        EXPECT_EQ(noteForKey(map, code), -1) << code;
    EXPECT_EQ(noteForKey(map, 4), 127);
    EXPECT_EQ(noteForKey(map, 6), 40);
    EXPECT_EQ(mappedKeys(map), 2);
}

TEST(KeyMap, FirstStartPresetFromTheXkbLayout)
{
    struct Case {
        const char* layouts;
        int group;
        const char* preset;
    };
    // The group is an index from 0 into the comma-separated layouts, so "us,fr" with group 1 means
    // fr. Group 5 of "de,us" is past the end and falls back to the first, de. A variant in
    // brackets is ignored, and an unlisted or empty layout gives QWERTY.
    const Case cases[] = {
        {"us", 0, "QWERTY"},
        {"fr", 0, "AZERTY"},
        {"be", 0, "AZERTY"},
        {"de", 0, "QWERTZ"},
        {"at", 0, "QWERTZ"},
        {"ch", 0, "QWERTZ"},
        {"es", 0, "QWERTY-Spain"},
        {"ca", 0, "QWERTY-Canada"},
        {"us,fr", 1, "AZERTY"},
        {"us,fr", 0, "QWERTY"},
        {"de,us", 5, "QWERTZ"},
        {"gb", 0, "QWERTY"},
        {"fr(azerty),us", 0, "AZERTY"},
        {"", 0, "QWERTY"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(presetForLayout(layoutCodeForGroup(c.layouts, c.group)), c.preset)
            << c.layouts << " group " << c.group;
}

} // namespace
} // namespace quorvel

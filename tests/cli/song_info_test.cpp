/*
 * Checks the JSON and text descriptions of a song and the escaping of strings for a terminal. One
 * builder returns a fresh engine with known values, so a test may change its song without
 * affecting another. JSON output is parsed again before it is compared, which checks that it is
 * valid and makes spacing and key order irrelevant. The text summary is searched for exact pieces
 * instead, because its column spacing is part of what is expected. The last test calls the
 * escaping function directly, with the same escapes the summary must show for names.
 */
#include "cli/cli_context.h"
#include "cli/song_info.h"
#include "engine/song.h"
#include "engine/voice.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace quorvel {
namespace {

using nlohmann::json;

// 64 + 32 rows at 60 BPM and one row per beat: 96 seconds.
std::unique_ptr<FmEngine> ninetySixSeconds()
{
    std::unique_ptr<FmEngine> engine = createEngine();
    // Short-circuit order matters: pattern 1 can be resized once the count is 2. A failure throws
    // because ASSERT_ macros need a function returning void; gtest then reports the calling test
    // as failed.
    if (!engine || !setPatternCount(*engine, 2) || !resizePattern(*engine, 0, 64, false) ||
        !resizePattern(*engine, 1, 32, false) || !setInstrumentCount(*engine, 2))
        throw std::runtime_error("song set-up failed");
    FmEngine& e = *engine;
    std::strcpy(e.title, "Night drive");
    std::strcpy(e.author, "Ada");
    std::strcpy(e.comments, "two\nlines");
    // One row lasts 60 / (60 x 1) = 1 second, so a length in seconds equals the number of rows.
    e.songTempo = 60;
    e.rowsPerBeat = 1;
    e.globalVolume = 70;
    e.transpose = -3;
    e.songReverbFeedback = 0.875f;
    e.roomSize = 0.55f;
    // Channel 23 is the last of 24, so a list that stops early is noticed.
    e.channels[23].initialPan = 255;
    e.channels[23].initialVolume = 12;
    e.channels[23].initialReverb = 34;
    std::strcpy(e.instruments[1].name, "Bass");
    e.instruments[1].volume = 80;
    // Last row and last channel of pattern 1: the arguments after the engine are pattern, row and
    // channel.
    cellAt(e, 1, 31, 23) = {kNoteOff, kEmpty, kEmpty, kEmpty, kEmpty};
    cellAt(e, 0, 2, 5) = {60, 1, 99, 'M', 40};
    // A cleared effect keeps its value byte: still an empty cell, left out of the list.
    cellAt(e, 0, 0, 0) = {kEmpty, kEmpty, kEmpty, kEmpty, 0};
    return engine;
}

TEST(SongInfoJson, HoldsTheSongSettingsChannelsInstrumentsAndCells)
{
    auto song = ninetySixSeconds();
    const json info = json::parse(formatSongInfoJson(*song, true));
    EXPECT_EQ(info["title"], "Night drive");
    EXPECT_EQ(info["author"], "Ada");
    EXPECT_EQ(info["comments"], "two\nlines");
    EXPECT_EQ(info["tempo"], 60);
    EXPECT_EQ(info["rowsPerBeat"], 1);
    EXPECT_EQ(info["globalVolume"], 70);
    EXPECT_EQ(info["transpose"], -3);
    EXPECT_EQ(info["reverb"], 0.875);
    // 0.55f widened to double is about 0.55000001, so this exact comparison needs the float
    // written with its short decimal form. 0.875 is exact in binary and would pass either way.
    EXPECT_EQ(info["roomSize"], 0.55);
    EXPECT_DOUBLE_EQ(info["lengthSeconds"].get<double>(), 96.0);
    ASSERT_EQ(info["channels"].size(), 24u);
    // The extra parentheses stop the preprocessor from splitting the macro argument at the commas
    // inside the braces.
    EXPECT_EQ(info["channels"][23], (json{{"pan", 255}, {"volume", 12}, {"reverb", 34}}));
    ASSERT_EQ(info["instruments"].size(), 2u);
    EXPECT_EQ(info["instruments"][1], (json{{"name", "Bass"}, {"volume", 80}}));
    ASSERT_EQ(info["patterns"].size(), 2u);
    EXPECT_EQ(info["patterns"][0]["rows"], 64);
    // An entry is row, channel, then the cell's five fields, with a letter effect as a
    // one-character string.
    EXPECT_EQ(info["patterns"][0]["cells"], json::parse(R"([[2, 5, 60, 1, 99, "M", 40]])"));
    // Empty fields appear as 255, but an empty effect as null.
    EXPECT_EQ(info["patterns"][1]["cells"], json::parse(R"([[31, 23, 128, 255, 255, null, 255]])"));

    const json plain = json::parse(formatSongInfoJson(*song, false));
    // Uses contains because [] with an absent key on a const json is undefined behaviour.
    EXPECT_FALSE(plain["patterns"][0].contains("cells"));
}

// Songs from other systems may hold any bytes in their strings and cells: the output must stay
// valid JSON instead of failing.
TEST(SongInfoJson, StaysValidForBytesThatAreNotTextOrLetters)
{
    auto song = ninetySixSeconds();
    std::strcpy(song->title, "Caf\xE9");
    // Filling the whole array leaves no terminator, so the formatter has to stop at the array's
    // size, 24 characters, instead of searching for a NUL.
    std::memset(song->instruments[0].name, 'n', sizeof song->instruments[0].name); // no NUL
    cellAt(*song, 0, 1, 1) = {1, 2, 3, 7, 4};
    const json info = json::parse(formatSongInfoJson(*song, true));
    // A lone E9 byte is not valid UTF-8 and becomes U+FFFD, whose encoding is EF BF BD.
    EXPECT_EQ(info["title"], "Caf\xEF\xBF\xBD");
    EXPECT_EQ(info["instruments"][0]["name"], std::string(24, 'n'));
    // Effect 7 is not a letter and is written as a number. The cell comes first because row 1
    // precedes the builder's cell in row 2.
    EXPECT_EQ(info["patterns"][0]["cells"][0], json::parse("[1, 1, 1, 2, 3, 7, 4]"));
}

// The JSON is written piece by piece: empty lists must still close into valid JSON.
TEST(SongInfoJson, EmptyListsStayValid)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    ASSERT_TRUE(setInstrumentCount(*engine, 0));
    ASSERT_TRUE(setPatternCount(*engine, 0));
    json info = json::parse(formatSongInfoJson(*engine, true));
    // An absent key would read as null here, which differs from an empty array.
    EXPECT_EQ(info["instruments"], json::array());
    EXPECT_EQ(info["patterns"], json::array());
    // Patterns created by raising the count start with one row and no cells, so this puts empty
    // lists inside a list that is not empty.
    ASSERT_TRUE(setPatternCount(*engine, 2));
    info = json::parse(formatSongInfoJson(*engine, true));
    EXPECT_EQ(info["patterns"],
              json::parse(R"([{"rows": 1, "cells": []}, {"rows": 1, "cells": []}])"));
}

TEST(SongInfoText, ListsTheSummaryWithLengthAndPatternRuns)
{
    auto song = ninetySixSeconds();
    ASSERT_TRUE(setPatternCount(*song, 3)); // a third pattern of one row adds one second
    const std::string text = formatSongInfoText(*song);
    for (const char* line :
         {"Title:                  Night drive\n", "Author:                 Ada\n",
          "Tempo:                  60 BPM\n", "Rows per quarter note:  1\n",
          "Global volume:          70\n", "Transpose:              -3\n",
          "Length:                 1:37\n", "Patterns:               3 (64 rows, 32 rows, 1 row)\n",
          "Instruments:            2\n", "    1  Bass                      volume 80\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "in\n" << text;

    // Lengths are now 64, 32, 32: equal neighbours are joined into one run with a count.
    ASSERT_TRUE(resizePattern(*song, 2, 32, false));
    EXPECT_NE(formatSongInfoText(*song).find("(64 rows, 2 x 32 rows)"), std::string::npos);
}

// A song's names are the file's bytes: in the text summary they cannot clear the screen, set the
// terminal's title, forge a line or pass invalid UTF-8 to the terminal.
TEST(SongInfoText, NamesAreShownWithControlsAndInvalidBytesEscaped)
{
    auto song = ninetySixSeconds();
    // The literal is split after \x07 because a hex escape takes as many hex digits as follow, and
    // the F and a of "Fake" are hex digits.
    std::strcpy(song->title, "\x1b[2J\x1b]0;owned\x07"
                             "Fake\r\nTitle:  x");
    // FF can never occur in UTF-8, C3 A9 is a complete character and must stay, and E2 82 is a
    // three-byte character cut short.
    std::strcpy(song->author, "Z\xFF\xC3\xA9\xE2\x82");
    std::strcpy(song->instruments[1].name, "Bass\tline\\");
    const std::string text = formatSongInfoText(*song);
    EXPECT_NE(text.find("Title:                  \\x1B[2J\\x1B]0;owned\\x07Fake\\r\\nTitle:  x\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Author:                 Z\\xFF\xC3\xA9\\xE2\\x82\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("    1  Bass\\tline\\\\"), std::string::npos) << text;
    // The cast is needed where char is signed: bytes from 0x80 up would be negative and fail the
    // comparison.
    for (char c : text)
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
}

TEST(TerminalText, EscapesWhatATerminalWouldActOnAndKeepsText)
{
    // Invalid sequences are escaped byte by byte: an overlong form, a surrogate, a value above
    // U+10FFFF and a cut character. C1 controls are valid UTF-8, so they are escaped as code
    // points. Doubling the backslash keeps typed text such as \x1B distinct from an escaped byte.
    // The NUL case passes its length, since the string would otherwise end at the NUL.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[31m\x7f", "\\x1B[31m\\x7F"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"back\\slash", "back\\\\slash"},
        {"\xC2\x9B"
         "2J \xC2\x85",
         "\\u009B2J \\u0085"}, // C1 CSI and NEL
        {"\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80",
         "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
        {"cut \xE2\x82", "cut \\xE2\\x82"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalText(c.in), c.out) << c.in;
}

} // namespace
} // namespace quorvel

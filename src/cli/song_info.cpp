/*
 * Renders the song held by an FmEngine in two forms, aligned text for a terminal and JSON. Both
 * copy the fixed-size name arrays through the same bounded helper; the text form then escapes them
 * for the terminal, while the JSON form leaves escaping to the library. The JSON frame of braces,
 * brackets and commas is written by hand and the library serialises only the values inside it, so
 * the separators here must stay balanced for the output to parse.
 */
#include "cli/song_info.h"

#include "cli/cli_context.h"
#include "engine/conversions.h"
#include "engine/song.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <sstream>

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

// strnlen stops at the capacity, so an array filled to its last byte with no NUL is copied whole
// without reading past its end.
std::string field(const char* text, size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

// The file keeps reverb values in steps of 1/160; showing them at that precision prints the
// value the user set (0.55) rather than its float neighbour (0.550000011920929).
double reverbValue(float value)
{
    // The widening to double comes before the multiplication: 0.55f * 160 is about 88.000002,
    // which rounds to 88, and 88 / 160.0 gives 0.55.
    return roundHalfAwayToInt(double(value) * 160) / 160.0;
}

std::string minutesSeconds(double seconds)
{
    // Fractions are dropped, not rounded: 125.9 seconds becomes 125 and prints "2:05". Minutes do
    // not roll over into hours, so 3600 seconds prints "60:00".
    const int32_t total = floorToInt(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", total / 60, total % 60);
    return text;
}

// Runs of equal row counts: "2 x 64 rows, 32 rows".
std::string patternRows(const FmEngine& engine)
{
    std::ostringstream text;
    // p stands on the first pattern of a run and advances by the run's length at the end of the
    // body. For rows 64, 64, 32 the first pass finds run = 2 and moves p to 2, and the second
    // writes the single 32.
    for (uint32_t p = 0; p < engine.patternCount;) {
        uint32_t run = 1;
        // The bound is tested before the index, so the comparison stops at the last pattern in
        // use.
        while (p + run < engine.patternCount &&
               engine.patternRows[p + run] == engine.patternRows[p])
            ++run;
        if (p > 0)
            text << ", ";
        if (run > 1)
            text << run << " x ";
        text << engine.patternRows[p] << (engine.patternRows[p] == 1 ? " row" : " rows");
        p += run;
    }
    return text.str();
}

std::string compact(const Json& value)
{
    // An indent of -1 keeps the value on one line. The replace handler matters because song
    // strings can hold any bytes: the default handler throws on invalid UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json effectJson(uint8_t effect)
{
    if (effect == kEmpty)
        return nullptr;
    // Byte 67 goes out as the string "C", while byte 7, which is no capital letter, goes out as
    // the number 7.
    if (effect >= 'A' && effect <= 'Z')
        return std::string(1, static_cast<char>(effect));
    return effect;
}

} // namespace

std::string formatSongInfoText(FmEngine& engine)
{
    // The names are the file's bytes: shown escaped, they cannot clear the screen, set the
    // terminal's title or forge lines.
    std::ostringstream text;
    // Labels in a column of 24 characters, values after them.
    auto line = [&](const std::string& label, const auto& value) {
        // "Tempo:" has 6 characters and gets 18 spaces; a label of 24 or more still gets one, so
        // it never touches its value.
        text << label << std::string(label.size() < 24 ? 24 - label.size() : 1, ' ') << value
             << '\n';
    };
    line("Title:", terminalText(field(engine.title, sizeof engine.title)));
    line("Author:", terminalText(field(engine.author, sizeof engine.author)));
    line("Tempo:", std::to_string(engine.songTempo) + " BPM");
    // The int casts here and below make a byte-sized field print as a number; a stream would write
    // it as a character.
    line("Rows per quarter note:", int(engine.rowsPerBeat));
    line("Global volume:", int(engine.globalVolume));
    line("Transpose:", int(engine.transpose));
    line("Length:", minutesSeconds(songLength(engine)));
    line("Patterns:", std::to_string(engine.patternCount) + " (" + patternRows(engine) + ")");
    line("Instruments:", int(engine.instrumentCount));
    for (int i = 0; i < engine.instrumentCount; ++i) {
        const Instrument& instrument = engine.instruments[size_t(i)];
        char number[8];
        // Five digits, two spaces and the NUL fill the 8 bytes exactly, so a wider field needs a
        // larger buffer.
        std::snprintf(number, sizeof number, "%5d  ", i);
        std::string name = terminalText(field(instrument.name, sizeof instrument.name));
        // The max pads short names to 24 bytes but never cuts a longer one, which pushes its
        // volume to the right instead.
        name.resize(std::max<size_t>(name.size(), 24), ' ');
        text << number << name << "  volume " << int(instrument.volume) << '\n';
    }
    return text.str();
}

void writeSongInfoJson(std::ostream& out, FmEngine& engine, bool withCells)
{
    const double seconds = songLength(engine);
    // ordered_json keeps insertion order, so the assignments below fix the order of the keys in
    // the output.
    Json head;
    head["title"] = field(engine.title, sizeof engine.title);
    head["author"] = field(engine.author, sizeof engine.author);
    head["comments"] = field(engine.comments, sizeof engine.comments);
    head["tempo"] = engine.songTempo;
    head["rowsPerBeat"] = engine.rowsPerBeat;
    head["globalVolume"] = engine.globalVolume;
    head["transpose"] = engine.transpose;
    head["reverb"] = reverbValue(engine.songReverbFeedback);
    head["roomSize"] = reverbValue(engine.roomSize);
    // Rounds to milliseconds: 125.43219 becomes 125432 and then 125.432.
    head["lengthSeconds"] = std::round(seconds * 1000) / 1000;

    // The library writes every value; the layout is one line per field and per list entry, so
    // that the largest song (1.5 million cells) streams out with little memory and stays readable.
    out << "{\n";
    // Every field ends with a comma, even the last, because "channels" always follows.
    for (auto it = head.begin(); it != head.end(); ++it)
        out << "  " << compact(it.key()) << ": " << compact(it.value()) << ",\n";

    out << "  \"channels\": [";
    for (int c = 0; c < kChannelCount; ++c) {
        const Channel& channel = engine.channels[c];
        // The separator is written before an entry, and only the first goes without a comma, so
        // none is left dangling before the closing bracket.
        out << (c ? ",\n    " : "\n    ")
            << compact(Json{{"pan", channel.initialPan},
                            {"volume", channel.initialVolume},
                            {"reverb", channel.initialReverb}});
    }
    out << "\n  ],\n";

    out << "  \"instruments\": [";
    for (int i = 0; i < engine.instrumentCount; ++i) {
        const Instrument& instrument = engine.instruments[size_t(i)];
        out << (i ? ",\n    " : "\n    ")
            << compact(Json{{"name", field(instrument.name, sizeof instrument.name)},
                            {"volume", instrument.volume}});
    }
    out << (engine.instrumentCount ? "\n  ],\n" : "],\n");

    out << "  \"patterns\": [";
    for (uint32_t p = 0; p < engine.patternCount; ++p) {
        out << (p ? ",\n    " : "\n    ") << "{\"rows\": " << engine.patternRows[p];
        if (withCells) {
            out << ", \"cells\": [";
            // Empty cells are skipped, so row and channel can't tell which cell is the first one
            // written; this flag decides the comma and the form of the closing bracket.
            bool any = false;
            for (uint32_t row = 0; row < engine.patternRows[p]; ++row) {
                for (uint32_t c = 0; c < uint32_t(kChannelCount); ++c) {
                    const PatternCell& cell = cellAt(engine, p, row, c);
                    // A cleared effect keeps its value byte: the cell is still empty.
                    if (cell.note == kEmpty && cell.instrument == kEmpty && cell.volume == kEmpty &&
                        cell.effect == kEmpty)
                        continue;
                    // A list that starts with a number becomes a JSON array, unlike the key and
                    // value pairs above, which become an object. A cell might read
                    // [4,2,60,1,255,null,0].
                    out << (any ? ",\n      " : "\n      ")
                        << compact(Json{row, c, cell.note, cell.instrument, cell.volume,
                                        effectJson(cell.effect), cell.effectValue});
                    any = true;
                }
            }
            out << (any ? "\n    ]" : "]");
        }
        out << "}";
    }
    out << (engine.patternCount ? "\n  ]\n}\n" : "]\n}\n");
}

std::string formatSongInfoJson(FmEngine& engine, bool withCells)
{
    // The whole text is built in memory here; for a large song with cells, writing straight to a
    // stream avoids that.
    std::ostringstream out;
    writeSongInfoJson(out, engine, withCells);
    return out.str();
}

} // namespace quorvel

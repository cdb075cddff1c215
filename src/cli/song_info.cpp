#include "cli/song_info.h"

#include "engine/conversions.h"
#include "engine/song.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <sstream>

namespace quorvel {

namespace {

using Json = nlohmann::ordered_json;

std::string field(const char* text, size_t capacity)
{
    return std::string(text, strnlen(text, capacity));
}

// The file keeps reverb values in steps of 1/160; showing them at that precision prints the
// value the user set (0.55) rather than its float neighbour (0.550000011920929).
double reverbValue(float value)
{
    return roundHalfAwayToInt(double(value) * 160) / 160.0;
}

std::string minutesSeconds(double seconds)
{
    const int32_t total = floorToInt(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", total / 60, total % 60);
    return text;
}

// Runs of equal row counts: "2 x 64 rows, 32 rows".
std::string patternRows(const FmEngine& engine)
{
    std::ostringstream text;
    for (uint32_t p = 0; p < engine.patternCount;) {
        uint32_t run = 1;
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

Json effectJson(uint8_t effect)
{
    if (effect == kEmpty)
        return nullptr;
    if (effect >= 'A' && effect <= 'Z')
        return std::string(1, static_cast<char>(effect));
    return effect;
}

} // namespace

std::string formatSongInfoText(FmEngine& engine)
{
    std::ostringstream text;
    // Labels in a column of 24 characters, values after them.
    auto line = [&](const std::string& label, const auto& value) {
        text << label << std::string(label.size() < 24 ? 24 - label.size() : 1, ' ') << value
             << '\n';
    };
    line("Title:", field(engine.title, sizeof engine.title));
    line("Author:", field(engine.author, sizeof engine.author));
    line("Tempo:", std::to_string(engine.songTempo) + " BPM");
    line("Rows per quarter note:", int(engine.rowsPerBeat));
    line("Global volume:", int(engine.globalVolume));
    line("Transpose:", int(engine.transpose));
    line("Length:", minutesSeconds(songLength(engine)));
    line("Patterns:", std::to_string(engine.patternCount) + " (" + patternRows(engine) + ")");
    line("Instruments:", int(engine.instrumentCount));
    for (int i = 0; i < engine.instrumentCount; ++i) {
        const Instrument& instrument = engine.instruments[size_t(i)];
        char number[8];
        std::snprintf(number, sizeof number, "%5d  ", i);
        std::string name = field(instrument.name, sizeof instrument.name);
        name.resize(std::max<size_t>(name.size(), 24), ' ');
        text << number << name << "  volume " << int(instrument.volume) << '\n';
    }
    return text.str();
}

std::string formatSongInfoJson(FmEngine& engine, bool withCells)
{
    const double seconds = songLength(engine);
    Json info;
    info["title"] = field(engine.title, sizeof engine.title);
    info["author"] = field(engine.author, sizeof engine.author);
    info["comments"] = field(engine.comments, sizeof engine.comments);
    info["tempo"] = engine.songTempo;
    info["rowsPerBeat"] = engine.rowsPerBeat;
    info["globalVolume"] = engine.globalVolume;
    info["transpose"] = engine.transpose;
    info["reverb"] = reverbValue(engine.songReverbFeedback);
    info["roomSize"] = reverbValue(engine.roomSize);
    info["lengthSeconds"] = std::round(seconds * 1000) / 1000;

    Json channels = Json::array();
    for (const Channel& channel : engine.channels)
        channels.push_back(Json{{"pan", channel.initialPan},
                                {"volume", channel.initialVolume},
                                {"reverb", channel.initialReverb}});
    info["channels"] = std::move(channels);

    Json instruments = Json::array();
    for (int i = 0; i < engine.instrumentCount; ++i) {
        const Instrument& instrument = engine.instruments[size_t(i)];
        instruments.push_back(Json{{"name", field(instrument.name, sizeof instrument.name)},
                                   {"volume", instrument.volume}});
    }
    info["instruments"] = std::move(instruments);

    Json patterns = Json::array();
    for (uint32_t p = 0; p < engine.patternCount; ++p) {
        Json pattern{{"rows", engine.patternRows[p]}};
        if (withCells) {
            Json cells = Json::array();
            for (uint32_t row = 0; row < engine.patternRows[p]; ++row) {
                for (uint32_t c = 0; c < uint32_t(kChannelCount); ++c) {
                    const PatternCell& cell = cellAt(engine, p, row, c);
                    if (cell.note == kEmpty && cell.instrument == kEmpty && cell.volume == kEmpty &&
                        cell.effect == kEmpty && cell.effectValue == kEmpty)
                        continue;
                    cells.push_back(Json{row, c, cell.note, cell.instrument, cell.volume,
                                         effectJson(cell.effect), cell.effectValue});
                }
            }
            pattern["cells"] = std::move(cells);
        }
        patterns.push_back(std::move(pattern));
    }
    info["patterns"] = std::move(patterns);
    return info.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace quorvel

// Shared fixtures of the exchange tests: a temporary folder, small songs and file readers.
#pragma once

#include "../support/temp_folder.h"

#include "engine/fm_engine.h"
#include "engine/song.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
inline uint16_t le16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// A song of `patterns` patterns of `rows` rows, one default instrument, and on every pattern's row
// 0 a note on each channel of `channels` (channel c plays note 48 + 7 c).
inline std::unique_ptr<FmEngine> makeSong(int patterns, int rows, std::vector<int> channels = {0},
                                          int rate = 48000)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    EXPECT_TRUE(engine);
    EXPECT_EQ(setSampleRate(*engine, rate), 1);
    newSong(*engine);
    EXPECT_EQ(setInstrumentCount(*engine, 1), 1);
    setDefaultInstrument(*engine, 0);
    for (int p = 0; p < patterns; ++p) {
        EXPECT_EQ(insertPattern(*engine, static_cast<uint32_t>(rows), static_cast<uint32_t>(p)), 1);
        for (int c : channels) {
            PatternCell& cell = cellAt(*engine, p, 0, c);
            cell.note = static_cast<uint8_t>(48 + 7 * c);
            cell.instrument = 0;
            cell.volume = 99;
        }
    }
    return engine;
}

// Frames of one row at the song's tempo (120 BPM, 4 rows per beat unless changed): the sequencer
// advances rows on 8-frame block boundaries.
inline uint64_t rowFrames(const FmEngine& engine)
{
    const double exact = 60.0 * engine.sampleRate / (engine.rowsPerBeat * engine.songTempo);
    return static_cast<uint64_t>(std::ceil(exact / 8)) * 8;
}

} // namespace quorvel::test

// Every picture of the icon atlas: where the program reads it. The generator draws each region and
// the resource tests check that no two overlap and that none is left empty.
#pragma once

#include <string>
#include <vector>

namespace quorvel::tools {

struct AtlasRegion {
    std::string name;
    int left, top, width, height;
};

inline constexpr int kAtlasSize = 1024;

// The piano-roll key tiles stand at x 0, below the top-bar background: seven white keys
// C D E F G A B at the rows the piano roll reads, and the black key under them.
inline constexpr int kKeyTileLeft = 0;
inline constexpr int kWhiteKeyTop[7] = {160, 174, 188, 203, 216, 229, 243};
inline constexpr int kWhiteKeyHeight[7] = {14, 14, 15, 13, 13, 14, 14};

inline std::vector<AtlasRegion> atlasRegions()
{
    std::vector<AtlasRegion> r = {
        {"check mark", 0, 0, 24, 22},
        {"top-bar background", 0, 27, 32, 32},
        {"about button", 36, 0, 32, 32},
        {"pause button", 36, 32, 32, 32},
        {"song settings tab", 68, 96, 128, 32},
        {"pattern editor tab", 68, 128, 128, 32},
        {"instrument editor tab", 68, 160, 128, 32},
        {"piano roll tab", 196, 96, 32, 32},
        {"editor menu button", 196, 64, 32, 32},
        {"window icon", 228, 64, 32, 32},
        {"about picture", 260, 0, 256, 256},
        {"effect scale strip", 270, 257, 257, 18},
        {"output bar", 300, 330, 220, 28},
    };
    for (int i = 0; i < 12; ++i)
        r.push_back(
            {"top-bar button " + std::to_string(i), 68 + 32 * (i % 4), 32 * (i / 4), 32, 32});
    for (int w = 0; w < 8; ++w)
        r.push_back({"operator waveform " + std::to_string(w), 810, w * 32, 36, 32});
    for (int w = 0; w < 20; ++w)
        r.push_back(
            {"LFO waveform " + std::to_string(w), (w % 13) * 32, 810 + (w / 13) * 36, 32, 36});
    for (int k = 0; k < 7; ++k)
        r.push_back({"white key " + std::to_string(k), kKeyTileLeft, kWhiteKeyTop[k], 57,
                     kWhiteKeyHeight[k]});
    r.push_back({"black key", kKeyTileLeft, 257, 38, 8});
    return r;
}

} // namespace quorvel::tools

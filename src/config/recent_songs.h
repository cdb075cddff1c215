// The recent-songs list: most recent first, no two equal, at most `max` entries, stored in
// config.ini as [recentSongs] "0" .. "max - 1".
#pragma once

#include <string>
#include <vector>

namespace quorvel {

class IniDocument;

// Key names stop at "255", so no list is longer.
inline constexpr int kRecentSongsLimit = 256;

struct RecentSongs {
    std::vector<std::string> entries;
    int max = 10; // [recentSongs] max, clamped to 0..kRecentSongsLimit
};

// Reads max and the non-empty entries; empty keys leave no gap.
void loadRecentSongs(RecentSongs& recent, const IniDocument& settingsIni);

// Moves an existing path to the top, or puts a new one there (dropping the oldest when full).
void addRecentSong(RecentSongs& recent, const std::string& path);

// Removes the first entry equal to path, if any.
void removeRecentSong(RecentSongs& recent, const std::string& path);

// [recentSongs] "0" .. "max - 1": entry i, or "" past the last one.
void writeRecentSongs(const RecentSongs& recent, IniDocument& settingsIni);

} // namespace quorvel

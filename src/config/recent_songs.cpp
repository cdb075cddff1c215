/*
 * Keeps the list free of duplicates and within max while it travels from the settings document
 * into memory and back. Loading sets max, which the adding and writing code then relies on, so
 * loadRecentSongs comes first; the edits touch memory alone until writeRecentSongs copies them
 * into the document.
 */
#include "config/recent_songs.h"

#include "config/ini_document.h"

#include <algorithm>

namespace quorvel {

void loadRecentSongs(RecentSongs& recent, const IniDocument& settingsIni)
{
    recent.max = std::clamp(settingsIni.integer("recentSongs", "max", "10"), 0, kRecentSongsLimit);
    recent.entries.clear();
    for (int i = 0; i < recent.max; ++i) {
        std::string path = settingsIni.value("recentSongs", std::to_string(i), "");
        // A hand-edited file may repeat a path; the list never holds one twice.
        if (!path.empty() &&
            std::find(recent.entries.begin(), recent.entries.end(), path) == recent.entries.end())
            recent.entries.push_back(std::move(path));
    }
}

void addRecentSong(RecentSongs& recent, const std::string& path)
{
    // With max at 0 nothing may be stored, and max - 1 below would turn into a huge size.
    if (path.empty() || recent.max <= 0)
        return;
    auto it = std::find(recent.entries.begin(), recent.entries.end(), path);
    if (it != recent.entries.end()) {
        // Brings the found entry to the front and shifts those before it down one: a, b, c with c
        // added again becomes c, a, b.
        std::rotate(recent.entries.begin(), it, it + 1);
        return;
    }
    // Makes room first: with max 10 and ten entries the list is cut to nine, then grows back to
    // ten.
    if (static_cast<int>(recent.entries.size()) >= recent.max)
        recent.entries.resize(static_cast<size_t>(recent.max - 1));
    recent.entries.insert(recent.entries.begin(), path);
}

void removeRecentSong(RecentSongs& recent, const std::string& path)
{
    auto it = std::find(recent.entries.begin(), recent.entries.end(), path);
    if (it != recent.entries.end())
        recent.entries.erase(it);
}

void writeRecentSongs(const RecentSongs& recent, IniDocument& settingsIni)
{
    // Runs to max rather than to the list's end, so keys left from a longer list are overwritten
    // with empty text.
    for (int i = 0; i < recent.max; ++i) {
        const size_t index = static_cast<size_t>(i);
        settingsIni.setValue("recentSongs", std::to_string(i),
                             index < recent.entries.size() ? recent.entries[index] : "");
    }
}

} // namespace quorvel

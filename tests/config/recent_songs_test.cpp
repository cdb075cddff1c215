/*
 * Checks the list of recently used songs, which holds the newest first, names each path once and
 * is limited by max. The first tests change the list in memory. The later ones go through the
 * section recentSongs of a settings document, where the entries are stored under the keys 0, 1, 2
 * and so on.
 */
#include "config/ini_document.h"
#include "config/recent_songs.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

RecentSongs fullList()
{
    RecentSongs r;
    // Filled directly, since addRecentSong puts each path on top and would reverse the order.
    for (int i = 0; i < 10; ++i)
        r.entries.push_back("/s/" + std::to_string(i) + ".qrvs");
    return r;
}

TEST(RecentSongs, AddingAPathAlreadyInAFullListMovesItToTheTop)
{
    RecentSongs r = fullList();
    addRecentSong(r, "/s/5.qrvs");
    ASSERT_EQ(r.entries.size(), 10u);
    EXPECT_EQ(r.entries[0], "/s/5.qrvs");
    EXPECT_EQ(r.entries[1], "/s/0.qrvs");
    // Only the entries above the old place move down: 0 to 4 are now at 1 to 5, while 6 to 9 stay
    // where they were.
    EXPECT_EQ(r.entries[5], "/s/4.qrvs");
    EXPECT_EQ(r.entries[6], "/s/6.qrvs");
    EXPECT_EQ(r.entries[9], "/s/9.qrvs");
}

TEST(RecentSongs, AddingANewPathToAFullListDropsTheOldest)
{
    RecentSongs r = fullList();
    addRecentSong(r, "/new.qrvs");
    ASSERT_EQ(r.entries.size(), 10u);
    EXPECT_EQ(r.entries[0], "/new.qrvs");
    EXPECT_EQ(r.entries[1], "/s/0.qrvs");
    EXPECT_EQ(r.entries[9], "/s/8.qrvs");
}

TEST(RecentSongs, ComparisonIsExactAndRemoveTakesTheFirstMatch)
{
    RecentSongs r;
    addRecentSong(r, "/a.qrvs");
    addRecentSong(r, "/A.qrvs"); // another file on a case-sensitive file system
    EXPECT_EQ(r.entries, (std::vector<std::string>{"/A.qrvs", "/a.qrvs"}));
    removeRecentSong(r, "/a.qrvs");
    // Removing a path that isn't listed changes nothing.
    removeRecentSong(r, "/not-there.qrvs");
    EXPECT_EQ(r.entries, (std::vector<std::string>{"/A.qrvs"}));
}

TEST(RecentSongs, GapsInTheStoredKeysCloseAndTheNextSaveRenumbers)
{
    IniDocument ini;
    ASSERT_TRUE(ini.loadText("[recentSongs]\nmax = 10\n0 = /one.qrvs\n1 =\n2 = /two.qrvs\n").ok);
    RecentSongs r;
    loadRecentSongs(r, ini);
    EXPECT_EQ(r.entries, (std::vector<std::string>{"/one.qrvs", "/two.qrvs"}));
    writeRecentSongs(r, ini);
    EXPECT_EQ(ini.value("recentSongs", "0", "?"), "/one.qrvs");
    EXPECT_EQ(ini.value("recentSongs", "1", "?"), "/two.qrvs");
    // Unused keys up to max - 1 are overwritten with empty text. Otherwise the old key 2 would
    // bring /two.qrvs back a second time.
    EXPECT_EQ(ini.value("recentSongs", "2", "?"), "");
    EXPECT_EQ(ini.value("recentSongs", "9", "?"), "");
    EXPECT_FALSE(ini.has("recentSongs", "10"));
}

TEST(RecentSongs, MaxIsLimitedToTheKeysThatExist)
{
    struct Case {
        const char* stored;
        int max;
    };
    // The limit is held between 0 and 256, and text that isn't a number counts as 0.
    const Case cases[] = {{"1000", 256}, {"256", 256}, {"-3", 0}, {"x", 0}, {"3", 3}};
    for (const Case& c : cases) {
        IniDocument ini;
        ASSERT_TRUE(ini.loadText(std::string("[recentSongs]\nmax = ") + c.stored +
                                 "\n0 = /a\n3 = /b\n255 = /c\n256 = /d\n")
                        .ok);
        RecentSongs r;
        loadRecentSongs(r, ini);
        EXPECT_EQ(r.max, c.max) << c.stored;
        EXPECT_LE(static_cast<int>(r.entries.size()), c.max) << c.stored;
        // With 256 the keys 0 to 255 are read, so /c under the last of them ends the list.
        if (c.max == 256) {
            EXPECT_EQ(r.entries.back(), "/c") << "key 256 is never read";
        }
    }
    // A list that keeps nothing takes nothing.
    RecentSongs none;
    none.max = 0;
    addRecentSong(none, "/a");
    EXPECT_TRUE(none.entries.empty());
}

TEST(RecentSongs, ARepeatedStoredPathIsListedOnce)
{
    IniDocument ini;
    ASSERT_TRUE(ini.loadText("[recentSongs]\n0 = /a\n1 = /b\n2 = /a\n").ok);
    RecentSongs r;
    loadRecentSongs(r, ini);
    // The first place counts: /a stays at the top and its repeat under key 2 is skipped.
    EXPECT_EQ(r.entries, (std::vector<std::string>{"/a", "/b"}));
}

} // namespace
} // namespace quorvel

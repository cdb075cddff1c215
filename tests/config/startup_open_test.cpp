/*
 * Runs runStartupOpenRule on settings text and a recent-song list, then compares the calls that
 * reach a recording opener, in order, with the expected ones. The recorder only stores strings, so
 * no song has to exist on disk. One test walks a table of settings; the other lets an open fail
 * and shrink the list while the rule is still running.
 */
#include "config/ini_document.h"
#include "config/startup_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

// Records the calls; a failing open removes its path from the list, as the open command does.
struct RecordingOpener : StartupOpener {
    RecentSongs* recent = nullptr;
    bool fail = false;
    std::vector<std::string> calls;
    void openFile(const std::string& path, bool startUp) override
    {
        calls.push_back((startUp ? "start-up open " : "open ") + path);
        if (fail && recent)
            removeRecentSong(*recent, path);
    }
    void openDemoSong(const std::string& path) override { calls.push_back("demo open " + path); }
    void showFirstStartPopup() override { calls.push_back("first-start popup"); }
};

TEST(StartupOpenRule, TableOfSettings)
{
    struct Case {
        const char* ini;
        bool withRecent;
        std::vector<std::string> calls;
    };
    // A missing firstStart counts as a first start, but the text "yes" does not: the last row
    // expects no demo song. With two recent entries only the first is opened, and after the popup.
    const Case cases[] = {
        {"", false, {"demo open /exe/songs/ZavavuzEzava.qrvs", "first-start popup"}},
        {"",
         true,
         {"demo open /exe/songs/ZavavuzEzava.qrvs", "first-start popup",
          "start-up open /last.qrvs"}},
        {"[config]\nfirstStart = 0\n", true, {"start-up open /last.qrvs"}},
        {"[config]\nfirstStart = 0\nopenLastFileAtStart = 0\n", true, {}},
        {"[config]\nfirstStart = 0\n", false, {}},
        {"[config]\nfirstStart = yes\n", false, {}},
    };
    for (const Case& c : cases) {
        IniDocument ini;
        ASSERT_TRUE(ini.loadText(c.ini).ok);
        RecentSongs recent;
        if (c.withRecent)
            recent.entries = {"/last.qrvs", "/older.qrvs"};
        RecordingOpener opener;
        runStartupOpenRule(ini, recent, "/exe/", opener);
        EXPECT_EQ(opener.calls, c.calls) << c.ini;
    }
}

TEST(StartupOpenRule, AFailedOpenMayEmptyTheListItWasTakenFrom)
{
    IniDocument ini;
    ASSERT_TRUE(ini.loadText("[config]\nfirstStart = 0\n").ok);
    RecentSongs recent;
    recent.entries = {"/gone.qrvs"};
    RecordingOpener opener;
    opener.recent = &recent;
    opener.fail = true;
    // The opener erases "/gone.qrvs" from the same list the rule reads, so a reference to that
    // entry is dead once openFile returns.
    runStartupOpenRule(ini, recent, "/exe/", opener);
    EXPECT_EQ(opener.calls, std::vector<std::string>{"start-up open /gone.qrvs"});
    EXPECT_TRUE(recent.entries.empty());
}

} // namespace
} // namespace quorvel

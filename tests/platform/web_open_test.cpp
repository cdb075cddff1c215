/*
 * Checks which addresses count as web addresses and how one is passed to a handler program. The
 * fixture writes a small shell script to act as the handler, and the script leaves its arguments
 * in a file. The tests read that file to see exactly what arrived, or check that it never appears.
 */
#include "platform/web_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

TEST(WebAddress, OnlyPlainWebAddressesAreHandedOn)
{
    struct Case {
        const char* address;
        bool ok;
    };
    for (const Case& c : {Case{"https://quorvel.example/download.php?version=latest", true},
                          Case{"http://quorvel.example/checkupdates.php?v=1.7", true},
                          Case{"https://", false}, Case{"file:///etc/passwd", false},
                          Case{"javascript:alert(1)", false}, Case{"--help", false},
                          Case{"https://a b", false}, Case{"https://a\nb", false}, Case{"", false}})
        EXPECT_EQ(isAcceptableWebAddress(c.address), c.ok) << c.address;
}

// The handler is a script that records its arguments, one per line.
class WebOpenTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir = fs::temp_directory_path() / ("quorvel_web_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream script(dir / "handler");
        // The script fills args.tmp and only then renames it to args, so whoever waits for args
        // never reads a half-written list.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
               << (dir / "args.tmp").string() << "\"\nmv \"" << (dir / "args.tmp").string()
               << "\" \"" << (dir / "args").string() << "\"\n";
        // Closed before use: this flushes the text, and Linux refuses to execute a file that is
        // still open for writing.
        script.close();
        fs::permissions(dir / "handler", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Polls for up to about five seconds (500 times 10 ms). If the handler never ran, the result
    // is an empty string.
    std::string waitForArguments()
    {
        for (int i = 0; i < 500 && !fs::exists(dir / "args"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(dir / "args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(WebOpenTest, AddressIsOneArgumentNeverShellText)
{
    const fs::path marker = dir / "injected";
    // A shell would end the command at ";" and expand ${IFS} to blanks, so it would run touch and
    // create the marker.
    const std::string address =
        "https://quorvel.example/a;touch${IFS}" + marker.string() + "&b=$(id)|`id`";
    ASSERT_TRUE(openWebAddress(address, (dir / "handler").c_str()));
    // The script prints one line per argument, so this also proves that the address was not split.
    EXPECT_EQ(waitForArguments(), address + "\n");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(WebOpenTest, RefusedAddressStartsNothing)
{
    EXPECT_FALSE(openWebAddress("-x https://a", (dir / "handler").c_str()));
    EXPECT_FALSE(openWebAddress("https://quorvel.example/", (dir / "no-such-handler").c_str()));
    // Absence cannot be waited for, so a wrongly started script gets this long to leave its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(dir / "args"));
}

} // namespace
} // namespace quorvel

#include "../files/temp_dir.h"

#include "cli/cli.h"
#include "engine/song.h"
#include "files/song_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <sstream>

namespace quorvel {
namespace {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
    bool desktop = false;
    std::string desktopPath;
};

CliRun run(std::vector<std::string> args)
{
    args.insert(args.begin(), "quorvel");
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    std::ostringstream out, err;
    CliContext context(out, err);
    CliRun r;
    r.code = runCli(int(argv.size()), argv.data(), context);
    r.out = out.str();
    r.err = err.str();
    r.desktop = context.desktopRequested;
    r.desktopPath = context.desktopPath;
    return r;
}

class Cli : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::unique_ptr<FmEngine> engine = createEngine();
        ASSERT_TRUE(engine);
        ASSERT_TRUE(setPatternCount(*engine, 1));
        std::strcpy(engine->title, "Tiny");
        cellAt(*engine, 0, 0, 3) = {64, 0, 50, 'T', 90};
        ASSERT_TRUE(saveSongToBytes(*engine, bytes));
        good = dir.file("good.qrvs");
        test::writeFile(good, bytes);
    }
    std::string write(const std::string& name, const std::vector<uint8_t>& content)
    {
        test::writeFile(dir.file(name), content);
        return dir.file(name);
    }

    test::TempDir dir;
    std::vector<uint8_t> bytes;
    std::string good;
};

TEST_F(Cli, WithoutACommandAsksForTheDesktopProgram)
{
    CliRun r = run({});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.desktop);
    EXPECT_EQ(r.desktopPath, "");
    r = run({good});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.desktop);
    EXPECT_EQ(r.desktopPath, good);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_FALSE(run({"info", good}).desktop);
}

TEST_F(Cli, VersionAndHelpSucceed)
{
    CliRun r = run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("quorvel ") + QUORVEL_VERSION + "\n");
    EXPECT_FALSE(r.desktop);
    r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("info"), std::string::npos);
    EXPECT_EQ(run({"info", "--help"}).code, 0);
}

TEST_F(Cli, UsageErrorsExitWith2OnOneLine)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"a.qrvs", "b.qrvs"},
                                                 {"--bogus"},
                                                 {"info"},
                                                 {"info", "--cells", "x.qrvs"},
                                                 {"info", "x.qrvs", "y.qrvs"}}) {
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 2) << args[0];
        EXPECT_FALSE(r.desktop);
        EXPECT_EQ(r.err.rfind("quorvel: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Unexpected arguments are named in the order they were typed.
    EXPECT_NE(run({"a.qrvs", "b.qrvs", "c.qrvs"}).err.find(": b.qrvs c.qrvs ("), std::string::npos);
    EXPECT_NE(run({"info", "x.qrvs", "y.qrvs", "z.qrvs"}).err.find(": y.qrvs z.qrvs ("),
              std::string::npos);
}

TEST_F(Cli, InfoPrintsTheSummary)
{
    CliRun r = run({"info", good});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Title:                  Tiny\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    r = run({"info", good, "--json", "--cells"});
    EXPECT_EQ(r.code, 0);
    const nlohmann::json info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["patterns"][0]["cells"],
              nlohmann::json::parse(R"([[0, 3, 64, 0, 50, "T", 90]])"));
}

TEST_F(Cli, FileErrorsNameTheFileAndTheReason)
{
    std::vector<uint8_t> newer = bytes;
    newer[5] = 2;
    std::vector<uint8_t> damaged = bytes;
    damaged[20] ^= 0x10;
    const std::string missing = dir.file("missing.qrvs");
    struct Case {
        std::string path;
        int code;
        std::string err;
        bool printsInfo;
    };
    const Case cases[] = {
        {missing, 1, "quorvel: can't open '" + missing + "': No such file or directory\n", false},
        {dir.path(), 1, "quorvel: can't open '" + dir.path() + "': Is a directory\n", false},
        {write("newer.qrvs", newer), 1,
         "quorvel: '" + dir.file("newer.qrvs") + "': created with a newer version of Quorvel\n",
         false},
        {write("short.qrvs", std::vector<uint8_t>(77, 1)), 1,
         "quorvel: '" + dir.file("short.qrvs") + "': not a Quorvel song (the file is too short)\n",
         false},
        {write("damaged.qrvs", damaged), 3,
         "quorvel: '" + dir.file("damaged.qrvs") +
             "': the file seems damaged; what could be read is shown\n",
         true},
    };
    for (const Case& c : cases) {
        const CliRun r = run({"info", c.path, "--json"});
        EXPECT_EQ(r.code, c.code) << c.path;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(!r.out.empty(), c.printsInfo) << c.path;
        if (c.printsInfo) {
            EXPECT_EQ(nlohmann::json::parse(r.out)["title"], "Tiny");
        }
    }
}

} // namespace
} // namespace quorvel

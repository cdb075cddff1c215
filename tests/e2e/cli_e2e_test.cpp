// The built `quorvel` program run as a user runs it: arguments, standard streams, exit codes.
#include "e2e_support.h"

#include "engine/song.h"
#include "engine/voice.h"
#include "files/song_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {
namespace {

using Result = test::RunResult;
using test::runQuorvel;

// Saves a small song through the engine before each test and keeps its path in `song` and its
// content in `bytes`, so a test can run the program on the file or write an altered copy.
class QuorvelProgram : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::unique_ptr<FmEngine> engine = createEngine();
        ASSERT_TRUE(engine);
        FmEngine& e = *engine;
        ASSERT_TRUE(setPatternCount(e, 2));
        ASSERT_TRUE(resizePattern(e, 0, 256, false));
        ASSERT_TRUE(resizePattern(e, 1, 16, false));
        ASSERT_TRUE(setInstrumentCount(e, 2));
        std::strcpy(e.title, "End to end");
        std::strcpy(e.instruments[1].name, "Organ");
        e.songTempo = 150;
        // The fields are note, instrument, volume, effect and effect value, with kEmpty for one
        // not set. The second cell is in the last of the pattern's 256 rows.
        cellAt(e, 0, 0, 0) = {48, 1, 64, 'A', 0x47};
        cellAt(e, 0, 255, 23) = {kNoteOff, kEmpty, kEmpty, kEmpty, kEmpty};
        cellAt(e, 1, 15, 12) = {kEmpty, kEmpty, 10, kEmpty, kEmpty};
        song = dir.file("song.qrvs");
        ASSERT_EQ(saveSong(e, song), 1);
        bytes = test::readFile(song);
    }

    test::TempFolder dir;
    std::string song;
    std::vector<uint8_t> bytes;
};

TEST_F(QuorvelProgram, InfoJsonWithCellsDescribesTheSavedSong)
{
    const Result r = runQuorvel(dir, {"info", song, "--json", "--cells"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const nlohmann::json info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["title"], "End to end");
    EXPECT_EQ(info["tempo"], 150);
    EXPECT_EQ(info["instruments"][1]["name"], "Organ");
    ASSERT_EQ(info["patterns"].size(), 2u);
    EXPECT_EQ(info["patterns"][0]["rows"], 256);
    // Each cell starts with its row and channel. The effect value 0x47 is listed as 71, a note-off
    // as 128 and an empty field as 255, but an empty effect as null, since effects are letters.
    EXPECT_EQ(info["patterns"][0]["cells"],
              nlohmann::json::parse(
                  R"([[0, 0, 48, 1, 64, "A", 71], [255, 23, 128, 255, 255, null, 255]])"));
    EXPECT_EQ(info["patterns"][1]["cells"],
              nlohmann::json::parse(R"([[15, 12, 255, 255, 10, null, 255]])"));
    // 272 rows at 150 BPM and 4 rows per beat.
    EXPECT_DOUBLE_EQ(info["lengthSeconds"].get<double>(), 27.2);

    const Result text = runQuorvel(dir, {"info", song});
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find("Length:                 0:27\n"), std::string::npos) << text.out;
}

// The codes tell the cases apart: 1 when the file can't be used, 2 for wrong arguments, 3 when a
// damaged file could still be read in part.
TEST_F(QuorvelProgram, ErrorsHaveOneLineAndTheirExitCodes)
{
    std::vector<uint8_t> damaged = bytes;
    damaged[bytes.size() / 2] ^= 0x55;
    test::writeFile(dir.file("damaged.qrvs"), damaged);
    std::vector<uint8_t> newer = bytes;
    newer[5] = 7;
    test::writeFile(dir.file("newer.qrvs"), newer);

    Result r = runQuorvel(dir, {"info", dir.file("missing.qrvs")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "quorvel: can't open '" + dir.file("missing.qrvs") +
                         "': No such file or directory\n");
    r = runQuorvel(dir, {"info", dir.file("newer.qrvs")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "quorvel: '" + dir.file("newer.qrvs") +
                         "': created with a newer version of Quorvel\n");
    EXPECT_EQ(r.out, "");
    // The warning goes to standard error, so standard output still parses as JSON.
    r = runQuorvel(dir, {"info", dir.file("damaged.qrvs"), "--json"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "quorvel: '" + dir.file("damaged.qrvs") +
                         "': the file seems damaged; what could be read is shown\n");
    EXPECT_EQ(nlohmann::json::parse(r.out)["title"], "End to end");

    for (const std::vector<std::string>& usage :
         {std::vector<std::string>{"info"}, {"--no-such-option"}, {"one.qrvs", "two.qrvs"}}) {
        r = runQuorvel(dir, usage);
        EXPECT_EQ(r.code, 2) << usage[0];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(QuorvelProgram, InfoIntoAFullDiskFailsInsteadOfEndingTruncated)
{
    test::RunOptions full;
    // This device opens like a file but fails writes with ENOSPC. Short output can wait in a
    // buffer until it is flushed, so the failure may come only at the end of the run and must
    // still reach the exit code.
    full.stdoutPath = "/dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"info", song, "--json", "--cells"}, {"info", song}}) {
        const Result r = runQuorvel(dir, args, full);
        // Both cases start with "info", so the argument count, 4 or 2, names the failing one.
        EXPECT_EQ(r.code, 1) << args.size();
        EXPECT_EQ(r.err, "quorvel: can't write the summary to standard output: No space left on "
                         "device\n");
    }
    // Help, the version and the summary line of a render are lost there too, and say so.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                                 {"--version"},
                                                 {"render", song, "-o", dir.file("out.wav")}}) {
        const Result r = runQuorvel(dir, args, full);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_EQ(r.err, "quorvel: can't write to standard output: No space left on device\n")
            << args[0];
    }
}

// Outputs that are FIFOs, as a render piped into a player is made: render and both converts
// stream into them through a link too, the FIFO stays a FIFO and nothing is left beside it.
TEST_F(QuorvelProgram, RenderAndConvertStreamIntoAFifo)
{
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string midi = dir.file("song.mid");
    // The last case converts back from MIDI and needs this file.
    ASSERT_EQ(runQuorvel(dir, {"convert", song, "-o", midi}).code, 0);
    struct Case {
        std::string link;
        std::vector<std::string> args;
        const char* magic;
    };
    const Case cases[] = {
        {"out.wav", {"render", song, "-o", dir.file("out.wav"), "--to", "0"}, "RIFF"},
        {"out.flac", {"render", song, "-o", dir.file("out.flac"), "--to", "0"}, "fLaC"},
        {"out.mid", {"convert", song, "-o", dir.file("out.mid")}, "MThd"},
        {"out.qrvs", {"convert", midi, "-o", dir.file("out.qrvs")}, "QRVS"},
    };
    for (const Case& c : cases) {
        // The link's name carries the extension; its target is relative to the link's own folder.
        std::filesystem::create_symlink("pipe", dir.file(c.link));
        // Opening a FIFO for writing waits for a reader, so the reader starts in a thread of its
        // own before the program does. It reaches the end of the data once the writer closes.
        auto received = std::async(std::launch::async, [&] { return test::readFile(fifo); });
        const Result r = runQuorvel(dir, c.args);
        EXPECT_EQ(r.code, 0) << c.link << ": " << r.err;
        ASSERT_EQ(received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        const std::vector<uint8_t> got = received.get();
        ASSERT_GE(got.size(), 4u) << c.link;
        EXPECT_EQ(std::string(got.begin(), got.begin() + 4), c.magic) << c.link;
        struct stat st {};
        // Had the program renamed a finished file over the pipe, this would find a regular file.
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << c.link;
        // Removes the link and not the pipe behind it, which the next case uses again.
        std::filesystem::remove(dir.file(c.link));
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".qrvtmp"), std::string::npos)
            << entry.path();
}

// A named pipe with no writer used to hang `info` forever; it is refused at once.
TEST_F(QuorvelProgram, AFifoIsRefusedWithoutWaitingForAWriter)
{
    const std::string fifo = dir.file("pipe.qrvs");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    test::RunOptions deadline;
    bool hung = false;
    deadline.whileRunning = [&](pid_t pid) {
        // 500 looks 10 ms apart give the program about 5 s to end.
        for (int i = 0; i < 500; ++i) {
            siginfo_t info{};
            // WNOWAIT leaves the ended child for runQuorvel to collect with its exit code. With
            // WNOHANG the call also returns 0 while the child still runs, so si_pid tells the two
            // apart, and `info` is cleared for each look.
            if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                return;
            usleep(10000);
        }
        hung = true;
        // A program blocked in opening the pipe would not end by itself, and the run would wait
        // for it.
        kill(pid, SIGKILL);
    };
    const Result r = runQuorvel(dir, {"info", fifo}, deadline);
    EXPECT_FALSE(hung);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "quorvel: can't open '" + fifo + "': not a regular file\n");
}

TEST_F(QuorvelProgram, VersionAndHelp)
{
    Result r = runQuorvel(dir, {"--version"});
    EXPECT_EQ(r.code, 0);
    // Compared in full, so a new version number has to be entered here too; the help text is only
    // searched for two words.
    EXPECT_EQ(r.out, "quorvel 1.7\n");
    r = runQuorvel(dir, {"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Usage: quorvel"), std::string::npos);
    EXPECT_NE(r.out.find("info"), std::string::npos);
}

TEST_F(QuorvelProgram, WithoutACommandSaysWhenTheDesktopProgramIsMissing)
{
#ifdef QUORVEL_WITH_DESKTOP
    GTEST_SKIP() << "this build starts the desktop program, which the desktop tests cover";
#else
    Result r = runQuorvel(dir, {});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "quorvel: the desktop program is not part of this build\n");
    // A song alone is accepted as well, unlike the two songs that count as wrong usage above.
    EXPECT_EQ(runQuorvel(dir, {song}).code, 0);
#endif
}

} // namespace
} // namespace quorvel

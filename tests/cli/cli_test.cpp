/*
 * Runs the command line inside the test process and checks its exit code, its two output streams
 * and the files it leaves behind. The fixture saves a tiny song into a temporary folder, and the
 * tests pass it, or altered copies of its bytes, to the commands. The expected codes are 0 for
 * success, 1 for a file that can't be read or written, 2 for wrong usage and 3 for damaged input
 * from which something was still obtained. The later tests feed MIDI files and DX7 banks through
 * the same commands.
 */
#include "../support/temp_folder.h"

#include "cli/cli.h"
#include "engine/song.h"
#include "exchange/dx7_bank.h"
#include "files/instrument_file.h"
#include "files/song_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace quorvel {
namespace {

// What one run left behind. The code starts at -1, so a result that was never filled in can't pass
// for a success.
struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
    bool desktop = false;
    std::string desktopPath;
};

// Takes the arguments as a user would type them, without the program name, and collects everything
// the run reports through its context.
CliRun run(std::vector<std::string> args)
{
    // Inserted before any pointer is taken: growing the vector afterwards could move the strings
    // and leave argv dangling.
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

// GoogleTest builds a new fixture for each test, so a test may change its files without affecting
// the next one.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::unique_ptr<FmEngine> engine = createEngine();
        ASSERT_TRUE(engine);
        ASSERT_TRUE(setPatternCount(*engine, 1));
        std::strcpy(engine->title, "Tiny");
        // The one filled cell. The info test expects it back as [0, 3, 64, 0, 50, "T", 90]: the
        // last two indices, then the five values.
        cellAt(*engine, 0, 0, 3) = {64, 0, 50, 'T', 90};
        ASSERT_TRUE(saveSongToBytes(*engine, bytes));
        good = dir.file("good.qrvs");
        test::writeFile(good, bytes);
    }
    // Returns the full path, so that a call can stand directly in an argument list or a table of
    // cases.
    std::string write(const std::string& name, const std::vector<uint8_t>& content)
    {
        test::writeFile(dir.file(name), content);
        return dir.file(name);
    }

    test::TempFolder dir;
    std::vector<uint8_t> bytes;
    std::string good;
};

// No argument, or just a song's path, is a request for the desktop. runCli only records it in the
// context and returns 0; it prints nothing.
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
    // Joining both streams checks in one comparison that each is empty.
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_FALSE(run({"info", good}).desktop);
}

TEST_F(Cli, VersionAndHelpSucceed)
{
    CliRun r = run({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "quorvel 1.7\n");
    EXPECT_FALSE(r.desktop);
    r = run({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("info"), std::string::npos);
    // Help wins over the missing file: "info" alone is a usage error with code 2.
    EXPECT_EQ(run({"info", "--help"}).code, 0);
}

// In turn: two files without a command, an unknown option, info without a file, --cells without
// --json, and info with two files. The fixture creates none of these files, so code 2 instead of 1
// also shows that the arguments are judged before a file is opened.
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
        // Searching backwards from position 0 can only match at the very start, so this tests the
        // prefix.
        EXPECT_EQ(r.err.rfind("quorvel: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // Unexpected arguments are named in the order they were typed.
    EXPECT_NE(run({"a.qrvs", "b.qrvs", "c.qrvs"}).err.find(": b.qrvs c.qrvs ("), std::string::npos);
    // The command takes x.qrvs as its file, so only the two names after it are unexpected.
    EXPECT_NE(run({"info", "x.qrvs", "y.qrvs", "z.qrvs"}).err.find(": y.qrvs z.qrvs ("),
              std::string::npos);
}

TEST_F(Cli, InfoPrintsTheSummary)
{
    CliRun r = run({"info", good});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Title:                  Tiny\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    // The cells are part of the JSON form only, so both options are given together.
    r = run({"info", good, "--json", "--cells"});
    EXPECT_EQ(r.code, 0);
    const nlohmann::json info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["patterns"][0]["cells"],
              nlohmann::json::parse(R"([[0, 3, 64, 0, 50, "T", 90]])"));
}

// Each case fixes the exact message, and whether anything may appear on standard output. Only the
// damaged song prints its information, with code 3 so that a script can tell it from a clean read.
TEST_F(Cli, FileErrorsNameTheFileAndTheReason)
{
    std::vector<uint8_t> newer = bytes;
    // This one byte is enough for the loader to refuse the song as made by a newer version.
    newer[5] = 2;
    std::vector<uint8_t> damaged = bytes;
    // Flips a single bit. The song still loads and keeps its title, but the damage must be
    // noticed.
    damaged[20] ^= 0x10;
    const std::string missing = dir.file("missing.qrvs");
    const std::string fifo = dir.file("pipe.qrvs");
    // Opening a FIFO for reading normally blocks until a writer appears. None ever does here, so a
    // command that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int code;
        std::string err;
        bool printsInfo;
    };
    // The calls to write() run while the table is built, so the files exist before the loop
    // starts.
    const Case cases[] = {
        {missing, 1, "quorvel: can't open '" + missing + "': No such file or directory\n", false},
        {dir.path(), 1, "quorvel: can't open '" + dir.path() + "': Is a directory\n", false},
        {fifo, 1, "quorvel: can't open '" + fifo + "': not a regular file\n", false},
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
        // A refused file must leave standard output empty even with --json, so that a reader of it
        // never gets half a document.
        EXPECT_EQ(!r.out.empty(), c.printsInfo) << c.path;
        if (c.printsInfo) {
            EXPECT_EQ(nlohmann::json::parse(r.out)["title"], "Tiny");
        }
    }
}

TEST_F(Cli, AnOutputNameMayStartWithADash)
{
    // Relative names land in the working folder: the test's own for the run.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is changed only around the three runs
    // and put back before the results are checked.
    std::filesystem::current_path(dir.path());
    // The value after -o or --output must be taken as a name even where it looks like an option
    // itself.
    const CliRun shortForm = run({"convert", good, "-o", "-x.mid"});
    const CliRun longForm = run({"convert", good, "--output", "--y.mid"});
    const CliRun render = run({"render", good, "-o", "-z.wav", "--quiet"});
    std::filesystem::current_path(before);
    EXPECT_EQ(shortForm.code, 0) << shortForm.err;
    EXPECT_EQ(longForm.code, 0) << longForm.err;
    EXPECT_EQ(render.code, 0) << render.err;
    for (const char* name : {"-x.mid", "--y.mid", "-z.wav"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.file(name))) << name;
}

// `ln -s in.mid out.qrvs; convert in.mid -o out.qrvs` overwrote the MIDI file, and a song named
// tune.wav rendered onto its own path became audio: an output that is the input is refused.
TEST_F(Cli, AnOutputThatIsTheInputIsRefusedBeforeAnythingIsWritten)
{
    const std::vector<uint8_t> midi = {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    1,
                                       0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    const std::string in = write("in.mid", midi);
    // The link's name ends like a song while its target is the MIDI file, so comparing the two
    // paths as text would not show that they are the same file.
    std::filesystem::create_symlink(in, dir.file("out.qrvs"));
    // Song bytes under an audio name: here input and output are the very same path.
    const std::string tune = write("tune.wav", bytes);
    std::filesystem::create_symlink(good, dir.file("link.mid"));
    struct Case {
        std::vector<std::string> args;
        std::string input;
    };
    const Case cases[] = {
        {{"convert", in, "-o", dir.file("out.qrvs")}, in},
        {{"render", tune, "-o", tune}, tune},
        {{"convert", good, "-o", dir.file("link.mid")}, good},
    };
    for (const Case& c : cases) {
        // Read before the run, to compare with what is there afterwards.
        const std::vector<uint8_t> original = test::readFile(c.input);
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, 1) << c.args[1];
        EXPECT_NE(r.err.find("is the input file '" + c.input + "'"), std::string::npos) << r.err;
        EXPECT_EQ(test::readFile(c.input), original) << c.args[1];
    }
    // The link itself must survive too: replacing it with a new file would leave the input intact
    // and still pass the comparison above.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out.qrvs")));
}

TEST_F(Cli, WriteFailuresSayWhy)
{
    const std::string midi = dir.file("song.mid");
    // Makes the MIDI input of the first two cases, so the test can't go on if this conversion
    // fails.
    ASSERT_EQ(run({"convert", good, "-o", midi}).code, 0);
    // A folder with a song's name: it exists, but can't be written as a file.
    std::filesystem::create_directory(dir.file("folder.qrvs"));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"convert", midi, "-o", dir.file("no/such.qrvs")},
         "quorvel: can't write '" + dir.file("no/such.qrvs") + "': No such file or directory\n"},
        {{"convert", midi, "-o", dir.file("folder.qrvs")},
         "quorvel: can't write '" + dir.file("folder.qrvs") + "': Is a directory\n"},
        {{"convert", good, "-o", dir.file("no/such.mid")},
         "quorvel: can't write '" + dir.file("no/such.mid") + "': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.code, 1);
        // The last line: a MIDI input without a library says so first.
        ASSERT_GE(r.err.size(), c.err.size());
        // Compares only the end of the text. The size check before it keeps the unsigned
        // subtraction from wrapping round to a huge position, at which substr would throw.
        EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err);
    }
}

// An error message names what the user gave it, escaped: a file name with a newline stays on the
// error's one line.
TEST_F(Cli, AnErrorAboutANameWithANewlineStaysOneLine)
{
    // No such file exists, so the name comes back in the message. Besides the newline it holds an
    // escape character, which a terminal would act on if it were printed raw.
    const CliRun r = run({"info", dir.file("two\nlines\x1b[2J.qrvs")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The newline must appear as a backslash and n, the escape character as \x1B with a capital B.
    EXPECT_NE(r.err.find("two\\nlines\\x1B[2J.qrvs"), std::string::npos) << r.err;
}

// A stream whose every flush fails, as standard output on a full disk; like the program's own
// output buffer it keeps the reason.
struct FullBuffer : std::streambuf {
    // Accepts each character and drops it, so writing seems to succeed and the failure shows only
    // at a flush.
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    // Returning -1 makes the stream's flush set its bad bit; the reason is stored first, for
    // whoever then looks at the stream.
    int sync() override
    {
        error = ENOSPC;
        return -1;
    }
    int error = 0;
};

// Help, the version and a command that succeeded but whose text never arrived all fail.
TEST_F(Cli, OutputThatCannotBeWrittenFailsTheRun)
{
    // These commands all return 0 with a working stream, so the failure can only come from the
    // output.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"info", good}}) {
        FullBuffer full;
        std::ostream out(&full);
        std::ostringstream err;
        CliContext context(out, err);
        // The context reads the reason through this pointer, which is why the buffer is declared
        // before it. The run() helper has no way to set it, so the arguments are put together by
        // hand here.
        context.outputError = &full.error;
        std::vector<const char*> argv{"quorvel"};
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        EXPECT_EQ(runCli(int(argv.size()), argv.data(), context), 1) << args[0];
        const std::string message = err.str();
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_NE(message.find("No space left on device"), std::string::npos) << message;
    }
}

// A MIDI file without ticks per quarter note yields no song: each command says so in one line
// and fails, rather than going on with "what could be read" and then finding nothing.
TEST_F(Cli, AMidiFileWithDivisionZeroIsOneLineAndAFailure)
{
    const std::string midi =
        write("zero.mid", {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0,
                           0,   'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", midi, "-o", dir.file("out.wav")},
          {"info", midi},
          {"convert", midi, "-o", dir.file("out.qrvs")}}) {
        // Code 1, not the 3 of a damaged song that could partly be read, since no song came out at
        // all.
        const CliRun r = run(args);
        EXPECT_EQ(r.code, 1) << args[0];
        // The line before it, if any, is the missing instrument library of the test's folder.
        const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        // The search for the last line starts two characters from the end, to skip the final
        // newline: in "a\nb\n" it starts at index 2, finds the newline at 1 and keeps "b\n". With
        // a single line it finds nothing, and npos + 1 wraps to 0, which keeps the whole text.
        EXPECT_EQ(last.substr(last.find("quorvel: '")),
                  "quorvel: '" + midi +
                      "': the file seems damaged (The file gives no ticks per quarter "
                      "note); nothing could be read\n")
            << args[0];
        // The run must stop at the first failure and not go on to complain about an empty song.
        EXPECT_EQ(r.err.find("no pattern"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.wav")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.qrvs")));
    }
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// Makes one voice per name, all alike except for the name and the algorithm.
std::vector<Dx7Voice> namedVoices(std::initializer_list<const char*> names)
{
    std::vector<Dx7Voice> voices;
    for (const char* name : names) {
        Dx7Voice v;
        // Pads the name with spaces to ten characters; snprintf keeps it within the array.
        std::snprintf(v.name, sizeof v.name, "%-10s", name);
        // Counted from 0 by position: the third voice stores 2, which the listing shows as
        // algorithm 3.
        v.algorithm = uint8_t(voices.size() % 32);
        v.operators[0].outputLevel = 99;
        v.operators[0].levels = {99, 99, 99, 0};
        v.operators[0].rates = {99, 99, 99, 99};
        voices.push_back(v);
    }
    return voices;
}

TEST_F(Cli, Dx7BanksAreListedAndConvertedIntoInstruments)
{
    // Two equal names and one with a slash, to test how file names are made from voice names.
    std::vector<Dx7Voice> voices = namedVoices({"BRASS 1", "BRASS 1", "A/B"});
    // Fills up voices 4 to 32 with 29 equal names. Each comes from a call of its own, so its
    // algorithm is 0.
    while (voices.size() < 32)
        voices.push_back(namedVoices({"E.PIANO"})[0]);
    // Stored from 0, so voice 4 is listed with algorithm 16, whose routing gets a remark in the
    // listing.
    voices[3].algorithm = 15;
    // Any extension: the bytes tell.
    const std::string bank = write("bank.dump", writeDx7Bank(voices));

    CliRun r = run({"info", bank});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("DX7 32-voice bank"), std::string::npos);
    EXPECT_NE(r.out.find("  1  BRASS 1     algorithm  1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  4  E.PIANO     algorithm 16  (operators 3 and 5 reach operator 1"),
              std::string::npos)
        << r.out;
    r = run({"info", bank, "--json"});
    ASSERT_EQ(r.code, 0);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["voices"].size(), 32u);
    EXPECT_EQ(doc["voices"][2]["name"], "A/B");
    EXPECT_EQ(doc["voices"][2]["algorithm"], 3);
    // The routing is given only where there is something to remark on: null for algorithm 3,
    // present for algorithm 16.
    EXPECT_TRUE(doc["voices"][2]["routing"].is_null());
    EXPECT_FALSE(doc["voices"][3]["routing"].is_null());

    // For a bank the output is a folder, which the command creates, with one instrument file per
    // voice.
    const std::string folder = dir.file("voices");
    r = run({"convert", bank, "-o", folder});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("wrote '" + folder + "/BRASS 1 2.qrvi' (voice 2, BRASS 1)"),
              std::string::npos)
        << r.out;
    std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine);
    // A slash or a dot in a voice name becomes an underscore, and repeated names are numbered from
    // 2, so the last of the 29 piano voices ends in 29.
    for (const char* name : {"BRASS 1", "BRASS 1 2", "A_B", "E_PIANO", "E_PIANO 29"}) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> file = test::readFile(folder + "/" + std::string(name) + ".qrvi");
        ASSERT_EQ(loadInstrument(*engine, file, 0), kLoadOk);
    }
    // Each file was loaded into the same slot, so the last one remains. Inside the file the voice
    // keeps its own name, with the dot and without the number.
    EXPECT_STREQ(engine->instruments[0].name, "E.PIANO");

    // A bank is no song: render says so and writes nothing.
    r = run({"render", bank, "-o", dir.file("bank.wav")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "quorvel: '" + bank +
                         "' holds DX7 voices, not a song; 'quorvel convert' makes instruments of "
                         "them\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("bank.wav")));
}

TEST_F(Cli, BadDx7FilesAreRefusedOrWarnedAbout)
{
    // One voice is enough to get a full bank of 4104 bytes.
    std::vector<uint8_t> bank = writeDx7Bank(namedVoices({"ONE"}));
    const std::string cut = write("cut.syx", {bank.begin(), bank.begin() + 2000});
    CliRun r = run({"info", cut});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "quorvel: can't load '" + cut + "': the dump is cut short (2000 of 4104 bytes)\n");
    EXPECT_EQ(r.out, "");
    const std::string other = write("other.syx", {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7});
    r = run({"convert", other, "-o", dir.file("out")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("another maker"), std::string::npos);
    // A refused dump must not even leave an empty folder. The last case uses the same name, so
    // this has to be checked before it runs.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out")));

    // The checksum is the last byte but one. Inverting its low seven bits is sure to change it,
    // whatever its value was.
    bank[4102] ^= 0x7F;
    const std::string damaged = write("damaged.syx", bank);
    r = run({"convert", damaged, "-o", dir.file("out")});
    // As with a damaged song, code 3 means that the result was made but should be looked at.
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "quorvel: '" + damaged +
                         "': the checksum is wrong; the voices are loaded as they are\n");
    EXPECT_TRUE(std::filesystem::exists(dir.file("out") + "/ONE.qrvi"));
}

} // namespace
} // namespace quorvel

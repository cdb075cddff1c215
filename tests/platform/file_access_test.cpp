#include "../support/temp_folder.h"

#include "platform/file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

class FileAccess : public ::testing::Test {
  protected:
    std::string file(const std::string& name) const { return temp.file(name); }
    std::vector<std::string> entries() const { return temp.entries(); }
    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    bool replace(const std::string& path, const std::string& text, int* error = nullptr)
    {
        return replaceFileContents(path, text.data(), text.size(), error);
    }

    test::TempFolder temp;
    const std::string dir = temp.path();
};

// A pid that no process has: a child that has exited and been reaped.
long deadPid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    // Until it is reaped, an exited child remains as a zombie and its pid still counts as
    // existing.
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(FileAccess, AFifoIsRefusedAtOnceInsteadOfBlockingTheOpen)
{
    const std::string fifo = file("pipe.qrvs");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer. The open runs on another thread so
    // that the test can put a time limit on it.
    auto opened = std::async(std::launch::async, [&] {
        int error = 0;
        const int fd = openRegularFile(fifo, &error);
        return std::make_pair(fd, error);
    });
    if (opened.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Give the stuck open a writer so the test ends, then fail.
        const int unblock = ::open(fifo.c_str(), O_RDWR);
        opened.wait();
        ::close(unblock);
        FAIL() << "opening a FIFO blocked";
    }
    const auto [fd, error] = opened.get();
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(error, kErrorNotRegularFile);
    EXPECT_EQ(fileErrorText(error), "not a regular file");

    int folderError = 0;
    // A folder is refused too, but with the system's EISDIR rather than the error used for a FIFO.
    EXPECT_EQ(openRegularFile(dir, &folderError), -1);
    EXPECT_EQ(folderError, EISDIR);

    write(file("song.qrvs"), "abc");
    const int regular = openRegularFile(file("song.qrvs"), nullptr);
    ASSERT_GE(regular, 0);
    char bytes[4] = {};
    EXPECT_EQ(::read(regular, bytes, sizeof bytes), 3); // reads as a blocking descriptor would
    ::close(regular);
}

TEST_F(FileAccess, TemporaryNamesStayWithinTheFolderLimitAndNameTheirWriter)
{
    struct Case {
        std::string target;
        size_t nameMax;
    };
    // The leading dot and ".4194304-4000000000.qrvtmp" take 27 bytes, so a limit of 255 leaves 228
    // for the target's name. With 227 letters in front, the two-byte character would fill bytes
    // 228 and 229, and the cut would fall between them.
    const Case cases[] = {
        {"song.qrvs", 255},
        {std::string(250, 'a') + ".wav", 255},
        {std::string(244, 'b') + ".qrvs", 255},
        // A two-byte character across the cut is left out whole.
        {std::string(227, 'c') + "\xC3\xA9" + std::string(20, 'd'), 255},
        {"abcdefghijklmnopqrstuvwxyz.qrvs", 40},
    };
    for (const Case& c : cases) {
        const std::string name = temporaryFileName(c.target, 4194304, 4000000000u, c.nameMax);
        EXPECT_LE(name.size(), c.nameMax) << name;
        EXPECT_EQ(name[0], '.');
        EXPECT_EQ(temporaryFileWriter(name), 4194304) << name;
        // The copied part lies between the leading dot and the pid, so its length is the position
        // of ".4194304" less one, and name[copied] is its last byte. A value of 0xC0 or more there
        // would be the first byte of a character whose rest was cut off.
        const size_t copied = name.find(".4194304") - 1;
        EXPECT_EQ(c.target.compare(0, copied, name, 1, copied), 0) << name;
        EXPECT_LT(static_cast<unsigned char>(name[copied]), 0xC0) << "a character cut in two";
    }
    // In turn: no leading dot, another suffix, a pid that is no number, no number after the dash,
    // nothing but the suffix, and pid 0. None may count as a temporary, since the cleanup deletes
    // by this answer.
    for (const char* other : {"song.qrvs", ".song.qrvs.123-4.tmp", ".song.qrvs.x-4.qrvtmp",
                              ".song.qrvs.12-.qrvtmp", ".qrvtmp", ".a.0-1.qrvtmp"})
        EXPECT_EQ(temporaryFileWriter(other), -1) << other;
}

TEST_F(FileAccess, ALongLegalNameIsWrittenWithNothingLeftBeside)
{
    const std::string name = std::string(250, 'n') + ".wav"; // 254 bytes, one below the limit
    ASSERT_TRUE(replace(file(name), "first"));
    // The first call creates the file and the second replaces an existing one.
    ASSERT_TRUE(replace(file(name), "second"));
    EXPECT_EQ(contents(file(name)), "second");
    EXPECT_EQ(entries(), std::vector<std::string>{name});
}

TEST_F(FileAccess, LinksAreFollowedToTheFileTheyName)
{
    write(file("real.qrvs"), "old");
    fs::create_directory(file("sub"));
    // A relative link is resolved from the folder that holds the link, here sub, not from the
    // working directory. chain.qrvs then reaches real.qrvs through two links.
    fs::create_symlink("../real.qrvs", file("sub/relative.qrvs"));
    fs::create_symlink(file("sub/relative.qrvs"), file("chain.qrvs"));
    fs::create_symlink("made.qrvs", file("dangling.qrvs"));

    ASSERT_TRUE(replace(file("chain.qrvs"), "new"));
    EXPECT_TRUE(fs::is_symlink(file("chain.qrvs")));
    EXPECT_TRUE(fs::is_symlink(file("sub/relative.qrvs")));
    EXPECT_EQ(contents(file("real.qrvs")), "new");

    ASSERT_TRUE(replace(file("dangling.qrvs"), "created"));
    EXPECT_TRUE(fs::is_symlink(file("dangling.qrvs")));
    EXPECT_EQ(contents(file("made.qrvs")), "created");

    // Links and hard links count as the same file, so comparing path text would not do. A path
    // that does not exist matches nothing.
    EXPECT_TRUE(sameFile(file("chain.qrvs"), file("real.qrvs")));
    fs::create_hard_link(file("real.qrvs"), file("hard.qrvs"));
    EXPECT_TRUE(sameFile(file("hard.qrvs"), file("sub/relative.qrvs")));
    EXPECT_FALSE(sameFile(file("real.qrvs"), file("made.qrvs")));
    EXPECT_FALSE(sameFile(file("real.qrvs"), file("missing.qrvs")));
}

TEST_F(FileAccess, AReplacedFileKeepsItsModeAndFailuresLeaveItIntact)
{
    write(file("song.qrvs"), "old");
    // 0640 differs from both 0600, usual for temporary files, and 0644, usual for new ones, so a
    // mode that was not carried over is noticed.
    ASSERT_EQ(chmod(file("song.qrvs").c_str(), 0640), 0);
    ASSERT_TRUE(replace(file("song.qrvs"), "new"));
    EXPECT_EQ(fs::status(file("song.qrvs")).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    int error = 0;
    EXPECT_FALSE(replace(file("no/such/folder.qrvs"), "x", &error));
    EXPECT_EQ(error, ENOENT);
    fs::create_directory(file("folder.qrvs"));
    EXPECT_FALSE(replace(file("folder.qrvs"), "x", &error));
    EXPECT_EQ(error, EISDIR);
    // The failed calls must leave no temporary either.
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder.qrvs", "song.qrvs"}));
}

TEST_F(FileAccess, TheNextWriteRemovesTemporariesOfWritersThatAreGone)
{
    const std::string dead = temporaryFileName("out.wav", deadPid(), 3, 255);
    // The parent is another process that is still running, so its file may be in use and has to
    // stay.
    const std::string alive = temporaryFileName("out.wav", long(getppid()), 3, 255);
    const std::string foreign = ".out.wav.123456-7.tmp"; // some other program's
    for (const std::string& name : {dead, alive, foreign})
        write(file(name), "partial");

    // The write goes to a different target: the cleanup covers the folder, not just leftovers of
    // the same name.
    ASSERT_TRUE(replace(file("other.qrvs"), "song"));
    std::vector<std::string> left{foreign, alive, "other.qrvs"};
    // Where the parent's pid sorts against 123456 differs from run to run.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(entries(), left);
}

TEST_F(FileAccess, ASignalHandlerCanRemoveTheTemporaryBeingWritten)
{
    TemporaryFile temporary;
    ASSERT_TRUE(createTemporaryFile(file("out.wav"), temporary, nullptr));
    ASSERT_TRUE(fs::exists(temporary.path));
    // The call takes no argument: createTemporaryFile must have recorded the path where a signal
    // handler can reach it.
    removeTemporaryFilesNow();
    EXPECT_FALSE(fs::exists(temporary.path));
    // Discarding has to cope with a file that is already gone, and leaves the object ready for the
    // next create.
    discardTemporaryFile(temporary);

    // A committed file is no temporary any more: nothing of it is removed later.
    ASSERT_TRUE(createTemporaryFile(file("kept.wav"), temporary, nullptr));
    ASSERT_TRUE(commitTemporaryFile(temporary, nullptr));
    removeTemporaryFilesNow();
    EXPECT_EQ(entries(), std::vector<std::string>{"kept.wav"});
}

// Reads a FIFO to its end on a thread of its own, as a program at the other end of a pipe does.
struct FifoReader {
    explicit FifoReader(const std::string& path)
        : bytes(std::async(std::launch::async, [path] { return contents(path); }))
    {
    }
    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::future<std::string> bytes;
};

// An output that is a FIFO (or a link to one) is written into, not replaced by a regular file:
// every whole-file writer streams its bytes to the reader and leaves nothing beside.
TEST_F(FileAccess, AFifoOutputTakesTheBytesAndStaysAFifo)
{
    const std::string fifo = file("pipe.qrvs");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("pipe.qrvs", file("link.qrvs"));
    for (const std::string& target : {fifo, file("link.qrvs")}) {
        FifoReader reader(fifo);
        int error = 0;
        EXPECT_TRUE(replace(target, "song bytes", &error)) << fileErrorText(error);
        ASSERT_EQ(reader.bytes.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(reader.bytes.get(), "song bytes");
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    }
    EXPECT_TRUE(fs::is_symlink(file("link.qrvs")));
    EXPECT_EQ(entries(), (std::vector<std::string>{"link.qrvs", "pipe.qrvs"}));
}

// Without a reader the writer gives up after its wait with its own reason, and does not hang.
TEST_F(FileAccess, AFifoNobodyReadsIsRefusedAfterTheWait)
{
    const std::string fifo = file("pipe.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    int error = 0;
    EXPECT_FALSE(replace(fifo, "x", &error));
    EXPECT_EQ(error, kErrorNoFifoReader);
    EXPECT_EQ(fileErrorText(error), "no program reads from the FIFO");
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kFifoReaderWaitMs));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(entries(), std::vector<std::string>{"pipe.wav"});
}

// Device nodes made in the test's folder (only root may make them): the null device takes the
// write, the full device fails it with the system's reason, a block device is refused; each node
// stays what it was.
TEST_F(FileAccess, DeviceOutputsAreWrittenDirectlyOrRefusedAndNeverReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making device nodes needs root";
    ASSERT_EQ(mknod(file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod(file("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ASSERT_EQ(mknod(file("disk").c_str(), S_IFBLK | 0600, makedev(7, 200)), 0);
    fs::create_symlink("null", file("null.qrvs"));
    fs::create_symlink("full", file("full.qrvs"));
    fs::create_symlink("disk", file("disk.qrvs"));

    int error = 0;
    EXPECT_TRUE(replace(file("null.qrvs"), "gone", &error)) << fileErrorText(error);
    EXPECT_FALSE(replace(file("full.qrvs"), "lost", &error));
    EXPECT_EQ(error, ENOSPC);
    EXPECT_FALSE(replace(file("disk.qrvs"), "lost", &error));
    EXPECT_EQ(error, kErrorBlockDevice);
    for (const char* node : {"null", "full"})
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(file(node)))) << node;
    EXPECT_TRUE(fs::is_block_file(fs::symlink_status(file("disk"))));
    EXPECT_EQ(entries().size(), 6u) << "no temporary left";
}

} // namespace
} // namespace quorvel

namespace quorvel {
namespace {

// A FIFO's reader that quits mid-export must leave the desktop program running with a failed
// write to report, not end it. In a child process, so the test program keeps its own handling.
TEST(BrokenPipe, AWriteAfterTheReaderLeftFailsInsteadOfEndingTheProcess)
{
    for (const bool ignored : {false, true}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (ignored)
                ignoreBrokenPipes();
            int ends[2];
            if (::pipe(ends) != 0)
                ::_exit(2);
            ::close(ends[0]);
            const char byte = 'x';
            const bool failed = ::write(ends[1], &byte, 1) < 0 && errno == EPIPE;
            ::_exit(failed ? 0 : 3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (ignored) {
            ASSERT_TRUE(WIFEXITED(status)) << "the process was ended";
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with EPIPE";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
                << "without it a broken pipe ends the process";
        }
    }
}

} // namespace
} // namespace quorvel

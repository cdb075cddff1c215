#include "platform/file_access.h"

#include <climits>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel {

namespace {

constexpr const char* kTemporarySuffix = ".qrvtmp";
// Room for ".", "." and "-" around the pid and the serial in a temporary name.
constexpr size_t kMaxPidDigits = 10;
constexpr size_t kMaxSerialDigits = 10;

void setError(int* error, int value)
{
    if (error)
        *error = value;
}

// "dir/name" -> ("dir", "name"); a bare name lives in ".".
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    // "/name" gives ("/", "name"), since cutting before the slash would leave an empty folder. A
    // path that ends in a slash gives an empty name, which createTemporaryFile refuses.
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

size_t folderNameLimit(const std::string& folder)
{
    // pathconf returns -1 both on an error and where there is no limit; 255 is used for either.
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? size_t(limit) : 255;
}

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop moves on by the count it returns. On
        // failure errno is left as write set it, because replaceFileContents reads it afterwards.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool allDigits(const std::string& text, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// The temporary files this process is writing, for a signal handler to remove. A slot is free
// (0), being filled (1) or holds a path (2); the handler reads only slots in state 2, so it never
// sees half a path.
constexpr int kTrackedFiles = 8;
struct TrackedFile {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
TrackedFile gTracked[kTrackedFiles];

// Best effort: with every slot taken, or a path too long for a slot, the file is written as usual
// but the signal handler does not know of it.
void track(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return;
    for (TrackedFile& slot : gTracked) {
        int expected = 0;
        // The exchange from 0 to 1 gives the slot to one thread alone, so two writers cannot fill
        // the same one.
        if (slot.state.compare_exchange_strong(expected, 1)) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.state.store(2);
            return;
        }
    }
}

void untrack(const std::string& path)
{
    for (TrackedFile& slot : gTracked) {
        int expected = 2;
        if (slot.state.load() == 2 && path == slot.path)
            slot.state.compare_exchange_strong(expected, 0);
    }
}

} // namespace

void removeTemporaryFilesNow()
{
    for (TrackedFile& slot : gTracked)
        if (slot.state.load() == 2)
            ::unlink(slot.path);
}

std::string fileErrorText(int error)
{
    if (error == kErrorNotRegularFile)
        return "not a regular file";
    if (error == kErrorNoFifoReader)
        return "no program reads from the FIFO";
    if (error == kErrorBlockDevice)
        return "a block device, which is never written directly";
    return std::strerror(error);
}

int openRegularFile(const std::string& path, int* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno);
        return -1;
    }
    struct stat st {};
    int code = 0;
    // Testing the open descriptor instead of the path means the file checked is the very one the
    // caller will read, even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0)
        code = errno;
    else if (S_ISDIR(st.st_mode))
        code = EISDIR;
    else if (!S_ISREG(st.st_mode))
        code = kErrorNotRegularFile;
    else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        code = errno;
    if (code != 0) {
        ::close(fd);
        setError(error, code);
        return -1;
    }
    return fd;
}

std::string replacedPath(const std::string& path)
{
    std::string current = path;
    // The kernel's own limit on links in a row; a loop of links is left for open() to refuse.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        char link[PATH_MAX];
        // readlink adds no terminator, so one byte of the buffer is held back for it.
        const ssize_t n = ::readlink(current.c_str(), link, sizeof link - 1);
        if (n < 0)
            return current;
        link[n] = 0;
        // A relative link counts from the folder that holds it: "/data/cfg" linking to "real/cfg"
        // becomes "/data/real/cfg". An absolute link, or one reached by a bare name, replaces the
        // path whole.
        if (link[0] == '/' || current.find('/') == std::string::npos)
            current = link;
        else
            current = current.substr(0, current.rfind('/') + 1) + link;
    }
    return current;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string temporaryFileName(const std::string& targetName, long pid, uint32_t serial,
                              size_t nameMax)
{
    std::string tail(1, '.');
    tail.append(std::to_string(pid)).append(1, '-').append(std::to_string(serial));
    tail.append(kTemporarySuffix);
    // For "a.txt", pid 123, serial 0 and a limit of 255, the tail ".123-0.qrvtmp" takes 13 bytes
    // and the leading dot one, which leaves 241: the name is kept whole as ".a.txt.123-0.qrvtmp".
    const size_t room = nameMax > tail.size() + 1 ? nameMax - tail.size() - 1 : 0;
    size_t keep = std::min(targetName.size(), room);
    // Never cut a UTF-8 sequence: back up to the first byte of the character that does not fit.
    while (keep > 0 && keep < targetName.size() &&
           (static_cast<unsigned char>(targetName[keep]) & 0xC0) == 0x80)
        --keep;
    std::string name(1, '.');
    name.append(targetName, 0, keep).append(tail);
    return name;
}

// Parses from the end, because the target's own name may hold dots and dashes:
// ".a-b.c.123-0.qrvtmp" loses its suffix, then the last dash and the last dot before it enclose
// 123. Ten digits at most fit a long long, so stoll cannot throw.
long temporaryFileWriter(const std::string& name)
{
    const size_t suffix = std::strlen(kTemporarySuffix);
    if (name.size() <= suffix + 4 || name[0] != '.' ||
        name.compare(name.size() - suffix, suffix, kTemporarySuffix) != 0)
        return -1;
    const size_t end = name.size() - suffix;
    const size_t dash = name.rfind('-', end - 1);
    if (dash == std::string::npos || !allDigits(name, dash + 1, end) ||
        end - dash - 1 > kMaxSerialDigits)
        return -1;
    const size_t dot = name.rfind('.', dash - 1);
    if (dot == std::string::npos || dot == 0 || !allDigits(name, dot + 1, dash) ||
        dash - dot - 1 > kMaxPidDigits)
        return -1;
    const long long pid = std::stoll(name.substr(dot + 1, dash - dot - 1));
    return pid > 0 && pid <= LONG_MAX ? long(pid) : -1;
}

void removeStaleTemporaryFiles(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const long pid = temporaryFileWriter(name);
        // Our own pid is passed over because another write of this process may still be under way
        // in the folder.
        if (pid <= 0 || pid == long(::getpid()))
            continue;
        // A process that still runs (or that this user may not signal) may still be writing.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == user)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

namespace {

// Opens an existing FIFO or character device for writing. A FIFO opened without O_NONBLOCK would
// wait for a reader for ever (and hold the window with it), so the open is retried until one
// comes or the wait is over; the descriptor then blocks as a pipe normally does.
int openStream(const std::string& target, const struct stat& st, int* error)
{
    if (S_ISBLK(st.st_mode)) {
        setError(error, kErrorBlockDevice);
        return -1;
    }
    if (!S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) {
        setError(error, kErrorNotRegularFile);
        return -1;
    }
    constexpr int kStepMs = 10;
    int fd = -1;
    for (int waited = 0;; waited += kStepMs) {
        fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0 || errno != ENXIO || !S_ISFIFO(st.st_mode))
            break;
        if (waited >= kFifoReaderWaitMs) {
            setError(error, kErrorNoFifoReader);
            return -1;
        }
        ::usleep(kStepMs * 1000);
    }
    if (fd < 0) {
        setError(error, errno);
        return -1;
    }
    struct stat opened {};
    int code = 0;
    // The node may have been swapped between the look and the open.
    if (::fstat(fd, &opened) != 0)
        code = errno;
    else if (S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode) || S_ISBLK(opened.st_mode))
        code = kErrorNotRegularFile;
    else if (const int flags = ::fcntl(fd, F_GETFL);
             flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        code = errno;
    if (code != 0) {
        ::close(fd);
        setError(error, code);
        return -1;
    }
    return fd;
}

} // namespace

void removeStaleTemporaryFilesBeside(const std::string& path)
{
    const std::string target = replacedPath(path);
    if (!target.empty())
        removeStaleTemporaryFiles(splitPath(target).first);
}

bool createTemporaryFile(const std::string& path, TemporaryFile& file, int* error)
{
    discardTemporaryFile(file);
    const std::string target = replacedPath(path);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
        !S_ISDIR(existing.st_mode)) {
        const int fd = openStream(target, existing, error);
        if (fd < 0)
            return false;
        file.fd = fd;
        file.path.clear();
        file.target = target;
        file.stream = true;
        return true;
    }
    file.stream = false;
    const auto [folder, name] = splitPath(target);
    if (name.empty()) {
        setError(error, EISDIR);
        return false;
    }
    removeStaleTemporaryFiles(folder);

    // Readable too, for encoders that read back what they wrote. Unique per process and call;
    // O_EXCL refuses to reuse or follow anything already there.
    static std::atomic<uint32_t> serial{0};
    const size_t nameMax = folderNameLimit(folder);
    int fd = -1;
    std::string temporary;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary =
            folder + "/" + temporaryFileName(name, long(::getpid()), serial.fetch_add(1), nameMax);
        fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        setError(error, errno);
        return false;
    }
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    file.fd = fd;
    file.path = temporary;
    file.target = target;
    track(temporary);
    return true;
}

bool commitTemporaryFile(TemporaryFile& file, int* error)
{
    if (file.fd < 0) {
        setError(error, EBADF);
        return false;
    }
    int code = 0;
    if (file.stream) {
        // A pipe or device has nothing to sync and nothing to rename.
        if (::close(std::exchange(file.fd, -1)) != 0) {
            setError(error, errno);
            return false;
        }
        return true;
    }
    if (::fsync(file.fd) != 0)
        code = errno;
    // close() reports write errors that an NFS client defers to it.
    if (::close(std::exchange(file.fd, -1)) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(file.path.c_str(), file.target.c_str()) != 0)
        code = errno;
    if (code == 0)
        untrack(file.path);
    if (code != 0) {
        discardTemporaryFile(file);
        setError(error, code);
        return false;
    }
    const int dir =
        ::open(splitPath(file.target).first.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    file.path.clear();
    return true;
}

void discardTemporaryFile(TemporaryFile& file)
{
    if (file.fd >= 0)
        ::close(std::exchange(file.fd, -1));
    if (!file.path.empty()) {
        ::unlink(file.path.c_str());
        untrack(file.path);
        file.path.clear();
    }
}

bool replaceFileContents(const std::string& path, const void* data, size_t size, int* error)
{
    TemporaryFile file;
    if (!createTemporaryFile(path, file, error))
        return false;
    if (!writeAll(file.fd, static_cast<const uint8_t*>(data), size)) {
        // Saved first, because the close and unlink inside the discard may overwrite errno.
        const int code = errno;
        discardTemporaryFile(file);
        setError(error, code);
        return false;
    }
    return commitTemporaryFile(file, error);
}

void ignoreBrokenPipes()
{
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace quorvel

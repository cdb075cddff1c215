#include "files/file_io.h"

#include <climits>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quorvel {

namespace {

void setError(int* error, int value)
{
    if (error)
        *error = value;
}

// Closes a descriptor on every path out of a function.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
};

std::string resolveTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved))
            return resolved;
    }
    return path;
}

// "dir/name" -> ("dir", "name"); a bare name lives in ".".
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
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

} // namespace

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, int* error)
{
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        setError(error, errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        setError(error, errno);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        setError(error, EISDIR);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, EINVAL);
        return std::nullopt;
    }
    if (size_t(st.st_size) > kMaxFileBytes) {
        setError(error, EFBIG);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        setError(error, ENOMEM);
        return std::nullopt;
    }
    // The size is only a hint: a file that changes while it is read gets the bytes actually read.
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error, errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        filled += size_t(n);
    }
    bytes.resize(filled);
    return bytes;
}

bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes, int* error)
{
    const std::string target = resolveTarget(path);
    const auto [folder, name] = splitPath(target);
    if (name.empty()) {
        setError(error, EISDIR);
        return false;
    }

    // A hidden name beside the target, unique per process and call; O_EXCL refuses to reuse or
    // follow anything already there. Creating it with 0666 lets the umask apply as for any new
    // file.
    static std::atomic<uint32_t> counter{0};
    std::string temporary;
    FileDescriptor file;
    for (int attempt = 0; attempt < 100 && file.fd < 0; ++attempt) {
        temporary = folder + "/." + name + "." + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1)) + ".tmp";
        file.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && errno != EEXIST)
            break;
    }
    if (file.fd < 0) {
        setError(error, errno);
        return false;
    }

    // Any later failure removes the temporary file; `code` is the errno of the failed call, taken
    // before the clean-up can change it.
    auto fail = [&](int code) {
        ::unlink(temporary.c_str());
        setError(error, code);
        return false;
    };
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(file.fd, old.st_mode & 07777);
    if (!writeAll(file.fd, bytes.data(), bytes.size()) || ::fsync(file.fd) != 0) {
        const int code = errno;
        ::close(file.release());
        return fail(code);
    }
    if (::close(file.release()) != 0)
        return fail(errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(errno);
    // The rename itself reaches the disk with the folder's entry.
    FileDescriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        ::fsync(dir.fd);
    return true;
}

} // namespace quorvel

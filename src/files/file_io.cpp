#include "files/file_io.h"

#include "platform/file_access.h"

#include <cerrno>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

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
};

} // namespace

std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, int* error)
{
    FileDescriptor file{openRegularFile(path, error)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        setError(error, errno);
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
    return replaceFileContents(path, bytes.data(), bytes.size(), error);
}

} // namespace quorvel

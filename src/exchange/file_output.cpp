/*
 * Output goes to a temporary file and replaces the target only on commit, while reads take a
 * regular file whole into memory. StagedFile keeps two descriptors for one temporary file: the one
 * in m_temporary, and a duplicate owned by the stdio stream callers write to. A write runs open(),
 * stream output, then commit() or discard().
 */
#include "exchange/file_output.h"

#include "platform/file_access.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {

StagedFile::~StagedFile()
{
    discard();
}

bool StagedFile::open(const std::string& path)
{
    discard();
    m_error = 0;
    if (!createTemporaryFile(path, m_temporary, &m_error))
        return false;
    // The stream gets a descriptor of its own, so closing it leaves the one commit() syncs.
    const int streamFd = ::dup(m_temporary.fd);
    // A FIFO or device is open for writing only.
    m_file = streamFd >= 0 ? ::fdopen(streamFd, m_temporary.stream ? "wb" : "w+b") : nullptr;
    if (!m_file) {
        m_error = errno;
        if (streamFd >= 0)
            ::close(streamFd);
        discardTemporaryFile(m_temporary);
        return false;
    }
    return true;
}

bool StagedFile::commit()
{
    if (!m_file)
        return false;
    // stdio's error flag is sticky, so ferror() also catches a write that failed earlier and went
    // unchecked by the caller.
    bool ok = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    if (!ok)
        m_error = errno ? errno : EIO;
    // Closed even after a failed flush, but only the first error is kept.
    if (std::fclose(m_file) != 0 && ok) {
        m_error = errno;
        ok = false;
    }
    m_file = nullptr;
    if (!ok) {
        discardTemporaryFile(m_temporary);
        return false;
    }
    return commitTemporaryFile(m_temporary, &m_error);
}

void StagedFile::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    discardTemporaryFile(m_temporary);
}

bool writeFileStaged(const std::string& path, const uint8_t* data, size_t size, int* error)
{
    return replaceFileContents(path, data, size, error);
}

} // namespace quorvel

namespace quorvel {

bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t limit, int* error)
{
    out.clear();
    auto failed = [&](int code, int fd) {
        if (error)
            *error = code;
        if (fd >= 0)
            ::close(fd);
        out.clear();
        return false;
    };
    const int fd = openRegularFile(path, error);
    if (fd < 0)
        return false;
    struct stat info {};
    // errno is passed by value, so the close() inside failed() can't change the reported code.
    if (::fstat(fd, &info) != 0)
        return failed(errno, fd);
    // Checked before the resize, so the limit also bounds the allocation.
    if (static_cast<uint64_t>(info.st_size) > limit)
        return failed(EFBIG, fd);
    out.resize(static_cast<size_t>(info.st_size));
    size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno, fd);
        // The file shrank after fstat(); the resize below keeps just the bytes read.
        if (n == 0)
            break;
        filled += size_t(n);
    }
    out.resize(filled);
    ::close(fd);
    return true;
}

} // namespace quorvel

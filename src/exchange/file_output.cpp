#include "exchange/file_output.h"

#include <cerrno>
#include <fcntl.h>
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
    m_path = path;
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    // mkstemp makes the file private; a replaced file keeps its permissions, a new one is 0644.
    struct stat existing {};
    const mode_t mode = stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    fchmod(fd, mode);
    m_file = fdopen(fd, "w+b");
    if (!m_file) {
        m_error = errno;
        close(fd);
        unlink(pattern.c_str());
        return false;
    }
    m_temporary = pattern;
    return true;
}

bool StagedFile::commit()
{
    if (!m_file)
        return false;
    bool ok = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    if (!ok)
        m_error = errno ? errno : EIO;
    if (ok && fsync(fileno(m_file)) != 0) {
        m_error = errno;
        ok = false;
    }
    if (std::fclose(m_file) != 0 && ok) {
        m_error = errno;
        ok = false;
    }
    m_file = nullptr;
    if (ok && std::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        m_error = errno;
        ok = false;
    }
    if (!ok)
        unlink(m_temporary.c_str());
    m_temporary.clear();
    return ok;
}

void StagedFile::discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_temporary.empty()) {
        unlink(m_temporary.c_str());
        m_temporary.clear();
    }
}

bool writeFileStaged(const std::string& path, const uint8_t* data, size_t size, int* error)
{
    StagedFile file;
    bool ok = file.open(path);
    if (ok && size > 0 && std::fwrite(data, 1, size, file.stream()) != size)
        ok = false;
    ok = ok && file.commit();
    if (!ok && error)
        *error = file.error() ? file.error() : EIO;
    return ok;
}

} // namespace quorvel

namespace quorvel {

bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t limit, int* error)
{
    out.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    auto failed = [&](int code) {
        if (error)
            *error = code;
        if (file)
            std::fclose(file);
        out.clear();
        return false;
    };
    if (!file)
        return failed(errno);
    struct stat info {};
    if (fstat(fileno(file), &info) != 0)
        return failed(errno);
    if (!S_ISREG(info.st_mode))
        return failed(EISDIR);
    if (static_cast<uint64_t>(info.st_size) > limit)
        return failed(EFBIG);
    out.resize(static_cast<size_t>(info.st_size));
    if (!out.empty() && std::fread(out.data(), 1, out.size(), file) != out.size())
        return failed(EIO);
    std::fclose(file);
    return true;
}

} // namespace quorvel

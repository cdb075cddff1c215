// Output files written through a temporary file in the target's folder, so a failed or abandoned
// write never destroys the file that was there before.
#pragma once

#include "platform/file_access.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvel {

// A file being written. open() creates a hidden temporary file beside `path`; commit() flushes it
// to the disk and renames it over `path`; discard() (or the destructor, before commit) removes it.
// A FIFO or character device at `path` is written directly instead (isStream()): the writer must
// then never seek, and a failure leaves in it what was written.
class StagedFile {
  public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // False (errno in error()) when the temporary file cannot be created.
    bool open(const std::string& path);
    std::FILE* stream() const { return m_file; }
    bool isStream() const { return m_temporary.stream; }
    // Flush, fsync, close, rename. False when any step fails; the temporary file is then removed
    // and the previous file at the path is untouched.
    bool commit();
    void discard();
    int error() const { return m_error; }

  private:
    std::FILE* m_file = nullptr;
    TemporaryFile m_temporary;
    int m_error = 0;
};

// Writes a whole buffer as the file at `path` through a StagedFile. False (errno in *error) when
// anything fails, with the previous file intact.
bool writeFileStaged(const std::string& path, const uint8_t* data, size_t size,
                     int* error = nullptr);

} // namespace quorvel

namespace quorvel {

// Reads a whole regular file of at most `limit` bytes. False (errno in *error; EFBIG above the
// limit) when it cannot.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t limit,
                   int* error = nullptr);

} // namespace quorvel

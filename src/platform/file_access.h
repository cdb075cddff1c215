// Files as every loader and writer of the program opens them: regular files only, opened without
// blocking; whole files replaced through a temporary file beside the target, with links followed
// the same way by every writer and temporaries of dead writers cleared away. An output that
// already exists as a FIFO or a character device (or a link to one) is never replaced: it is
// written directly, as a stream that cannot seek.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel {

// An error code beside the errno values: the path names a FIFO, a device or a socket. Reading one
// could block forever or never end, so nothing of the program reads them.
inline constexpr int kErrorNotRegularFile = -1;
// An output FIFO that no process opened for reading within kFifoReaderWaitMs.
inline constexpr int kErrorNoFifoReader = -2;
// An output that is a block device: the program writes no disk directly.
inline constexpr int kErrorBlockDevice = -3;
// How long a writer waits for a reader to open an output FIFO.
inline constexpr int kFifoReaderWaitMs = 5000;

// The reason of a failed file call for a message: strerror's text, or the words of the codes above.
std::string fileErrorText(int error);

// Opens a regular file for reading. The open itself does not block (O_NONBLOCK, so a FIFO with no
// writer cannot hang the caller); the descriptor returned reads normally. -1 on failure with
// *error set: an errno value, EISDIR for a folder, kErrorNotRegularFile for anything else.
int openRegularFile(const std::string& path, int* error);

// The file a writer replaces when asked to write `path`: a symbolic link is followed, through
// every link, to the file it names (which a dangling link creates), so the link stays a link and
// the file behind it gets the new content. A path that is no link is returned as it is.
std::string replacedPath(const std::string& path);

// Both paths name one existing file (same device and inode, links followed).
bool sameFile(const std::string& a, const std::string& b);

// A hidden file beside the file it will replace, or the output itself when that is a stream.
struct TemporaryFile {
    int fd = -1;
    std::string path;    // the temporary file; empty for a stream
    std::string target;  // the file it replaces, links resolved
    bool stream = false; // fd is the FIFO or character device at target, written directly
};

// Creates the temporary file for writing `path`, after removing stale temporaries of ours from the
// folder. A replaced file keeps its permission bits; a new one gets 0666 less the umask. When the
// target is a FIFO or a character device it is opened for writing instead (`stream` set; a FIFO
// waits up to kFifoReaderWaitMs for its reader). False with *error set when it cannot be made: an
// errno value, kErrorNoFifoReader, kErrorBlockDevice, or kErrorNotRegularFile for a socket.
bool createTemporaryFile(const std::string& path, TemporaryFile& file, int* error);
// fsync, close, rename over the target, then fsync the folder so the rename is on the disk too.
// On failure the temporary file is removed and the target is as it was. A stream is only closed
// (its close error reported).
bool commitTemporaryFile(TemporaryFile& file, int* error);
// Closes and removes the temporary file (nothing when there is none; a stream is only closed).
void discardTemporaryFile(TemporaryFile& file);

// Writes `size` bytes as the new content of `path` through a temporary file: the file holds its
// old or its new content whatever fails. A FIFO or character device there takes the bytes
// directly. False with *error set (the errno of the failed call, or a code above).
bool replaceFileContents(const std::string& path, const void* data, size_t size, int* error);

// The name of a temporary file for the target named `targetName`: "." + name + "." + pid + "-" +
// serial + ".qrvtmp", the copied part of the name shortened (at a character boundary) so the
// whole stays within `nameMax` bytes, the folder's limit.
std::string temporaryFileName(const std::string& targetName, long pid, uint32_t serial,
                              size_t nameMax);
// The writing process of a name made by temporaryFileName, or -1 for any other name.
long temporaryFileWriter(const std::string& name);

// Removes every temporary file this process has open, for a handler of SIGTERM, SIGHUP or SIGINT
// that ends the process: it only calls unlink, which is safe in a signal handler.
void removeTemporaryFilesNow();

// Removes the temporary files of ours in `folder` whose writer no longer runs (a write ended by
// kill -9, a crash or a power cut). Only regular files of this user with our name pattern go.
void removeStaleTemporaryFiles(const std::string& folder);
// The same for the folder a write of `path` would put its temporary into (links followed): where
// a song is opened from, or a recent song lies, a killed save or render may have left one.
void removeStaleTemporaryFilesBeside(const std::string& path);

// A write into a pipe or FIFO whose reader has gone fails with EPIPE ("Broken pipe"), reported
// like any failed write, instead of ending the process with SIGPIPE. For the desktop program,
// whose exports may stream into a FIFO; set while the program has one thread.
void ignoreBrokenPipes();

} // namespace quorvel

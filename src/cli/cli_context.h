// What every subcommand of the `quorvel` program shares: its output streams, the exit code it
// sets, and the desktop request a run without a subcommand makes.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace quorvel {

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1; // a file cannot be opened or written, or is refused
inline constexpr int kExitUsage = 2;   // the command line itself is wrong
inline constexpr int kExitDamaged = 3; // a damaged song: the command went on with what it read

struct CliContext {
    CliContext(std::ostream& output, std::ostream& errors) : out(output), err(errors) {}

    std::ostream& out;
    std::ostream& err;
    int exitCode = kExitOk;
    // Set when the command line names no subcommand: the caller starts the desktop program,
    // with desktopPath to open when one was given.
    bool desktopRequested = false;
    std::string desktopPath;
    // Where the writer behind `out` keeps the errno of its failed write, when it keeps one (the
    // stream itself only knows that it failed); errno is read otherwise.
    const int* outputError = nullptr;
};

// Why writing `out` failed: the writer's kept errno, else errno; 0 when neither knows.
int outputErrno(const CliContext& context);

// Standard output for the program's commands: buffered writes to descriptor 1 that keep the
// reason of a failed write, so a full disk or a closed pipe can be named.
class OutputFileBuffer final : public std::streambuf {
  public:
    explicit OutputFileBuffer(int fd) : m_fd(fd) { setp(m_buffer, m_buffer + sizeof m_buffer); }
    ~OutputFileBuffer() override { sync(); }
    const int* error() const { return &m_error; }

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    bool drain();

    int m_fd;
    int m_error = 0;
    char m_buffer[4096];
};

// One line on the error stream: "quorvel: " and the message, shown as terminalText shows it (a
// name holding a newline or an escape sequence cannot split the line or steer the terminal).
void printError(CliContext& context, const std::string& message);

// Text from a file or the command line as a terminal may show it: valid UTF-8 stays as it is;
// newline, carriage return and tab become \n, \r and \t, any other control character (C0, DEL)
// and every byte that is not UTF-8 becomes \xHH, a C1 control \u00HH, and a backslash is doubled,
// so what is shown always tells the bytes apart.
std::string terminalText(std::string_view text);

// A path as the messages show it: in single quotes.
std::string quotedPath(const std::string& path);

} // namespace quorvel

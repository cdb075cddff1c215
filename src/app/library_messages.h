// The window library's own messages on standard error, less the ones that tell a user nothing:
// the vertical-sync line of a display without it (the frame loop paces itself either way).
#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace quorvel {

// Passes whole lines on to `out`, except those starting with one of the dropped texts.
class LineFilterBuffer final : public std::streambuf {
  public:
    explicit LineFilterBuffer(std::ostream& out) : m_out(out) {}
    ~LineFilterBuffer() override;

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

  private:
    void endLine();

    std::ostream& m_out;
    std::string m_line;
};

// Whether a line of the window library is dropped.
bool isLibraryNoise(std::string_view line);

// Routes the window library's error stream through the filter for the rest of the run.
void filterLibraryMessages();

} // namespace quorvel

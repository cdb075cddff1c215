// The whole song as one time line: patterns laid end to end in order, absolute rows to and from
// (pattern, row), and the note bars of a range of rows as the piano roll draws them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvel {

struct FmEngine;

// A bar never runs longer than this many rows, however far the channel's next note is.
inline constexpr int kMaxBarRows = 256;

struct CellPlace {
    uint32_t pattern = 0;
    uint32_t row = 0;
    bool operator==(const CellPlace&) const = default;
};

class SongTimeline {
  public:
    // Re-reads the pattern lengths; the screen calls it every frame, as patterns may change under
    // it (a few additions per pattern).
    void rebuild(const FmEngine& engine);

    int totalRows() const { return m_starts.empty() ? 0 : int(m_starts.back()); }
    int patternCount() const { return int(m_starts.size()) - 1; }
    // The absolute row of the first row of pattern p (p = patternCount gives totalRows).
    int patternStart(uint32_t pattern) const { return int(m_starts[pattern]); }
    int absoluteRow(CellPlace place) const { return int(m_starts[place.pattern] + place.row); }
    // The pattern and row of an absolute row; none outside the song.
    std::optional<CellPlace> place(int absoluteRow) const;

  private:
    std::vector<uint32_t> m_starts{0};
};

// A note as the piano roll shows it: from its cell to the next cell of the channel holding a note
// byte (a note or a note-off), across pattern boundaries, at most kMaxBarRows rows.
struct NoteBar {
    int startRow = 0; // absolute
    int rows = 0;
    int channel = 0;
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    // True when the bar ends at a note-off (an end that can be moved); false when the next note
    // or the row limit ends it.
    bool endsAtNoteOff = false;
};

// The bars that overlap rows firstRow .. lastRow - 1, in no particular order. Only the rows that
// can hold such bars are read: up to kMaxBarRows before the range and, for bars still open at
// its end, up to kMaxBarRows after their starts. With filter >= 0 only that instrument's notes.
void collectNoteBars(const FmEngine& engine, const SongTimeline& timeline, int firstRow,
                     int lastRow, int filter, std::vector<NoteBar>& out);

} // namespace quorvel

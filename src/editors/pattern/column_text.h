// The four column texts of a channel: one line per row, each line ended by a line break, so a
// column is drawn as one multi-line text and rebuilt only when its cells change.
#pragma once

#include "engine/pattern.h"

#include <string>

namespace quorvel {

struct ColumnStrings {
    std::string note;
    std::string instrument;
    std::string volume;
    std::string effect; // letter and value: "A12"
};

// Rebuilds `out` from the channel's cells of a pattern stored row by row, 24 cells a row. The
// strings keep their capacity, so a rebuild of a column of the same size allocates nothing.
void buildColumnStrings(const PatternCell* cells, int rows, int channel, ColumnStrings& out);

// The note as a column shows it: "C#4" (octave = note div 12), "==" for a note-off, nothing for
// an empty note. Appends to `out`.
void appendNoteText(std::string& out, uint8_t note);

// The row numbers 0 .. rows - 1, one a line.
void buildRowNumbers(int rows, std::string& out);

} // namespace quorvel

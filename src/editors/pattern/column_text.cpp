/*
 * Turns a channel's cells into one text per sub-column, and numbers the rows the same way. Each
 * row adds exactly one line break to each text, even for an empty cell, so line r of a text stays
 * level with row r of the pattern.
 */
#include "editors/pattern/column_text.h"

namespace quorvel {
namespace {

constexpr const char* kPitchNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                         "F#", "G ", "G#", "A ", "A#", "B "};

void appendNumber(std::string& out, unsigned value)
{
    char digits[4];
    int n = 0;
    // Digits come out lowest first and are copied back in reverse. Testing after the first pass
    // gives 0 its digit, and four places hold values up to 9999.
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 4);
    while (n > 0)
        out.push_back(digits[--n]);
}

} // namespace

void appendNoteText(std::string& out, uint8_t note)
{
    if (note == kEmpty)
        return;
    if (note >= kNoteOff) {
        out += "==";
        return;
    }
    // Note 49 gives 49 % 12 = 1 and 49 / 12 = 4, hence "C#4".
    out += kPitchNames[note % 12];
    appendNumber(out, note / 12u);
}

void buildColumnStrings(const PatternCell* cells, int rows, int channel, ColumnStrings& out)
{
    out.note.clear();
    out.instrument.clear();
    out.volume.clear();
    out.effect.clear();
    for (int r = 0; r < rows; ++r) {
        const PatternCell& c = cells[r * kChannelCount + channel];
        appendNoteText(out.note, c.note);
        out.note.push_back('\n');
        if (c.instrument != kEmpty)
            appendNumber(out.instrument, c.instrument);
        out.instrument.push_back('\n');
        if (c.volume != kEmpty)
            appendNumber(out.volume, c.volume);
        out.volume.push_back('\n');
        if (c.effect != kEmpty) {
            out.effect.push_back(char(c.effect));
            appendNumber(out.effect, c.effectValue);
        }
        out.effect.push_back('\n');
    }
}

void buildRowNumbers(int rows, std::string& out)
{
    out.clear();
    for (int r = 0; r < rows; ++r) {
        appendNumber(out, unsigned(r));
        out.push_back('\n');
    }
}

} // namespace quorvel

/*
 * Keeps one table of 128 names, built on first use, and answers lookups with views into its
 * strings, which stay valid because nothing changes the table afterwards.
 */
#include "gui/note_name.h"

#include <array>
#include <string>

namespace quorvel {

namespace {

std::array<std::string, 128>& names()
{
    static std::array<std::string, 128> table = [] {
        static constexpr const char* kPitch[12] = {"C ", "C#", "D ", "D#", "E ", "F ",
                                                   "F#", "G ", "G#", "A ", "A#", "B "};
        std::array<std::string, 128> t;
        // Note 61 gives 61 % 12 = 1 and 61 / 12 = 5, hence "C#5".
        for (int n = 0; n < 128; ++n)
            t[n] = std::string(kPitch[n % 12]) + std::to_string(n / 12);
        return t;
    }();
    return table;
}

} // namespace

void buildNoteNames()
{
    names();
}

std::string_view noteName(int note)
{
    if (note >= 128)
        return "==";
    return names()[note < 0 ? 0 : note];
}

} // namespace quorvel

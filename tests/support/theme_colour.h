// A colour of one of the program's built theme files, as the program reads it: the line
// "key = r, g, b" of themes/<theme> beside the program the desktop tests run (QUORVEL_PROGRAM).
#pragma once

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace quorvel::test {

struct Rgb {
    int r = -1, g = -1, b = -1;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << "," << c.g << "," << c.b << ")";
}

// No such key: the colour of -1s, which no pixel has.
inline Rgb themeColour(const std::string& key, const std::string& theme = "dark.ini")
{
    const std::string program = QUORVEL_PROGRAM;
    std::ifstream file(program.substr(0, program.find_last_of('/') + 1) + "themes/" + theme,
                       std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(key + " ", 0) != 0 && line.rfind(key + "=", 0) != 0)
            continue;
        Rgb c;
        if (std::sscanf(line.c_str() + line.find('=') + 1, " %d , %d , %d", &c.r, &c.g, &c.b) == 3)
            return c;
    }
    return {};
}

} // namespace quorvel::test

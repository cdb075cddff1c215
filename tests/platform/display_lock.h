// Keys go to the focused window of an X server, and a window mapped over another one is what a
// screenshot of that one shows: the tests that type into windows of a display or look at them
// take turns, one at a time on each server. Test runs of other working copies have servers of
// their own and need not wait.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>

namespace quorvel::test {

inline std::string desktopLockPath()
{
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    for (char& c : display)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return "/tmp/quorvel-desktop-e2e" + display + ".lock";
}

} // namespace quorvel::test

#include "app/time_text.h"

#include "engine/conversions.h"

namespace quorvel {

std::string timeText(double seconds)
{
    if (!(seconds > 0))
        seconds = 0;
    // Whole hundredths first, so that 75.6 s (75.59999... in binary) reads 1:15'60; the tiny
    // bias only absorbs that representation error.
    const int64_t total = floorToInt(seconds * 100 + 1e-6);
    const int64_t whole = total / 100;
    const int64_t hundredths = total % 100;
    std::string text;
    if (whole >= 3600)
        text = std::to_string(whole / 3600) + ":";
    text += std::to_string(whole / 60 % 60) + ":" + std::to_string(whole % 60) + "'" +
            std::to_string(hundredths);
    return text;
}

} // namespace quorvel

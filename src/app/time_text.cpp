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
    // Seconds and hundredths always take two digits ("0:03'02", never "0:3'2", which reads as
    // 3.2 s); the minutes too once an hour is shown.
    auto twoDigits = [](int64_t v) {
        const char digits[3] = {char('0' + v / 10 % 10), char('0' + v % 10), 0};
        return std::string(digits);
    };
    std::string text;
    if (whole >= 3600)
        text = std::to_string(whole / 3600) + ":" + twoDigits(whole / 60 % 60);
    else
        text = std::to_string(whole / 60);
    return text + ":" + twoDigits(whole % 60) + "'" + twoDigits(hundredths);
}

} // namespace quorvel

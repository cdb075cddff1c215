#include "app/time_text.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(TimeText, HoursOnlyFromAnHourAndNoLeadingZeros)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:0'0"},
        {75.25, "1:15'25"},
        {3725, "1:2:5'0"},
        {3599.99, "59:59'99"},
        // The seconds take the lower integer like the hundredths: 75.6 s is not 1:16'60.
        {75.6, "1:15'60"},
        {-3, "0:0'0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeText(c.seconds), c.text) << c.seconds;
}

} // namespace
} // namespace quorvel

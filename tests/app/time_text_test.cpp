#include "app/time_text.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(TimeText, HoursOnlyFromAnHourSecondsAndHundredthsInTwoDigits)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:00'00"},
        {3.02, "0:03'02"}, // not "0:3'2", which reads as 3.2 s
        {75.25, "1:15'25"},
        {3725, "1:02:05'00"},
        {3599.99, "59:59'99"},
        // The seconds take the lower integer like the hundredths: 75.6 s is not 1:16'60.
        {75.6, "1:15'60"},
        {-3, "0:00'00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeText(c.seconds), c.text) << c.seconds;
}

} // namespace
} // namespace quorvel

// The side panel's play-time format: [hours:]minutes:seconds'hundredths, no leading zeros.
#pragma once

#include <string>

namespace quorvel {

// 75.25 s gives "1:15'25", 3725 s gives "1:2:5'0". Each part takes the lower integer, so the
// seconds never run ahead of the hundredths (75.6 s reads 1:15'60).
std::string timeText(double seconds);

} // namespace quorvel

/*
 * Turns a sample peak into what one side of the meter shows and works out the decayed level for
 * the next frame. The decay comes last in step, so the returned frame shows the undecayed level.
 * Saturation and hold are counted in calls, while the decay follows frameTime.
 */
#include "gui/level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvel {

namespace {

constexpr int kHoldFrames = 40;
constexpr float kHoldFall = 200; // per frame after the hold time
constexpr int kSaturationFrames = 60;
constexpr float kDecayPerUnit = 0.85f;

// The meter's formulas take the lower integer; their values stay far inside the int range.
int floorToInt(double x)
{
    return static_cast<int>(std::floor(x));
}

std::string decibelText(float hold)
{
    if (hold <= 0)
        return LevelMeter::kSilenceText;
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(hold / kMeterFullScale));
    return text;
}

} // namespace

LevelMeterFrame LevelMeter::step(int level, float frameTime)
{
    m_level = std::clamp(level, 0, kMeterFullScale);
    if (m_level == kMeterFullScale)
        m_saturatedFrames = kSaturationFrames;
    else if (m_saturatedFrames > 0)
        --m_saturatedFrames;

    if (m_level > m_hold) {
        m_hold = float(m_level);
        m_holdFrames = 0;
    } else if (++m_holdFrames > kHoldFrames) {
        m_hold = std::max(0.f, m_hold - kHoldFall);
    }

    // The text is formatted again only when the hold level has moved.
    if (m_hold != m_textHold) {
        m_text = decibelText(m_hold);
        m_textHold = m_hold;
    }

    LevelMeterFrame frame;
    // Level 16384 gives 128 - 64 = 64 covered units; full scale gives 0.
    frame.coverHeight = kMeterHeight - m_level / 256;
    frame.peakY = kMeterTop + kMeterHeight - int(m_hold) / 256;
    frame.saturated = m_saturatedFrames > 0;
    frame.text = m_text;

    m_level = floorToInt(m_level * std::pow(kDecayPerUnit, std::max(frameTime, 0.f)));
    return frame;
}

int meterTickY(int k)
{
    // Matches the meter's linear scale: k = 5 gives 178 - 128 = 50, the top.
    return floorToInt(178 - std::pow(10.0, 0.2 * k) * 0.1 * kMeterHeight);
}

std::string meterTickLabel(int k)
{
    return std::to_string(4 * k - 20);
}

} // namespace quorvel

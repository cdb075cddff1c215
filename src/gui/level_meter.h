// One side of the side panel's stereo level meter: the level the audio thread raised, a peak
// marker that holds for 40 frames and then falls, the decibel read-out and the saturation colour.
#pragma once

#include <string>

namespace quorvel {

inline constexpr int kMeterFullScale = 32768; // 16-bit sample units
inline constexpr int kMeterHeight = 128;      // logical units from y 50 to y 178
inline constexpr int kMeterTop = 50;

struct LevelMeterFrame {
    int coverHeight = 0;    // unlit part from the top
    int peakY = 0;          // y of the 30 x 1 peak-hold marker
    bool saturated = false; // the decibel text shows the saturation colour
    std::string text;       // decibel read-out of the hold level
};

class LevelMeter {
  public:
    // One frame: `level` is the largest absolute sample since the last frame (0..32768). Returns
    // what to draw and leaves the decayed level in decayedLevel(), which the caller writes back
    // to the shared peak, so the meter falls smoothly between loud blocks.
    LevelMeterFrame step(int level, float frameTime);

    int decayedLevel() const { return m_level; }
    float holdLevel() const { return m_hold; }

    // The read-out while nothing is held: a level of zero has no decibel value.
    static constexpr const char* kSilenceText = "-inf";

  private:
    int m_level = 0;
    float m_hold = 0;
    int m_holdFrames = 0;
    int m_saturatedFrames = 0;
    std::string m_text = kSilenceText;
    float m_textHold = 0;
};

// y of scale tick k (1..5) and its label: tick k stands for 4k - 20 dB ("-16" .. "0").
int meterTickY(int k);
std::string meterTickLabel(int k);

} // namespace quorvel

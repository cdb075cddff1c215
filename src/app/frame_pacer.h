// When the next frame runs. While anything changes (input, playback, a moving meter, a popup's
// timer) frames follow the display's refresh: each frame sleeps away the rest of its period,
// whatever the frame took, so a display without vertical synchronisation is not redrawn as fast
// as the renderer goes. A second after the last change the loop falls to a low idle rate, and
// while the window cannot be seen nothing is drawn; in both, the wait is cut short by input.
#pragma once

#include <algorithm>
#include <chrono>

namespace quorvel {

struct UiInput;

class FramePacer {
  public:
    using Clock = std::chrono::steady_clock;
    using Duration = Clock::duration;

    // Full rate continues this long after the last change: hover delays, a released key's
    // fading note and the last meter fall still get their frames.
    static constexpr Duration kLinger = std::chrono::milliseconds(1000);
    // Idle and hidden frames: the time read-out stays current.
    static constexpr Duration kIdlePeriod = std::chrono::milliseconds(250);
    // A resting loop draws only frames that changed something, and the whole window this often
    // whatever happened, in case a change went unseen.
    static constexpr Duration kRestingRedraw = std::chrono::milliseconds(2000);
    // How often an idle wait looks for input.
    static constexpr Duration kPollStep = std::chrono::milliseconds(5);
    static constexpr int kDefaultRefreshRate = 60;

    // Frames per second while active; rates outside 20..500 (unknown, nonsense) give 60.
    void setRefreshRate(int hz);
    Duration framePeriod() const { return m_period; }
    // The longest period while things move by themselves (playback, meters) and no input came
    // for kLinger: a renderer that draws in software spends a core's share on every frame, and
    // the playing row and the meters still glide at 30 a second. Zero: the display's rate.
    void setMotionPeriod(Duration period) { m_motionPeriod = period; }
    // The period of the frame that began at `start`.
    Duration periodAt(Clock::time_point start) const
    {
        return start - m_lastInput < kLinger ? m_period : std::max(m_period, m_motionPeriod);
    }
    // The frame beginning at `start` took input (events, MIDI, a held button).
    void inputSeen(Clock::time_point start) { m_lastInput = start; }

    // After a frame that began at `start`: `changed` when it saw input or something moving.
    // `redrawIn`: the screen changes by itself this long after `start` (a text field's caret
    // shows or hides); a resting loop's next frame comes no later, without leaving the idle rate.
    void frameDone(Clock::time_point start, bool changed, Duration redrawIn = Duration::max());
    // Input arrived during a wait: the next frame runs now, at full rate again.
    void wake(Clock::time_point now);

    // When the next frame is due.
    Clock::time_point nextFrame() const { return m_next; }
    // Whether the loop is resting (idle or hidden): its wait should look for input.
    bool resting(Clock::time_point now) const { return now - m_lastChange >= kLinger; }
    // Whether the frame beginning at `start` draws: always at full rate; while resting, when the
    // frame changed something (input, or what its redrawIn asked for) or the last drawing is
    // kRestingRedraw old.
    bool shouldDraw(Clock::time_point start, bool changed) const
    {
        return changed || !resting(start) || start - m_lastDraw >= kRestingRedraw;
    }
    void drawn(Clock::time_point start) { m_lastDraw = start; }

  private:
    Duration m_period = std::chrono::microseconds(1000000 / kDefaultRefreshRate);
    Duration m_motionPeriod = Duration::zero();
    Clock::time_point m_lastInput = Clock::now();
    Clock::time_point m_lastChange = Clock::now();
    Clock::time_point m_next = Clock::now();
    Clock::time_point m_lastDraw = Clock::now();
};

// The wait until a focused text field's caret next shows or hides (UiInput's caretBlinkIn, in
// frameTime units), a millisecond late so that the frame then has surely passed the change;
// Duration::max() while no field blinks.
FramePacer::Duration untilCaretBlink(const UiInput& input);

} // namespace quorvel

/*
 * Adds up the processor time between frameBegins and frameEnds in a slot per tab and prints the
 * mean and maximum. Both calls belong on the same thread, because the clock counts only the
 * calling thread's time.
 */
#include "app/frame_cpu.h"

#include "app/top_bar.h"

#include <algorithm>
#include <ctime>
#include <ostream>

namespace quorvel {

namespace {

int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

const char* screenName(int tab)
{
    switch (tab) {
    case kTabSettings:
        return "settings";
    case kTabSongSettings:
        return "song-settings";
    case kTabPatternEditor:
        return "pattern-editor";
    case kTabInstrumentEditor:
        return "instrument-editor";
    case kTabPianoRoll:
        return "piano-roll";
    default:
        return "other";
    }
}

} // namespace

void FrameCpuMeter::frameBegins()
{
    m_beganNs = threadCpuNs();
}

void FrameCpuMeter::frameEnds(int tab)
{
    // A tab without a slot is dropped whole, so its frame enters no figure.
    if (tab < 0 || tab >= kSlots)
        return;
    const int64_t ns = threadCpuNs() - m_beganNs;
    Slot& slot = m_slots[size_t(tab)];
    ++slot.frames;
    slot.totalNs += ns;
    slot.maxNs = std::max(slot.maxNs, ns);
}

int64_t FrameCpuMeter::frames(int tab) const
{
    return tab >= 0 && tab < kSlots ? m_slots[size_t(tab)].frames : 0;
}

double FrameCpuMeter::meanMicroseconds(int tab) const
{
    // frames also returns 0 for a tab out of range, so this guards both the index and the
    // division.
    if (frames(tab) == 0)
        return 0;
    const Slot& slot = m_slots[size_t(tab)];
    return double(slot.totalNs) / double(slot.frames) / 1000.0;
}

void FrameCpuMeter::write(std::ostream& out) const
{
    for (int tab = 0; tab < kSlots; ++tab) {
        const Slot& slot = m_slots[size_t(tab)];
        if (slot.frames == 0)
            continue;
        // Both figures round to the nearest microsecond: a maximum of 1500 ns prints 2, 1499 ns
        // prints 1.
        out << "frame cpu " << screenName(tab) << " frames " << slot.frames << " mean_us "
            << int64_t(meanMicroseconds(tab) + 0.5) << " max_us " << (slot.maxNs + 500) / 1000
            << '\n';
    }
}

} // namespace quorvel

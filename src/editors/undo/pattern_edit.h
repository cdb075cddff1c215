// The one way pattern edits reach the song: a scope that records the affected rows twice before
// the change and twice after it, then marks the song modified, so that every user action is one
// step of undo and one step of redo. Also what an edit tells the screen to refresh.
#pragma once

#include "editors/undo/row_snapshot.h"
#include "engine/pattern.h"

#include <algorithm>
#include <cstdint>
#include <functional>

namespace quorvel {

struct FmEngine;

// What the pattern editor passes to every edit: the engine, the pattern histories, the way to mark
// the song modified (the shell's setSongModified(true)) and the side panel's current instrument
// (255 when the song has none), which note entry and "set note" write.
struct EditContext {
    FmEngine& engine;
    PatternHistories& histories;
    std::function<void()> markModified;
    int instrument = kEmpty;
};

// What an edit changed, for the screen to refresh. Channels are inclusive; none when last < first.
struct PatternChange {
    bool changed = false; // the song changed: undo was recorded and it is marked modified
    int firstChannel = kChannelCount;
    int lastChannel = -1;         // channel texts to rebuild
    bool rowCountChanged = false; // the current pattern's row count changed: relayout, size field
    bool patternListChanged = false; // patterns were added, removed or moved: rebuild the list
    bool stopPlayback = false;       // the edit needs playback stopped (the shell's stop command)

    void touchChannels(int first, int last)
    {
        first = std::clamp(first, 0, kChannelCount - 1);
        last = std::clamp(last, 0, kChannelCount - 1);
        firstChannel = std::min(firstChannel, first);
        lastChannel = std::max(lastChannel, last);
    }
    void touchAllChannels() { touchChannels(0, kChannelCount - 1); }
    bool touches(int channel) const { return channel >= firstChannel && channel <= lastChannel; }
};

// Records rows firstRow .. firstRow + count - 1 of `pattern` (kWholePattern: every row, counted
// again when the edit ends, so a resize is recorded at its new length) on construction and on
// destruction, and marks the song modified on destruction. Opened only once the edit is known to
// change something: an edit that changes nothing records nothing.
class PatternEdit {
  public:
    static constexpr int kWholePattern = -1;

    PatternEdit(EditContext& context, uint32_t pattern, int firstRow, int count);
    ~PatternEdit();
    PatternEdit(const PatternEdit&) = delete;
    PatternEdit& operator=(const PatternEdit&) = delete;

  private:
    void recordTwice();

    EditContext& m_context;
    uint32_t m_pattern;
    int m_firstRow;
    int m_count;
};

} // namespace quorvel

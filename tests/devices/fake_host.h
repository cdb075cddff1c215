// A shell for the live notes: records what they ask of it, with settable screens and R toggles.
#pragma once

#include "devices/live_notes.h"
#include "engine/fm_engine.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvel::test {

// The defaulted comparison lets a test check a whole list of entered notes, order included, in one
// EXPECT_EQ.
struct RecordedNote {
    int note, volume, channel;
    bool fromMidi;
    bool operator==(const RecordedNote&) const = default;
};

// Tests set the plain fields and the overrides hand them to the live notes. selectInstrument only
// records the index; it does not change what selectedInstrument returns.
struct FakeHost : LiveNoteHost {
    bool patternEditor = false;
    bool listFocused = false;
    bool recordMarks[kChannelCount] = {};
    int instrument = 0;
    int reverb = 14;
    std::vector<RecordedNote> entered;
    std::vector<int> selected;

    bool patternEditorCurrent() const override { return patternEditor; }
    bool instrumentListFocused() const override { return listFocused; }
    bool channelRecordMarked(int channel) const override { return recordMarks[channel]; }
    void enterNote(int note, int volume, int channel, bool fromMidi) override
    {
        entered.push_back({note, volume, channel, fromMidi});
    }
    int selectedInstrument() const override { return instrument; }
    void selectInstrument(int index) override { selected.push_back(index); }
    int notePreviewReverb() const override { return reverb; }
};

// An engine at 48 kHz with one default instrument.
inline std::unique_ptr<FmEngine> makeEngine()
{
    // ASSERT macros return without a value and cannot be used in this function, so a failed
    // creation is noted with EXPECT and null is returned. Callers have to check the pointer before
    // using it.
    std::unique_ptr<FmEngine> engine = createEngine();
    EXPECT_TRUE(engine);
    if (!engine)
        return engine;
    EXPECT_EQ(setSampleRate(*engine, 48000), 1);
    EXPECT_EQ(setInstrumentCount(*engine, 1), 1);
    return engine;
}

} // namespace quorvel::test

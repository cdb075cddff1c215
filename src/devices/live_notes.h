// Live notes: the notes the MIDI keyboard and the computer keyboard play on free engine channels,
// and record into the pattern through the shell while the pattern editor is current.
// Interface thread; every operation takes the engine lock for its engine changes and releases it
// before it calls the shell.
#pragma once

#include "engine/fm_engine.h"

#include <cstdint>

namespace quorvel {

// What the live notes need from the screens around them.
class LiveNoteHost {
  public:
    virtual ~LiveNoteHost() = default;
    virtual bool patternEditorCurrent() const = 0;
    virtual bool instrumentListFocused() const = 0;
    // The R toggle of a channel header.
    virtual bool channelRecordMarked(int channel) const = 0;
    // Writes note (128: a note off) with the volume into the cursor row of `channel`.
    virtual void enterNote(int note, int volume, int channel, bool fromMidi) = 0;
    virtual int selectedInstrument() const = 0;
    virtual void selectInstrument(int index) = 0;
    // The "Note preview reverb" setting, 0..99.
    virtual int notePreviewReverb() const = 0;
};

inline constexpr uint8_t kNoLiveChannel = 255;

struct LiveNotes {
    uint8_t liveNoteChannel[128];                // channel note n was last played on live, 255 none
    uint8_t liveChannelNote[kChannelCount] = {}; // note + 1 last played live, 0 none
    uint8_t heldNote[kChannelCount] = {}; // note + 1 held (recording or playing channel), 0 none

    LiveNotes()
    {
        for (uint8_t& c : liveNoteChannel)
            c = kNoLiveChannel;
    }
};

// Plays `note` (0..127) with the instrument and volume (0..99) on the channel that last played it
// live, else on the first inactive channel (23 when all are busy). From the computer keyboard a
// note whose key is still held is not played again, so key repeat plays once.
void liveNoteOn(LiveNotes& live, FmEngine& engine, LiveNoteHost& host, int instrument, int note,
                int volume, bool fromMidi);
void liveNoteOff(LiveNotes& live, FmEngine& engine, LiveNoteHost& host, int note, bool fromMidi);
// v 0..255, 128 the centre: about two semitones either way on the held channels.
void liveBend(LiveNotes& live, FmEngine& engine, int value);
// Forgets every held note and releases every sounding channel (the song's too).
void releaseLiveNotes(LiveNotes& live, FmEngine& engine);

// The pitch factor of a bend value.
float liveBendFactor(int value);

} // namespace quorvel

/*
 * Plays notes struck by hand on engine channels and, through the host, writes them into the
 * pattern. A note-on picks a channel, starts the voice and notes the pairing in LiveNotes; the
 * note-off finds the channel again from those tables. heldNote is indexed by the recording channel
 * while a note is being recorded and by the playing channel otherwise, and it also drives
 * key-repeat suppression and bends. Engine changes happen inside a lock scope that ends before a
 * note is entered through the host.
 */
#include "devices/live_notes.h"

#include "engine/tables.h"
#include "engine/voice.h"

#include <algorithm>

namespace quorvel {

void liveNoteOn(LiveNotes& live, FmEngine& engine, LiveNoteHost& host, int instrument, int note,
                int volume, bool fromMidi)
{
    if (note < 0 || note > 127 || instrument < 0 || instrument > 254)
        return;
    const uint8_t held = static_cast<uint8_t>(note + 1);
    if (!fromMidi)
        for (const uint8_t h : live.heldNote)
            if (h == held)
                return;
    volume = std::clamp(volume, 0, 99);
    // Clamped because it indexes volumeCurve below.
    const int reverb = std::clamp(host.notePreviewReverb(), 0, 99);

    int e = -1;
    {
        EngineLock lock(engine.lock);
        for (int c = 0; c < kChannelCount && e < 0; ++c)
            if (live.liveChannelNote[c] == held)
                e = c;
        for (int c = 0; c < kChannelCount && e < 0; ++c)
            if (!engine.channels[c].active)
                e = c;
        // With no match and no inactive channel, the last channel is taken over and its sound
        // replaced.
        if (e < 0)
            e = kChannelCount - 1;

        Channel& channel = engine.channels[e];
        channel.muted = 0;
        channel.volume = 1.0f;
        channel.pan = 127.0f;
        channel.panTarget = 127.0f;
        channel.reverbSend = volumeCurve[reverb];
        playNote(engine, static_cast<uint8_t>(instrument), static_cast<uint8_t>(note), e,
                 static_cast<uint8_t>(volume));
        live.liveNoteChannel[note] = static_cast<uint8_t>(e);
        live.liveChannelNote[e] = held;
    }

    // Recording: the first R-marked channel that holds no note, else the last R-marked one.
    int first = -1, last = -1, free = -1;
    if (host.patternEditorCurrent() && !host.instrumentListFocused()) {
        for (int c = 0; c < kChannelCount; ++c) {
            if (!host.channelRecordMarked(c))
                continue;
            if (first < 0)
                first = c;
            last = c;
            if (free < 0 && live.heldNote[c] == 0)
                free = c;
        }
    }
    if (first >= 0) {
        // With channels 2 and 5 marked and 2 held, free is 5 and r is 5. With both held, min(23,
        // 5) again gives 5, so the newest note goes to the last marked channel.
        const int r = std::min(free >= 0 ? free : kChannelCount - 1, last);
        host.enterNote(note, volume, r, fromMidi);
        live.heldNote[r] = held;
    } else {
        live.heldNote[e] = held;
    }
}

void liveNoteOff(LiveNotes& live, FmEngine& engine, LiveNoteHost& host, int note, bool fromMidi)
{
    if (note < 0 || note > 127)
        return;
    const int c = live.liveNoteChannel[note];
    // A note that was never played live still has 255 here, so nothing is released for it.
    if (c < kChannelCount) {
        EngineLock lock(engine.lock);
        releaseLiveNote(engine, c);
    }
    const uint8_t held = static_cast<uint8_t>(note + 1);
    const bool recording = host.patternEditorCurrent();
    // The scan covers all channels because a repeated MIDI note can be held on more than one.
    for (int i = 0; i < kChannelCount; ++i) {
        if (live.heldNote[i] != held)
            continue;
        if (recording)
            host.enterNote(128, 0, i, fromMidi);
        live.heldNote[i] = 0;
    }
}

float liveBendFactor(int value)
{
    // Linear in the value: 128 gives 1.0, 0 gives about 0.881 and 255 about 1.118.
    return 1.0f - static_cast<float>((128 - value) * 0.0009285237316815481);
}

void liveBend(LiveNotes& live, FmEngine& engine, int value)
{
    const float factor = liveBendFactor(std::clamp(value, 0, 255));
    EngineLock lock(engine.lock);
    for (int i = 0; i < kChannelCount; ++i)
        if (live.heldNote[i])
            engine.channels[i].pitchBend = factor;
}

void releaseLiveNotes(LiveNotes& live, FmEngine& engine)
{
    std::fill(std::begin(live.heldNote), std::end(live.heldNote), uint8_t{0});
    EngineLock lock(engine.lock);
    for (int i = 0; i < kChannelCount; ++i) {
        Channel& channel = engine.channels[i];
        if (channel.active && channel.note < 128) {
            releaseNote(engine, i);
            // 255 fails the test above, so a second call does not release the channel again.
            channel.note = 255;
        }
    }
}

} // namespace quorvel

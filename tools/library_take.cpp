/*
 * Turns a patch into one mono take whose level follows a MIDI velocity, at a note chosen from its
 * test notes.
 */
#include "library_take.h"

#include "patch_audition.h"

#include "exchange/midi_velocity.h"

namespace quorvel::tools {

int measureNote(const Patch& patch, bool percussion)
{
    if (percussion || patch.notes.empty())
        return 60;
    return patch.notes[patch.notes.size() / 2];
}

Sound renderAtVelocity(const Patch& patch, int note, int velocity)
{
    const Take take = renderPatch(patch.instrument, {note}, midiNoteVolume(velocity, 99),
                                  kMeasureHoldSeconds, kMeasureTailSeconds);
    Sound s;
    s.rate = kAuditionRate;
    s.releaseFrame = take.releaseFrame;
    s.samples.resize(take.left.size());
    // Averages both channels and scales by 32768, so 16-bit full scale becomes 1.0; take.right
    // must be no shorter than take.left.
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = 0.5f * (take.left[i] + take.right[i]) / 32768.f;
    return s;
}

} // namespace quorvel::tools

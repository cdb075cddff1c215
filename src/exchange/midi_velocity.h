// General MIDI's loudness curves in the engine's volume units. A General MIDI synthesizer plays a
// note at 40 log10(velocity / 127) dB, and channel volume (CC7) and expression (CC11) follow the
// same curve; the engine's cell volume acts through its volume curve on velocity-sensitive
// carriers. The import maps through these so that imported dynamics sound as the file meant them,
// and the export inverts them so that a song survives the round trip.
#pragma once

namespace quorvel {

// The channel's effective volume 0..99: CC7 and CC11 (0..127 each) as one linear fraction, the
// unit `midiNoteVolume` takes. Both at 127 give 99.
int midiEffectiveVolume(int channelVolume, int expression);

// The cell volume 0..99 of a note of `velocity` (0..127) on a channel of effective volume
// `effectiveVolume` (0..99): the volume whose engine gain is (velocity/127 x effective/99)^2.
// Any sounding note keeps at least volume 1; velocity or volume 0 gives 0.
int midiNoteVolume(int velocity, int effectiveVolume);

// The velocity 1..127 that `midiNoteVolume` maps back to `volume` (0..99) at full channel volume.
int midiVelocityForVolume(int volume);

} // namespace quorvel

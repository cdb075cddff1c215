// Note triggering: instrument load into a channel, note-on, pitch, release, and the instrument
// array. Callers off the rendering thread hold the engine lock (see fm_engine.h), except where
// noted.
#pragma once

#include "engine/fm_engine.h"

namespace quorvel {

// Instrument numbers are bytes and 255 means "none", so a song holds at most 255 instruments.
inline constexpr int kMaxInstruments = 255;
// Limits of the keyboard pitch scaling factor: four octaves either way of the unscaled pitch.
inline constexpr float kMinPitchStretch = 0.0625f;
inline constexpr float kMaxPitchStretch = 16.0f;

// instrumentIndex 255 keeps the channel's instrument; note 0..127 starts a note, 128 and above only
// loads the instrument; volume 0..99 sets the note volume, 255 keeps it.
void playNote(FmEngine& engine, uint8_t instrumentIndex, uint8_t note, int channel, uint8_t volume);
void setChannelPitch(FmEngine& engine, int channel, uint8_t note);
// The channel note a requested note plays: instrument transpose, the song transpose when the
// instrument is transposable, limited to 0..127.
uint8_t transposedNote(const FmEngine& engine, const Channel& channel, int note);
// The phase increment setChannelPitch gives an operator for a transposed note: ratio mode with the
// temperament and the keyboard pitch scaling, or the fixed frequency; times the channel tuning.
// Effect G aims at it and effect K recomputes increments with it.
float operatorIncrement(const FmEngine& engine, const Channel& channel, const ChannelOperator& op,
                        uint8_t note);
// An operator's level for a note and note volume: volume, velocity and keyboard scaling, 0..10000.
float operatorLevel(const ChannelOperator& op, uint8_t note, uint8_t noteVolume);
// Copies channel c's routing slots into the lane rows: after an instrument load or a channel move.
void setLaneRouting(FmEngine& engine, int c);
// A note starts on channel c: when no other channel of its group of eight lane columns sounds but
// some other group has an idle column, c trades columns with that idle channel (each column keeps
// everything it holds), so the sounding channels fill fewer groups and the vector path synthesises
// fewer idle lanes.
void packLane(FmEngine& engine, int c);
void releaseNote(FmEngine& engine, int channel);
// A release from a key or a MIDI note-off: a note that has not been rendered yet (its key
// pressed and released between two audio callbacks) is released after its first block, so the
// tap is heard rather than ending at an amplitude of 0.
void releaseLiveNote(FmEngine& engine, int channel);
// Run by the renderer after each block: the waiting releases take effect.
void releaseWaitingNotes(FmEngine& engine) noexcept;
void silenceAll(FmEngine& engine);

void validateInstrument(Instrument& instrument);
void setDefaultInstrument(FmEngine& engine, int index);
// Take the lock themselves. setInstrumentCount returns 0 when memory fails.
int setInstrumentCount(FmEngine& engine, int count);
void removeInstrument(FmEngine& engine, int index);
// Instrument `index`'s record was written in place (an edit, a paste, a file loaded into its
// slot): every channel holding it converts it again at its next note, with or without an
// instrument number. The sounding note keeps its converted values. The caller holds the lock.
void instrumentChanged(FmEngine& engine, int index);
// After the instrument array moved (a resize, a song swapped in), points every channel at its
// record again, or at none when its number is gone, and makes the next note reload it. The running
// note keeps its converted values. The caller holds the lock.
void reattachInstruments(FmEngine& engine);

} // namespace quorvel

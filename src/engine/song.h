// The song's pattern arrays and the editing operations on cells, rows, patterns and channels.
// Called on the interface thread. Operations that change memory, channel records or the tempo take
// the engine lock themselves and must be called without it; setCell and writeCell store single
// bytes atomically and need no lock; the queries only read what the interface thread writes.
#pragma once

#include "engine/fm_engine.h"

namespace quorvel {

// Packed cell for setCell: note bits 0..7, instrument 8..15, volume 16..23, effect 24..31;
// 255 in any byte leaves that byte unchanged.
constexpr uint32_t packCell(uint8_t note, uint8_t instrument, uint8_t volume, uint8_t effect)
{
    return note | (uint32_t(instrument) << 8) | (uint32_t(volume) << 16) | (uint32_t(effect) << 24);
}

// Reads a cell byte by byte with relaxed atomic loads: the rendering thread reads cells this way
// while the interface thread writes them with setCell or writeCell.
PatternCell loadCell(const PatternCell& cell) noexcept;

// The cell of a row and channel; the caller checks the indices.
inline PatternCell& cellAt(FmEngine& engine, uint32_t pattern, uint32_t row, uint32_t channel)
{
    return engine.patternData[pattern][row * kChannelCount + channel];
}

// Pattern arrays. setPatternCount limits the count to kMaxPatterns; new patterns have one empty
// row. resizePattern limits rows to 256; with `stretch` it halves or stretches the content (the
// halve and double commands). insertPattern refuses a pattern beyond kMaxPatterns.
int setPatternCount(FmEngine& engine, uint32_t count);
int resizePattern(FmEngine& engine, uint32_t pattern, uint32_t rows, bool stretch);
int clearRows(FmEngine& engine, uint32_t pattern, uint32_t firstRow, uint32_t count);
int insertPattern(FmEngine& engine, uint32_t rows, uint32_t index);
int removePattern(FmEngine& engine, uint32_t index);
void freePatterns(FmEngine& engine);
void newSong(FmEngine& engine);

// All edits return 1, or 0 when refused (indices out of range, a pattern beyond 256 rows, memory).
// setCell writes the bytes of `packed` and `effectValue` that are not 255; writeCell writes a whole
// cell, empty bytes included (deleting, pasting). Neither needs the lock.
int setCell(FmEngine& engine, uint32_t pattern, uint32_t row, uint32_t channel, uint32_t packed,
            uint8_t effectValue);
int writeCell(FmEngine& engine, uint32_t pattern, uint32_t row, uint32_t channel,
              const PatternCell& value);
uint32_t patternRowCount(const FmEngine& engine, uint32_t pattern);
// insertRows empties `count` new rows at `at`; removeRows closes the gap and returns `keep` when
// asked to remove every row (a pattern keeps at least one).
int insertRows(FmEngine& engine, uint32_t pattern, uint32_t at, uint32_t count);
int removeRows(FmEngine& engine, int keep, uint32_t pattern, uint32_t at, uint32_t count);
void movePattern(FmEngine& engine, uint32_t from, uint32_t to);
// Moves a channel column in every pattern with its row-state bytes and its Channel record (song
// settings and mute follow the column); silences everything first.
void moveChannel(FmEngine& engine, int from, int to);
// Limits the tempo to 1..255 and sets both the song tempo and the running tempo.
void setSongTempo(FmEngine& engine, int tempo);
// Seconds of straight playback (jumps not followed); rebuilds stale row states. Call it from the
// thread that edits the song, without the lock: it takes the lock only to put new states in place.
double songLength(FmEngine& engine);
// Makes stale row states anew outside the lock and takes the lock only to put them in place, so
// that a play start or a jump that follows an edit does not go through the whole song while the
// audio thread waits. Call it from the thread that edits the song, without the lock, before the
// operations that would rebuild them under it (startPlayback, setPosition while playing).
void refreshRowStates(FmEngine& engine);
int instrumentUsed(const FmEngine& engine, int index);

// Swaps the song part (strings, settings, channel song settings, instruments, patterns and row
// states) of a staging engine into `engine` under the lock, then stops and silences it: position
// 0/0, running tempo, reverb and gain from the new song, no channel pointing at an instrument.
// Loaders and the MIDI importer build a song in a staging engine and adopt it, so the audio thread
// never waits for parsing; the staging engine is left with the old song for the caller to free.
void adoptSong(FmEngine& engine, FmEngine& staging);

} // namespace quorvel

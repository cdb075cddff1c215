/*
 * Converts song-wide settings between slider steps and the engine's own units, in both directions.
 * The read side clamps into the sliders' ranges, so an engine value outside them still gives a
 * position a slider can show, and the write side clamps again before storing. A tempo write, or a
 * changed number of rows per quarter note, also rebuilds the row states under the engine lock.
 * Texts are copied into fixed-size fields that keep a terminating zero.
 */
#include "editors/song_settings/song_settings.h"

#include "engine/fm_engine.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel {

namespace {

// The size must be at least 1: one byte stays for the zero, so 70 bytes into a 64-byte field keep
// the first 63. Filling the rest clears what a longer earlier text left behind.
void copyField(char* field, std::size_t size, const std::string& text)
{
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

// The nearest slider step (halves up): a value written and read back shows the same step, though
// the engine holds it as a float.
int roundedSliderValue(double v)
{
    return int(std::floor(v + 0.5));
}

} // namespace

float reverbFeedbackFor(int reverb)
{
    return float(std::clamp(reverb, 0, 40)) * 0.0125f + 0.5f;
}

SongMixValues readSongMix(const FmEngine& engine)
{
    SongMixValues v;
    v.globalVolume = std::clamp<int>(engine.globalVolume, 0, 99);
    v.rowsPerBeat = std::clamp<int>(engine.rowsPerBeat, 1, 32);
    v.transpose = std::clamp<int>(engine.transpose, -12, 12);
    // Slider 4 is stored as feedback 0.55 and reads back as 0.05 * 80, about 4; rounding absorbs
    // the float error.
    v.reverb = std::clamp(roundedSliderValue((engine.songReverbFeedback - 0.5) * 80.0), 0, 40);
    return v;
}

int roomSizeSliderValue(const FmEngine& engine)
{
    return std::clamp(roundedSliderValue(engine.roomSize * 40.0), 1, 40);
}

void writeSongTempo(FmEngine& engine, int tempo)
{
    setSongTempo(engine, tempo);
    EngineLock guard(engine.lock);
    buildRowStates(engine, engine.patternCount);
}

void writeSongMix(FmEngine& engine, const SongMixValues& values)
{
    // Clamped before use because it also indexes volumeCurve below.
    const int volume = std::clamp(values.globalVolume, 0, 99);
    const uint8_t rows = uint8_t(std::clamp(values.rowsPerBeat, 1, 32));
    const float feedback = reverbFeedbackFor(values.reverb);
    // The audio thread reads these on its next block; under the lock it never sees half of them.
    EngineLock guard(engine.lock);
    engine.globalVolume = uint8_t(volume);
    engine.masterGain = 2.0f * volumeCurve[volume];
    engine.transpose = int8_t(std::clamp(values.transpose, -12, 12));
    engine.reverbFeedback = feedback;
    engine.songReverbFeedback = feedback;
    // Compared before the store, so moving another slider skips the rebuild.
    if (rows != engine.rowsPerBeat) {
        engine.rowsPerBeat = rows;
        buildRowStates(engine, engine.patternCount);
    }
}

void writeSongTexts(FmEngine& engine, const std::string& title, const std::string& author,
                    const std::string& comments)
{
    copyField(engine.title, sizeof engine.title, title);
    copyField(engine.author, sizeof engine.author, author);
    copyField(engine.comments, sizeof engine.comments, comments);
}

std::string songText(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

void writeRoomSize(FmEngine& engine, int roomSize)
{
    const float size = float(std::clamp(roomSize, 1, 40)) * 0.025f;
    setRoomSize(engine, size);
    EngineLock guard(engine.lock);
    engine.roomSize = size;
}

} // namespace quorvel

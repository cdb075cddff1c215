/*
 * Fills the engine from a parsed Score: first the song and channel settings, then the instruments
 * read from the folder, then one pattern for each entry of the order. newSong comes first so that
 * the score's values are written over a new song. The first failure returns at once with a
 * message, leaving the engine partly filled.
 */
#include "song_builder.h"

#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"
#include "files/file_io.h"
#include "files/instrument_file.h"
#include "files/load_result.h"

#include <cmath>
#include <cstring>

namespace quorvel::tools {

namespace {

// Cuts the text to capacity - 1 bytes and clears the rest, so the result is zero-terminated; the
// capacity must be at least 1.
void copyText(char* to, size_t capacity, const std::string& from)
{
    std::memset(to, 0, capacity);
    std::memcpy(to, from.data(), std::min(from.size(), capacity - 1));
}

} // namespace

bool buildSong(FmEngine& engine, const Score& score, const std::string& instrumentsFolder,
               std::string& error)
{
    newSong(engine);
    copyText(engine.title, sizeof engine.title, score.title);
    copyText(engine.author, sizeof engine.author, score.author);
    copyText(engine.comments, sizeof engine.comments, score.comments);
    engine.songTempo = uint8_t(score.tempo);
    engine.tempo = uint8_t(score.tempo);
    engine.rowsPerBeat = uint8_t(score.rowsPerBeat);
    engine.globalVolume = uint8_t(score.globalVolume);
    engine.masterGain = 2 * volumeCurve[score.globalVolume];
    engine.transpose = int8_t(score.transpose);
    // The file keeps both reverb settings in 1/160 steps; take the values it will give back.
    engine.songReverbFeedback = std::round(score.reverb * 160) / 160;
    engine.reverbFeedback = engine.songReverbFeedback;
    // A room of 0.33 gives 52.8 steps, rounds to 53 and is passed as 0.33125. The same rounded
    // value goes into roomSize below, so the two agree.
    if (!setRoomSize(engine, std::round(score.room * 160) / 160)) {
        error = "out of memory for the reverb";
        return false;
    }
    engine.roomSize = std::round(score.room * 160) / 160;
    for (int c = 0; c < kChannelCount; ++c) {
        engine.channels[c].initialPan = uint8_t(score.channels[c].pan);
        engine.channels[c].initialVolume = uint8_t(score.channels[c].volume);
        engine.channels[c].initialReverb = uint8_t(score.channels[c].reverb);
    }

    if (score.instruments.empty() || !setInstrumentCount(engine, int(score.instruments.size()))) {
        error = "a song needs instruments";
        return false;
    }
    for (size_t k = 0; k < score.instruments.size(); ++k) {
        const std::string path = instrumentsFolder + "/" + score.instruments[k] + ".qrvi";
        const auto bytes = readWholeFile(path);
        // An empty path is a slot that the score skipped. The test of `bytes` must stay before the
        // call that dereferences it.
        if (score.instruments[k].empty() || !bytes ||
            loadInstrument(engine, *bytes, int(k)) != kLoadOk) {
            error = "Can't load instrument " + std::to_string(k) + " (" + path + ")";
            return false;
        }
        // Follows the load so that the score's volume is the one that stays; -1 leaves what is
        // there.
        if (k < score.instrumentVolumes.size() && score.instrumentVolumes[k] >= 0)
            engine.instruments[k].volume = uint8_t(score.instrumentVolumes[k]);
    }

    if (!setPatternCount(engine, uint32_t(score.order.size()))) {
        error = "out of memory for the patterns";
        return false;
    }
    // A part named twice in the order fills two patterns. If two parts share a name, the later one
    // is used.
    for (size_t p = 0; p < score.order.size(); ++p) {
        const ScorePart* part = nullptr;
        for (const ScorePart& candidate : score.parts)
            if (candidate.name == score.order[p])
                part = &candidate;
        if (!part || !resizePattern(engine, uint32_t(p), uint32_t(part->rows), false)) {
            error = "can't make pattern " + std::to_string(p);
            return false;
        }
        engine.patternData[p] = part->cells;
    }
    // Runs once, after every pattern has its cells.
    buildRowStates(engine, engine.patternCount);
    return true;
}

} // namespace quorvel::tools

// What the song-building fuzz targets share: one engine for the whole run, and a short render of
// whatever an input left in it.
#pragma once

#include "engine/fm_engine.h"
#include "engine/render.h"
#include "engine/sequencer.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace quorvel::fuzz {

// Created on the first input and reused, so an input's cost is its own load, not the tables.
inline FmEngine& fuzzEngine()
{
    static std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine)
        std::abort();
    return *engine;
}

// Plays the first 512 frames of the loaded song: a song that loads must also start and render.
inline void playFirstBlock(FmEngine& engine)
{
    static std::vector<float> out(2 * 512);
    EngineLock hold(engine.lock);
    startPlayback(engine);
    render(engine, out.data(), out.size() / 2);
    stopPlaybackEngine(engine);
}

} // namespace quorvel::fuzz

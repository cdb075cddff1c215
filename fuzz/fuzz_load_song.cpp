// Song files from anywhere: loading never reads outside the image, and whatever loads (intact or
// damaged) saves, loads back intact and plays.
#include "engine/render.h"
#include "engine/sequencer.h"
#include "files/song_file.h"

#include <cstdlib>
#include <vector>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<FmEngine> engine = createEngine();
    static std::vector<float> out(2 * 512);
    if (!engine)
        std::abort();
    const int code = loadSongFromBytes(*engine, {data, size});
    if (code != kLoadOk && code != kLoadDamaged && code != kLoadTooShort &&
        code != kLoadNewerVersion)
        std::abort();
    if (code != kLoadOk && code != kLoadDamaged)
        return 0;

    std::vector<uint8_t> saved;
    if (!saveSongToBytes(*engine, saved) || loadSongFromBytes(*engine, saved) != kLoadOk)
        std::abort();
    EngineLock hold(engine->lock);
    startPlayback(*engine);
    render(*engine, out.data(), out.size() / 2);
    stopPlaybackEngine(*engine);
    return 0;
}

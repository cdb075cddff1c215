// Song files from anywhere: loading never reads outside the image, and whatever loads (intact or
// damaged) saves, loads back intact and plays.
#include "fuzz_support.h"

#include "files/song_file.h"

#include <cstdlib>
#include <vector>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FmEngine& engine = fuzz::fuzzEngine();
    const int code = loadSongFromBytes(engine, {data, size});
    if (code != kLoadOk && code != kLoadDamaged && code != kLoadTooShort &&
        code != kLoadNewerVersion)
        std::abort();
    if (code != kLoadOk && code != kLoadDamaged)
        return 0;

    std::vector<uint8_t> saved;
    if (!saveSongToBytes(engine, saved) || loadSongFromBytes(engine, saved) != kLoadOk)
        std::abort();
    fuzz::playFirstBlock(engine);
    return 0;
}

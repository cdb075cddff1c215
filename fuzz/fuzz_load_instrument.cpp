// Instrument files from anywhere: a load either succeeds or leaves the array as it was, and a
// loaded record, which is not validated, saves back to the same bytes and plays.
#include "engine/render.h"
#include "engine/voice.h"
#include "files/instrument_file.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<FmEngine> engine = createEngine();
    static std::vector<float> out(2 * 256);
    if (!engine || !setInstrumentCount(*engine, 1))
        std::abort();
    setDefaultInstrument(*engine, 0);
    const Instrument before = engine->instruments[0];

    const int code = loadInstrument(*engine, {data, size}, 1);
    if (code != kLoadOk) {
        if (engine->instrumentCount != 1 ||
            std::memcmp(&before, &engine->instruments[0], sizeof before) != 0)
            std::abort();
        return 0;
    }
    std::vector<uint8_t> saved;
    if (!saveInstrumentToBytes(*engine, 1, saved) || loadInstrument(*engine, saved, 0) != kLoadOk ||
        std::memcmp(reinterpret_cast<const uint8_t*>(&engine->instruments[0]) + 6,
                    reinterpret_cast<const uint8_t*>(&engine->instruments[1]) + 6,
                    sizeof(Instrument) - 6) != 0)
        std::abort();
    EngineLock hold(engine->lock);
    playNote(*engine, 1, 60, 0, 99);
    render(*engine, out.data(), out.size() / 2);
    silenceAll(*engine);
    return 0;
}

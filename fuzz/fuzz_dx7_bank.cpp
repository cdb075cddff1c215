// DX7 voice files from anywhere: the reader refuses with a reason or returns every voice of its
// format, each within its ranges, and every voice converts into an instrument that validation
// leaves as it is and that plays.
#include "engine/render.h"
#include "engine/voice.h"
#include "exchange/dx7_bank.h"
#include "exchange/dx7_voice.h"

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
    const Dx7ReadResult read = readDx7Sysex(data, size);
    if (!read.ok) {
        if (read.reason.empty() || !read.file.voices.empty())
            std::abort();
        return 0;
    }
    const size_t expected = read.file.format == Dx7Format::Bank ? kDx7BankVoices : 1;
    if (read.file.voices.size() != expected)
        std::abort();
    for (const Dx7Voice& voice : read.file.voices) {
        if (voice.algorithm > 31 || voice.feedback > 7 || voice.transpose > 48 ||
            voice.lfoWave > 5 || std::strlen(voice.name) != size_t(kDx7NameLength))
            std::abort();
        for (const Dx7Operator& op : voice.operators)
            if (op.outputLevel > 99 || op.detune > 14 || op.coarse > 31 || op.rates[0] > 99 ||
                op.levels[3] > 99 || op.rateScaling > 7 || op.velocitySensitivity > 7)
                std::abort();
        Instrument instrument = convertDx7Voice(voice);
        const Instrument converted = instrument;
        validateInstrument(instrument);
        if (std::memcmp(&converted, &instrument, sizeof instrument) != 0)
            std::abort();
    }
    engine->instruments[0] = convertDx7Voice(read.file.voices[0]);
    EngineLock hold(engine->lock);
    instrumentChanged(*engine, 0);
    playNote(*engine, 0, 60, 0, 99);
    render(*engine, out.data(), out.size() / 2);
    silenceAll(*engine);
    return 0;
}

// MIDI files from anywhere: the import never reads outside the bytes, never loops forever, and
// whatever it builds is a song the engine can play: patterns within limits, every cell's
// instrument in the array.
#include "fuzz_support.h"

#include "exchange/midi_import.h"

#include <cstdlib>
#include <string>

using namespace quorvel;

namespace {

// No library: every instrument is the default one, so only the import itself is exercised.
struct NoLibrary : GmLibrary {
    std::string gmListValue(bool, const std::string&) const override { return "0"; }
    bool loadLibraryInstrument(const std::string&, Instrument&) const override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FmEngine& engine = fuzz::fuzzEngine();
    // The first byte picks the settings, so quantised and delayed imports and odd pattern sizes
    // are both explored.
    MidiImportSettings settings;
    if (size > 0) {
        settings.preserveUnquantizedNotes = data[0] & 1;
        settings.rowsPerQuarterNote = 1 + ((data[0] >> 1) & 31);
        settings.defaultPatternSize = (data[0] & 0x40) ? 8 : 64;
        ++data;
        --size;
    }
    if (importMidiBytes(engine, data, size, settings, NoLibrary{}) != kMidiImportOk)
        std::abort();
    if (engine.patternCount > static_cast<uint32_t>(kMaxPatterns) || engine.instrumentCount < 1)
        std::abort();
    for (uint32_t p = 0; p < engine.patternCount; ++p)
        for (const PatternCell& cell : engine.patternData[p])
            if (cell.instrument != kEmpty && cell.instrument >= engine.instrumentCount)
                std::abort();
    fuzz::playFirstBlock(engine);
    return 0;
}

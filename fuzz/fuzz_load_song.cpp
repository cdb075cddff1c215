// Song files from anywhere: loading never reads outside the image, and whatever loads (intact or
// damaged) saves, loads back intact and plays. The summary `quorvel info` prints of it holds no
// control character but its line ends and no byte that is not UTF-8, whatever the names hold.
#include "fuzz_support.h"

#include "cli/song_info.h"
#include "files/song_file.h"

#include <cstdlib>
#include <vector>

using namespace quorvel;

namespace {

// Well-formed UTF-8 without controls: C0 and DEL except the newline, and C1 (U+0080..U+009F).
void checkTerminalSafe(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if ((c < 0x20 && c != '\n') || c == 0x7F)
                std::abort();
            ++i;
            continue;
        }
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        if (length == 0 || c > 0xF4 || i + length > text.size())
            std::abort();
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                std::abort();
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if ((c == 0xC2 && second < 0xA0) || (c == 0xE0 && second < 0xA0) ||
            (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
            (c == 0xF4 && second > 0x8F))
            std::abort();
        i += length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FmEngine& engine = fuzz::fuzzEngine();
    const int code = loadSongFromBytes(engine, {data, size});
    if (code != kLoadOk && code != kLoadDamaged && code != kLoadTooShort &&
        code != kLoadNewerVersion)
        std::abort();
    if (code != kLoadOk && code != kLoadDamaged)
        return 0;

    checkTerminalSafe(formatSongInfoText(engine));

    std::vector<uint8_t> saved;
    if (!saveSongToBytes(engine, saved) || loadSongFromBytes(engine, saved) != kLoadOk)
        std::abort();
    fuzz::playFirstBlock(engine);
    return 0;
}

/*
 * Holds the two conversions the popups share: instruments to list items, and widget values to cell
 * bytes.
 */
#include "editors/pattern/popups/popup_command.h"

#include "engine/fm_engine.h"
#include "gui/list_box.h"

#include <algorithm>
#include <string>

namespace quorvel {

void addInstrumentItems(ListBox& list, const FmEngine* engine)
{
    if (!engine)
        return;
    const int count = std::min<int>(engine->instrumentCount, int(engine->instruments.size()));
    for (int i = 0; i < count; ++i) {
        const Instrument& ins = engine->instruments[size_t(i)];
        size_t n = 0;
        // Stops at the array's end too, since a name that fills it has no terminator.
        while (n < sizeof(ins.name) && ins.name[n])
            ++n;
        list.addItem(std::to_string(i) + " " + std::string(ins.name, n));
    }
}

uint8_t byteOrEmpty(int value)
{
    // So 254 stays 254, while -1 and 255 become kEmpty.
    return value < 0 || value > 254 ? kEmpty : uint8_t(value);
}

} // namespace quorvel

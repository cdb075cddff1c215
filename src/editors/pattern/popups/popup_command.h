// What the pattern editor's popups are opened with (the cursor and its cell) and what a
// confirmed one asks the screen to do.
#pragma once

#include "editors/pattern/search_replace.h"
#include "editors/pattern/selection_ops.h"
#include "engine/pattern.h"

#include <cstdint>

namespace quorvel {

struct FmEngine;
class ListBox;

// What a confirmed popup asks the screen to do.
struct PopupCommand {
    enum class Type { None, Selection, InsertRows, RemoveRows, Search, Replace };
    Type type = Type::None;
    SelectionOp op = SelectionOp::Copy;
    int value1 = 0;
    int value2 = 0;
    int count = 0;
    SearchQuery query;
    ReplaceSpec replace;
    SearchScope scope = SearchScope::Song;
};

// The cursor and its cell at the moment a popup opens: what the builders preset.
struct PopupContext {
    const FmEngine* engine = nullptr;
    uint32_t pattern = 0;
    int row = 0;
    int channel = 0;
    int column = 0; // sub-column kind of the cursor
    PatternCell cell;
    bool singleCell = true;
    int selectionRows = 1;
};

// Adds the song's instruments to a list as "number name", after whatever it holds.
void addInstrumentItems(ListBox& list, const FmEngine* engine);
// A slider or list value as a cell byte: anything outside 0..254 is the empty byte.
uint8_t byteOrEmpty(int value);

} // namespace quorvel

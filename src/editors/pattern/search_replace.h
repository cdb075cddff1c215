// Search and replace over the song's cells: matching criteria, the three scopes, search-only
// stepping from the cursor and replacing every match.
#pragma once

#include "editors/pattern/selection.h"
#include "editors/undo/pattern_edit.h"

#include <cstdint>

namespace quorvel {

// Which criteria a search uses and which fields a replace writes.
enum SearchField : int {
    kSearchNote = 1,
    kSearchVolume = 2,
    kSearchInstrument = 4,
    kSearchEffect = 8,
    kSearchEffectValue = 16, // searched only together with kSearchEffect
    kReplaceTranspose = 32,  // replace only: the note moves by `semitones`
};

// values: note, volume, instrument, effect letter, effect value; 255 means "any" (any note below
// 128, any volume below 100, any instrument, any effect, any effect value).
struct SearchQuery {
    int mask = 0;
    uint8_t values[5] = {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
};

// values: note, volume, instrument, effect letter, effect value written where the mask says so.
struct ReplaceSpec {
    int mask = 0;
    uint8_t values[5] = {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};
    int semitones = 0;
};

enum class SearchScope { Song = 0, Pattern = 1, Selection = 2 };

// The area a search visits in one pattern.
struct SearchArea {
    int firstRow = 0;
    int endRow = 0; // exclusive
    int firstChannel = 0;
    int endChannel = kChannelCount; // exclusive
};

bool cellMatches(const PatternCell& cell, const SearchQuery& query);

// The area of the "Selection" scope: rows from the cursor row to the selection's bottom, the
// channels the selection touches.
SearchArea selectionSearchArea(const CellCursor& cursor, const SelectionBounds& selection);

struct SearchHit {
    bool found = false;
    uint32_t pattern = 0;
    int row = 0;
    int channel = 0;
};

// The first match after the cursor: later channels of the cursor row (from cursor channel + 1),
// then later rows, then (scope Song) later patterns. The search does not wrap around.
SearchHit findNext(const FmEngine& engine, const SearchQuery& query, SearchScope scope,
                   const CellCursor& cursor, const SelectionBounds& selection);

struct ReplaceResult {
    int count = 0; // cells changed, for the popup's count
    PatternChange change;
};

// Replaces every match in the scope. Each pattern that changes gets one undo step over the rows
// it changed in. The current pattern is the cursor's.
ReplaceResult replaceAll(EditContext& context, const SearchQuery& query, SearchScope scope,
                         const CellCursor& cursor, const SelectionBounds& selection,
                         const ReplaceSpec& replace);

} // namespace quorvel

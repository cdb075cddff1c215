// A song for the pattern-editing tests: patterns of given lengths, four instruments, the pattern
// histories and an edit context that counts how often the song was marked modified.
#pragma once

#include "editors/undo/pattern_edit.h"
#include "engine/fm_engine.h"
#include "engine/song.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>

namespace quorvel {

// Cells compare and print field by field in the tests.
inline bool operator==(const PatternCell& a, const PatternCell& b)
{
    // Argument-dependent lookup finds this and PrintTo because they sit in PatternCell's own
    // namespace; comparing whole vectors of cells relies on that.
    return a.note == b.note && a.instrument == b.instrument && a.volume == b.volume &&
           a.effect == b.effect && a.effectValue == b.effectValue;
}
inline void PrintTo(const PatternCell& c, std::ostream* out)
{
    *out << '{' << int(c.note) << ' ' << int(c.instrument) << ' ' << int(c.volume) << ' '
         << int(c.effect) << ' ' << int(c.effectValue) << '}';
}

} // namespace quorvel

namespace quorvel::test {

// Members are built in the order declared, so engineRecord must come before engine, and engine and
// histories before context. The modified counter is reached through this, so a fixture has to stay
// where it was built.
struct EditFixture {
    std::unique_ptr<FmEngine> engineRecord = createEngine();
    FmEngine& engine = *engineRecord;
    PatternHistories histories{kPatternHistoryCap};
    int modified = 0;
    // The 2 is the instrument that entered notes receive.
    EditContext context{engine, histories, [this] { ++modified; }, 2};

    explicit EditFixture(std::initializer_list<int> rows = {64})
    {
        setPatternCount(engine, uint32_t(rows.size()));
        uint32_t p = 0;
        for (int r : rows)
            resizePattern(engine, p++, uint32_t(r), false);
        engine.instruments.resize(4);
        engine.instrumentCount = 4;
        // Done after the patterns exist, so that each starts with an empty history.
        histories.reset(engine.patternCount);
    }

    PatternCell& cell(uint32_t pattern, int row, int channel)
    {
        return cellAt(engine, pattern, uint32_t(row), uint32_t(channel));
    }
    void put(uint32_t pattern, int row, int channel, PatternCell value)
    {
        // This bypasses the histories and the modified count, so setup leaves nothing to undo. A
        // failed assertion leaves only put(), and the test goes on.
        ASSERT_EQ(writeCell(engine, pattern, uint32_t(row), uint32_t(channel), value), 1);
    }
    int rows(uint32_t pattern) const { return int(patternRowCount(engine, pattern)); }
    size_t records(uint32_t pattern) { return histories.at(pattern).size(); }
};

// Fields left out become kEmpty, the effect value included; pass 0 where a zero value is meant.
inline PatternCell noteCell(int note, int instrument = kEmpty, int volume = kEmpty,
                            int effect = kEmpty, int value = kEmpty)
{
    return PatternCell{uint8_t(note), uint8_t(instrument), uint8_t(volume), uint8_t(effect),
                       uint8_t(value)};
}

} // namespace quorvel::test

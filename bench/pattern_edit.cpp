// The pattern editor's song-changing side: one typed note from the key to the written cell (with
// its undo records), a whole-pattern transpose and an undo-redo pair, on a 256-row pattern with
// all 24 channels filled.
#include "editors/pattern/note_entry.h"
#include "editors/pattern/selection_ops.h"
#include "engine/fm_engine.h"
#include "engine/song.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace quorvel;

struct FullSong {
    std::unique_ptr<FmEngine> engine = createEngine();
    PatternHistories histories{kPatternHistoryCap};
    EditContext context{*engine, histories, [] {}, 0};

    FullSong()
    {
        setPatternCount(*engine, 1);
        resizePattern(*engine, 0, kMaxRows, false);
        engine->instruments.resize(1);
        engine->instrumentCount = 1;
        for (int r = 0; r < kMaxRows; ++r)
            for (int c = 0; c < kChannelCount; ++c)
                writeCell(*engine, 0, uint32_t(r), uint32_t(c),
                          PatternCell{uint8_t(36 + (r + c) % 48), 0, 80, 'A', 4});
        histories.reset(1);
    }
};

// A note typed on the computer keyboard into the cursor row, the cursor then stepping down. The
// history fills to its cap within the first thousand iterations, so this measures the steady
// state, dropping the oldest record on every new one.
void BM_TypedNoteToCell(benchmark::State& state)
{
    FullSong song;
    int row = 0;
    int note = 40;
    for (auto _ : state) {
        const NoteEntry entry = enterNote(song.context, CellCursor{0, row, 0, 0},
                                          NoteInput{note, 70, row % kChannelCount, false}, 1);
        benchmark::DoNotOptimize(entry.row);
        row = entry.row == kMaxRows - 1 ? 0 : entry.row;
        note = note == 90 ? 40 : note + 1;
    }
}
BENCHMARK(BM_TypedNoteToCell);

// Ctrl+A and Shift+R: every note of the full pattern up a semitone and back, with undo.
void BM_TransposeWholePattern(benchmark::State& state)
{
    FullSong song;
    const SelectionBounds all{0, 96, 0, kMaxRows, false};
    int semitones = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(transposeSelection(song.context, 0, all, semitones).changed);
        semitones = -semitones;
    }
}
BENCHMARK(BM_TransposeWholePattern)->Unit(benchmark::kMicrosecond);

// Ctrl+Z then Ctrl+Y of one entered note.
void BM_UndoRedoNote(benchmark::State& state)
{
    FullSong song;
    enterNote(song.context, CellCursor{0, 10, 0, 0}, NoteInput{60, 70, 0, false}, 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(undoPattern(*song.engine, song.histories, 0).changed);
        benchmark::DoNotOptimize(redoPattern(*song.engine, song.histories, 0).changed);
    }
}
BENCHMARK(BM_UndoRedoNote);

} // namespace

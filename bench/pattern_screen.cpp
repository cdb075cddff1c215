// CPU time of the pattern editor screen: one frame of update and draw batching for a 256-row
// pattern with all 24 channels filled while the song plays and the grid scrolls (goal: under
// 0.5 ms), an idle frame (which must allocate nothing), rebuilding the column texts of one
// channel and of all 24, and a typed note until its cell and text are rebuilt. The batch is
// filled but not sent to a window: the GPU's part is not measured.
#include "editors/pattern/pattern_editor.h"
#include "engine/fm_engine.h"
#include "engine/song.h"
#include "engine/voice.h"
#include "gui/draw_batch.h"
#include "gui/list_box.h"
#include "gui/popup.h"
#include "gui/resources.h"
#include "gui/ui_input.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

// The replaced global operators pair malloc with free; the compiler, seeing only the inlined
// standard new at some call sites, would take that for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocations are counted while `counting` is set, to check that a frame makes none.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace quorvel;

bool loadFonts()
{
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    const std::string themes = (exe.parent_path().parent_path() / "themes").string() + "/";
    UiResources& r = uiResources();
    return r.interfaceFont.loadFromFile(themes + "roboto.ttf") &&
           r.condensedFont.loadFromFile(themes + "roboto_condensed.ttf") &&
           r.iconFont.loadFromFile(themes + "materialicons.ttf");
}

struct BenchShell : ScreenShell {
    std::unique_ptr<FmEngine> engineRecord = createEngine();
    UiInput in;
    DrawBatch drawBatch;
    ListBox list;
    Popup popupRecord;

    FmEngine& engine() override { return *engineRecord; }
    UiInput& input() override { return in; }
    DrawBatch& batch() override { return drawBatch; }
    void flushBatch() override { benchmark::DoNotOptimize(drawBatch.quadCount()); }
    void flushBatchIn(const sf::View&) override { benchmark::DoNotOptimize(drawBatch.textCount()); }
    void handleNoteKeys(const ScreenEvent&, bool) override {}
    void setSongModified(bool) override {}
    ListBox& instrumentList() override { return list; }
    void rebuildInstrumentList() override {}
    std::string runFileDialog(const FileDialogRequest&) override { return {}; }
    void previewNote(int, int, int) override {}
    void releasePreview(int) override {}
    void stopPlayback() override {}
    void openPatternEditorAt(int, int, int) override {}
    Popup& popup() override { return popupRecord; }
    void addPopupOwner(PopupOwner&) override {}
};

// A 256-row pattern with a note, instrument, volume and effect in every cell.
struct Fixture {
    BenchShell shell;
    std::unique_ptr<PatternEditor> editor;

    Fixture()
    {
        static const bool fonts = loadFonts();
        benchmark::DoNotOptimize(fonts);
        FmEngine& e = shell.engine();
        newSong(e);
        if (e.patternCount == 0)
            insertPattern(e, 256, 0);
        else
            resizePattern(e, 0, 256, false);
        setInstrumentCount(e, 1);
        shell.list.addItem("0 Piano");
        for (uint32_t r = 0; r < 256; ++r)
            for (uint32_t c = 0; c < kChannelCount; ++c)
                writeCell(e, 0, r, c,
                          PatternCell{uint8_t(36 + (r + c) % 60), 0, uint8_t(r % 100),
                                      uint8_t('A' + c % 20), uint8_t(r)});
        shell.in.mousePixel = {600, 400};
        shell.in.mouseMain = {600, 400};
        shell.in.mouseX = 600;
        shell.in.mouseY = 400;
        editor = std::make_unique<PatternEditor>(shell);
        editor->resize(1366, 768);
        editor->refreshSong();
        editor->draw();
    }

    void frame()
    {
        shell.in.beginFrame();
        editor->update();
        editor->draw();
    }
};

void BM_FrameWhilePlaying(benchmark::State& state)
{
    Fixture f;
    FmEngine& e = f.shell.engine();
    e.playing = 1;
    uint32_t step = 0;
    for (auto _ : state) {
        // The song moves on: a new row every 16 frames, the fraction in between.
        ++step;
        e.row = (step / 16) % 256;
        e.samplesInRow = uint32_t((step % 16) * 8 * 50);
        f.frame();
    }
    e.playing = 0;
}
BENCHMARK(BM_FrameWhilePlaying)->Unit(benchmark::kMicrosecond);

void BM_FrameIdleAllocatesNothing(benchmark::State& state)
{
    Fixture f;
    f.frame();
    long frames = 0;
    allocations = 0;
    counting = true;
    for (auto _ : state) {
        f.frame();
        ++frames;
    }
    counting = false;
    state.counters["allocations/frame"] = double(allocations.load()) / double(frames);
    if (allocations.load() != 0)
        state.SkipWithError("an idle frame allocated");
}
BENCHMARK(BM_FrameIdleAllocatesNothing)->Unit(benchmark::kMicrosecond);

void BM_RebuildChannelTexts(benchmark::State& state)
{
    Fixture f;
    PatternGridView grid;
    const FmEngine& e = f.shell.engine();
    const int channels = int(state.range(0));
    for (auto _ : state)
        for (int c = 0; c < channels; ++c)
            grid.refreshChannelText(e.patternData[0].data(), 256, c);
}
BENCHMARK(BM_RebuildChannelTexts)->Arg(1)->Arg(24)->Unit(benchmark::kMicrosecond);

void BM_TypedNoteToRebuiltText(benchmark::State& state)
{
    Fixture f;
    int n = 0;
    for (auto _ : state) {
        f.editor->setCursorRow(n % 256);
        f.editor->enterNote(40 + n % 40, 80, 0, false);
        ++n;
    }
}
BENCHMARK(BM_TypedNoteToRebuiltText)->Unit(benchmark::kMicrosecond);

} // namespace

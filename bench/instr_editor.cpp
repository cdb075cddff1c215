// The instrument editor: CPU time of its share of one frame (update plus batching of draw, the
// flush to the GPU not measured) with the six operator panels and the diagram while a note of the
// shown instrument sounds; and the path from a slider moved to the next note converting the new
// values.
#include "editors/instrument/instr_editor.h"

#include "config/ini_document.h"
#include "editors/instrument/operator_controls.h"
#include "editors/state.h"
#include "engine/conversions.h"
#include "engine/fm_engine.h"
#include "engine/render.h"
#include "engine/voice.h"
#include "files/song_file.h"
#include "gui/draw_batch.h"
#include "gui/list_box.h"
#include "gui/popup.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/ui_input.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quorvel;

std::string buildDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
           "/";
}

bool loadToolkit()
{
    static const bool loaded = [] {
        UiResources& r = uiResources();
        const std::string themes = buildDir() + "themes/";
        r.fontsLoaded = r.interfaceFont.loadFromFile(themes + "roboto.ttf") &&
                        r.iconFont.loadFromFile(themes + "materialicons.ttf");
        IniDocument ini;
        if (!ini.loadFile(themes + "dark.ini").ok)
            return false;
        theme().load([&](std::string_view section, std::string_view key,
                         std::string_view fallback) { return ini.value(section, key, fallback); });
        return r.fontsLoaded;
    }();
    return loaded;
}

// The shell without a window: the batch is filled and emptied, nothing reaches a GPU.
struct BenchShell final : ScreenShell {
    std::unique_ptr<FmEngine> engineRecord = createEngine();
    UiInput inputRecord;
    DrawBatch batchRecord;
    ListBox list{1070, 375, 16, 209, 16, false};
    std::unique_ptr<Popup> popupRecord = std::make_unique<Popup>();

    FmEngine& engine() override { return *engineRecord; }
    UiInput& input() override { return inputRecord; }
    DrawBatch& batch() override { return batchRecord; }
    size_t flushedQuads = 0;
    size_t flushedTexts = 0;
    void flushBatch() override
    {
        flushedQuads = batchRecord.quadCount();
        flushedTexts = batchRecord.textCount();
        batchRecord.reset();
    }
    void flushBatchIn(const sf::View&) override { batchRecord.reset(); }
    void handleNoteKeys(const ScreenEvent&, bool) override {}
    void setSongModified(bool) override {}
    ListBox& instrumentList() override { return list; }
    void rebuildInstrumentList() override {}
    std::string runFileDialog(const FileDialogRequest&) override { return {}; }
    Popup& popup() override { return *popupRecord; }
    void addPopupOwner(PopupOwner&) override {}
    void previewNote(int, int, int) override {}
    void releasePreview(int) override {}
    void stopPlayback() override {}
    void openPatternEditorAt(int, int, int) override {}
};

struct DemoSong {
    BenchShell shell;
    bool ok = false;

    DemoSong()
    {
        FmEngine& engine = shell.engine();
        setSampleRate(engine, 48000);
        ok = loadToolkit() && loadSong(engine, buildDir() + "songs/ZavavuzEzava.qrvs") >= 0;
        for (int i = 0; i < engine.instrumentCount; ++i)
            shell.list.addItem(std::to_string(i));
        shell.list.select(0);
    }
};

void nextFrame(UiInput& in, int x, int y)
{
    in.beginFrame();
    in.mouseX = x;
    in.mouseY = y;
}

// Instrument 0 holds a note on channel 0; between frames the audio renders a 60th of a second
// (not timed), so the level bars move. The mouse wanders over the panels, so every widget's hover
// test runs.
void BM_InstrEditorFrameWhileANoteSounds(benchmark::State& state)
{
    DemoSong song;
    if (!song.ok) {
        state.SkipWithError("fonts, theme or demo song missing");
        return;
    }
    FmEngine& engine = song.shell.engine();
    InstrEditor editor(song.shell);
    editor.resize(1366, 768);
    editor.activate();
    {
        EngineLock guard(engine.lock);
        playNote(engine, 0, 60, 0, 99);
    }
    std::vector<float> audio(800 * 2);
    ScopedDenormalFlush flush;
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            EngineLock guard(engine.lock);
            render(engine, audio.data(), audio.size());
        }
        state.ResumeTiming();
        nextFrame(song.shell.inputRecord, 20 + (frame * 13) % 1100, 60 + (frame * 7) % 680);
        editor.update();
        editor.draw();
        ++frame;
    }
    state.counters["quads"] = double(song.shell.flushedQuads);
    state.counters["texts"] = double(song.shell.flushedTexts);
}
BENCHMARK(BM_InstrEditorFrameWhileANoteSounds)->Unit(benchmark::kMicrosecond);

// One frame of a drag on operator 1's volume (the value written, the channels told), then the next
// note on the channel that held the instrument, which converts the changed record.
void BM_SliderDragToTheNextNote(benchmark::State& state)
{
    DemoSong song;
    if (!song.ok) {
        state.SkipWithError("fonts, theme or demo song missing");
        return;
    }
    FmEngine& engine = song.shell.engine();
    InstrEditor editor(song.shell);
    editor.resize(1366, 768);
    editor.activate();
    const Slider& volume = editor.panel(0).slider(kControlVolume);
    UiInput& in = song.shell.inputRecord;
    nextFrame(in, volume.x() + 2, volume.y() + 5);
    in.leftPressed = true;
    in.leftHeld = true;
    editor.update();
    int step = 0;
    for (auto _ : state) {
        nextFrame(in, volume.x() + 2 + (step++ % 2) * volume.width() / 2, volume.y() + 5);
        in.leftHeld = true;
        editor.update();
        EngineLock guard(engine.lock);
        playNote(engine, 255, 60, 0, 99);
        benchmark::DoNotOptimize(engine.channels[0].operators[0].volume);
    }
}
BENCHMARK(BM_SliderDragToTheNextNote)->Unit(benchmark::kMicrosecond);

} // namespace

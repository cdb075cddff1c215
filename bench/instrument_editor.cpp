// The instrument editor: CPU time of its share of one frame (update plus batching of draw, the
// flush to the GPU not measured) with the six operator panels and the diagram while a note of the
// shown instrument sounds; and the path from a slider moved to the next note converting the new
// values.
#include "editors/instrument/instrument_editor.h"

#include "screen_bench.h"

#include "editors/instrument/operator_controls.h"
#include "engine/conversions.h"
#include "engine/fm_engine.h"
#include "engine/render.h"
#include "engine/voice.h"
#include "files/song_file.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace quorvel;

using bench::BenchShell;
using bench::buildDir;
using bench::loadToolkit;
using bench::nextFrame;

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
    InstrumentEditor editor(song.shell);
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
    InstrumentEditor editor(song.shell);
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

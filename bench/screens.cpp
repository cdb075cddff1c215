// CPU time of a screen's share of one frame, update plus batching of draw (the GPU's part, the
// flush, is not measured): the piano roll following the demo song as it plays, and the settings
// screen with both device lists filled.
#include "screen_bench.h"

#include "config/settings.h"
#include "devices/audio_output.h"
#include "devices/midi_input.h"
#include "editors/pianoroll/pianoroll.h"
#include "editors/settings/settings_editor.h"
#include "engine/conversions.h"
#include "engine/fm_engine.h"
#include "engine/render.h"
#include "engine/sequencer.h"
#include "files/song_file.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quorvel;

using bench::BenchShell;
using bench::buildDir;
using bench::loadToolkit;
using bench::nextFrame;

// The demo song playing at 48 kHz: between frames the audio renders a 60th of a second (not
// timed), so the roll scrolls, bars come and go and keys light up as in the program.
void BM_PianorollFrameWhilePlaying(benchmark::State& state)
{
    if (!loadToolkit()) {
        state.SkipWithError("fonts or theme missing");
        return;
    }
    BenchShell shell;
    FmEngine& engine = shell.engine();
    setSampleRate(engine, 48000);
    if (loadSong(engine, buildDir() + "songs/ZavavuzEzava.qrvs") < 0) {
        state.SkipWithError("demo song missing");
        return;
    }
    for (int i = 0; i < engine.instrumentCount; ++i)
        shell.list.addItem(std::to_string(i));
    {
        EngineLock guard(engine.lock);
        startPlayback(engine);
    }
    Pianoroll roll(shell);
    roll.setRowHighlight(4);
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
        // The mouse wanders over the grid, so the hover search and the tooltip run too.
        nextFrame(shell.inputRecord, 200 + (frame * 7) % 800, 150 + (frame * 3) % 500);
        roll.update();
        roll.draw();
        ++frame;
    }
}
BENCHMARK(BM_PianorollFrameWhilePlaying)->Unit(benchmark::kMicrosecond);

struct ManyDevices final : AudioBackend {
    int initialize() override { return 0; }
    void terminate() override {}
    std::string errorText(int) const override { return {}; }
    int deviceCount() const override { return 40; }
    std::optional<AudioDeviceInfo> deviceInfo(int i) const override
    {
        if (i < 0 || i >= 40)
            return std::nullopt;
        return AudioDeviceInfo{
            "Output device " + std::to_string(i), i % 2 ? kHostAlsa : 12, 2, 48000, 0.05, "JACK"};
    }
    int defaultOutputDevice() const override { return 0; }
    int isFormatSupported(const AudioStreamParameters&, double) const override { return 0; }
    int openStream(const AudioStreamParameters&, double, AudioRenderFunction, void*) override
    {
        open = true;
        return 0;
    }
    int startStream() override { return 0; }
    int stopStream() override { return 0; }
    int abortStream() override { return 0; }
    int closeStream() override
    {
        open = false;
        return 0;
    }
    bool hasStream() const override { return open; }
    uint64_t outputUnderflows() const override { return 0; }
    bool open = false;
};

struct ManyInputs final : MidiBackend {
    void initialize() override {}
    void terminate() override {}
    int countDevices() const override { return 12; }
    std::optional<MidiDeviceInfo> deviceInfo(int id) const override
    {
        return MidiDeviceInfo{"MIDI keyboard " + std::to_string(id), true};
    }
    bool openInput(int) override { return true; }
    void close() override {}
    int poll() override { return 0; }
    int read(MidiEvent*, int) override { return 0; }
};

struct NoHost final : SettingsScreenHost {
    void rowHighlightChanged(int) override {}
};

void BM_SettingsScreenFrame(benchmark::State& state)
{
    if (!loadToolkit()) {
        state.SkipWithError("fonts or theme missing");
        return;
    }
    BenchShell shell;
    Settings settings;
    ManyDevices devices;
    std::ostringstream err;
    AudioOutput audio(shell.engine(), devices, settings, err);
    audio.start();
    audio.buildOutputDeviceList(AudioStartSettings{});
    audio.openAudioDevice(0, 48000, 70, false);
    ManyInputs inputs;
    MidiInput midi(inputs);
    midi.buildMidiInputList();
    IniDocument presets;
    NoHost host;
    SettingsEditor editor(shell, SettingsEditorParts{settings, presets, &audio, &midi, host});
    editor.activate();
    int frame = 0;
    for (auto _ : state) {
        // Over the device list and the key lists in turn: hover states and scroll bars update.
        nextFrame(shell.inputRecord, 300 + (frame * 11) % 700, 100 + (frame * 5) % 300);
        editor.update();
        editor.draw();
        ++frame;
    }
}
BENCHMARK(BM_SettingsScreenFrame)->Unit(benchmark::kMicrosecond);

} // namespace

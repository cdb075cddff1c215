/*
 * Drives the settings screen with synthetic mouse and key input over AudioOutput, MidiInput and
 * Settings objects whose device backends are fakes. A frame puts the mouse and button state into
 * the shell's input record and runs the editor's update; a device change then passes through
 * AudioOutput or MidiInput to the fake, which logs the open. The tests compare that log with the
 * settings, the lists' text and the host's record. Setting up opens the audio device once, so a
 * test that counts audio opens has to clear the log first.
 */
#include "../../gui/gui_test_support.h"
#include "../fake_shell.h"

#include "config/ini_document.h"
#include "config/settings.h"
#include "devices/audio_output.h"
#include "devices/midi_input.h"
#include "editors/settings/settings_editor.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace quorvel {
namespace {

// Two output devices and one capture device; every open is recorded as "device rate latencyMs".
struct FakeAudio : AudioBackend {
    // Mic has no output channels and must stay out of the list, so USB is device 2 but list row 1.
    std::vector<AudioDeviceInfo> devices = {{"Default", kHostAlsa, 2, 48000, 0.05, ""},
                                            {"Mic", kHostAlsa, 0, 48000, 0.05, ""},
                                            {"USB", kHostAlsa, 2, 44100, 0.05, ""}};
    std::vector<std::string> opens;
    bool stream = false;

    int initialize() override { return 0; }
    void terminate() override {}
    std::string errorText(int) const override { return "error"; }
    int deviceCount() const override { return int(devices.size()); }
    std::optional<AudioDeviceInfo> deviceInfo(int i) const override
    {
        if (i < 0 || i >= deviceCount())
            return std::nullopt;
        return devices[size_t(i)];
    }
    int defaultOutputDevice() const override { return 0; }
    int isFormatSupported(const AudioStreamParameters&, double) const override { return 0; }
    int openStream(const AudioStreamParameters& p, double rate, AudioRenderFunction, void*) override
    {
        // Latency arrives in seconds as a floating-point value; adding 0.5 before the cast rounds
        // it, so 0.07 is logged as 70 even if the product falls just below.
        opens.push_back(std::to_string(p.device) + " " + std::to_string(int(rate)) + " " +
                        std::to_string(int(p.suggestedLatency * 1000 + 0.5)));
        stream = true;
        return 0;
    }
    int startStream() override { return 0; }
    int stopStream() override { return 0; }
    int abortStream() override { return 0; }
    int closeStream() override
    {
        stream = false;
        return 0;
    }
    bool hasStream() const override { return stream; }
    uint64_t outputUnderflows() const override { return 0; }
};

struct FakeMidi : MidiBackend {
    // Ids count every device: Thru is not an input but takes id 0, so the keyboards have ids 1 and
    // 2.
    std::vector<MidiDeviceInfo> devices = {{"Thru", false}, {"Keys A", true}, {"Keys B", true}};
    std::vector<int> opened;
    void initialize() override {}
    void terminate() override {}
    int countDevices() const override { return int(devices.size()); }
    std::optional<MidiDeviceInfo> deviceInfo(int id) const override
    {
        return id >= 0 && id < countDevices() ? std::optional(devices[size_t(id)]) : std::nullopt;
    }
    bool openInput(int id) override
    {
        // Each open succeeds and is logged by id, while close leaves no trace; whether an input is
        // open has to be asked of MidiInput.
        opened.push_back(id);
        return true;
    }
    void close() override {}
    int poll() override { return 0; }
    int read(MidiEvent*, int) override { return 0; }
};

struct Host : SettingsScreenHost {
    std::vector<int> highlights;
    void rowHighlightChanged(int rows) override { highlights.push_back(rows); }
};

class SettingsEditorTest : public test::ToolkitTest {
  protected:
    void SetUp() override
    {
        test::ToolkitTest::SetUp();
        shell.inputRecord = test::inputAt(0, 0);
        settings.sampleRate = 48000;
        settings.desiredLatency = 70;
        audio.start();
        audio.buildOutputDeviceList(AudioStartSettings{});
        ASSERT_EQ(audio.openAudioDevice(0, 48000, 70, false), 48000);
        midi.buildMidiInputList();
        ASSERT_TRUE(presets.loadText("[defaultKeyboardMappings]\nQWERTY = 16,22,4,17\n").ok);
        editor = std::make_unique<SettingsEditor>(
            shell, SettingsEditorParts{settings, presets, &audio, &midi, host});
        editor->activate();
        frame(0, 0);
    }
    // Only update runs, without a draw. The right flag turns the press or release into one of the
    // right button; held speaks for the left button.
    void frame(int x, int y, bool press = false, bool release = false, bool held = false,
               bool right = false)
    {
        UiInput& in = shell.inputRecord;
        test::nextFrame(in, x, y);
        in.leftPressed = press && !right;
        in.leftReleased = release && !right;
        in.rightPressed = press && right;
        in.rightReleased = release && right;
        in.leftHeld = held;
        editor->update();
    }
    void click(int x, int y, bool right = false)
    {
        frame(x, y, true, false, !right, right);
        frame(x, y, false, true, false, right);
    }
    void key(int code)
    {
        ScreenEvent e;
        e.type = ScreenEvent::Type::KeyPressed;
        e.key = code;
        editor->handleEvent(e);
    }
    // The middle of list row r.
    static int rowY(const ListBox& list, int r) { return list.y() + ListBox::kRowHeight * r + 8; }

    test::FakeShell shell;
    Settings settings;
    FakeAudio backend;
    std::ostringstream err;
    std::unique_ptr<FmEngine> engine = createEngine();
    // Members are built in declaration order and destroyed in reverse, so the engine, backend,
    // settings and err must stand above audio, and the editor last so that it goes first.
    AudioOutput audio{*engine, backend, settings, err};
    FakeMidi midiBackend;
    MidiInput midi{midiBackend};
    IniDocument presets;
    Host host;
    std::unique_ptr<SettingsEditor> editor;
};

TEST_F(SettingsEditorTest, HighlightOfOneSaysDisabledAndTellsTheHost)
{
    const Slider& s = editor->defaults.rowHighlight;
    frame(s.x() + 1, s.y() + 5, true, false, true); // 4 -> 1 at once
    // Held 20 units left of the slider, the value stays at its minimum, 1, and the host must not
    // be told again.
    frame(s.x() - 20, s.y() + 5, false, false, true);
    frame(s.x() - 20, s.y() + 5, false, true, false);
    EXPECT_EQ(settings.patternRowHighlight, 1);
    EXPECT_EQ(editor->defaults.highlightUnit().getString(), "rows (disabled)");
    EXPECT_EQ(host.highlights, std::vector<int>{1}) << "told once per change, not per frame";
    editor->defaults.rowHighlight.setValue(3);
    settings.patternRowHighlight = 3;
    editor->activate();
    EXPECT_EQ(editor->defaults.highlightUnit().getString(), "rows");
}

TEST_F(SettingsEditorTest, ALatencyDragReopensOnceOnReleaseAndTheRateShowsInHertz)
{
    backend.opens.clear();
    const Slider& s = editor->audio.latency;
    frame(s.x() + 10, s.y() + 5, true, false, true);
    // Twelve held frames run from 10 to 120 units along the slider; a reopen in any of them would
    // leave an entry in the log.
    for (int x = s.x() + 10; x < s.x() + 130; x += 10)
        frame(x, s.y() + 5, false, false, true);
    EXPECT_TRUE(backend.opens.empty()) << "reopened during the drag";
    frame(s.x() + 130, s.y() + 5, false, true, false);
    ASSERT_EQ(backend.opens.size(), 1u);
    EXPECT_EQ(backend.opens[0], "0 48000 " + std::to_string(s.value()));
    EXPECT_EQ(settings.desiredLatency, s.value());

    // The sample rate slider steps through the offered rates and names them in hertz.
    Slider& rate = editor->audio.sampleRate;
    // The key acts on the slider under the mouse, so the pointer is put there first; the direct
    // update keeps it there, as no new frame's input replaces it.
    frame(rate.x() + 5, rate.y() + 5);
    shell.inputRecord.setKey(UiKey::Subtract);
    editor->update();
    EXPECT_EQ(rate.valueText().getString(), "44100");
    frame(0, 0);
    ASSERT_EQ(backend.opens.size(), 2u);
    // The eight characters compared are the device, a space, the five-digit rate and a space; the
    // latency that follows is left open.
    EXPECT_EQ(backend.opens[1].substr(0, 8), "0 44100 ");
    // Coming back to the screen shows the rate in use, not the one read at start-up.
    editor->activate();
    EXPECT_EQ(rate.valueText().getString(), "44100");
}

TEST_F(SettingsEditorTest, ChoosingAnotherDeviceReopensOnItAndExclusiveModeIsNotOffered)
{
    backend.opens.clear();
    const ListBox& list = editor->audio.devices;
    ASSERT_EQ(list.count(), 2); // the capture device is not listed
    EXPECT_EQ(list.itemText(1), "ALSA USB");
    EXPECT_FALSE(editor->audio.exclusive.visible);
    click(list.x() + 20, rowY(list, 1));
    ASSERT_EQ(backend.opens.size(), 1u);
    EXPECT_EQ(backend.opens[0].substr(0, 2), "2 ");
    EXPECT_EQ(audio.openedDevice(), 2);
    EXPECT_EQ(list.current(), 1);
}

TEST_F(SettingsEditorTest, AssignedKeysMoveTheOtherKeyAndResetUnmapsTheSlot)
{
    KeyMapPanel& keys = editor->keyMap;
    // The QWERTY preset of the fixture: Q, W, E, R play C, C#, D, D#.
    const Button& qwerty = keys.presetButtons[1];
    // The preset's numbers take notes in order: 16 gets 0, 22 gets 1, 4 gets 2 and 17 gets 3.
    click(qwerty.x() + 5, qwerty.y() + 5);
    EXPECT_EQ(noteForKey(settings.keyMap, 16), 0);
    EXPECT_EQ(keys.keys.itemText(3), "R");

    // Select D (row 2) and press R, which played D#: R takes D, E (which had D) takes D#.
    click(keys.notes.x() + 10, rowY(keys.notes, 2));
    ASSERT_TRUE(keys.active());
    key(17);
    // The two keys swap notes: 17 had 3 and takes 2, so 4, which had 2, gets 3. Neither note is
    // left without a key.
    EXPECT_EQ(noteForKey(settings.keyMap, 17), 2);
    EXPECT_EQ(noteForKey(settings.keyMap, 4), 3);
    EXPECT_EQ(keys.keys.itemText(2), "R");
    EXPECT_EQ(keys.keys.itemText(3), "E");
    ASSERT_FALSE(shell.noteKeys.empty());
    EXPECT_FALSE(shell.noteKeys.back().second) << "the key also played a note";
    // Up and Down move the selection and leave the map alone.
    key(kKeyDown);
    EXPECT_EQ(noteForKey(settings.keyMap, kKeyDown), -1);

    // "Reset this key" from the key list's menu on row 0: Q plays nothing any more.
    click(keys.keys.x() + 10, rowY(keys.keys, 0), true);
    EXPECT_EQ(keys.notes.current(), 0) << "the right click selects the row in both lists";
    ASSERT_TRUE(keys.menu.isOpen(shell.inputRecord));
    // 10 units into the menu falls on its first entry; the frame before the click moves the
    // pointer there with no button down.
    const int itemX = keys.menu.x() + 10, itemY = keys.menu.y() + 10;
    frame(itemX, itemY);
    click(itemX, itemY);
    EXPECT_EQ(noteForKey(settings.keyMap, 16), -1);
    EXPECT_EQ(keys.keys.itemText(0), "");
}

TEST_F(SettingsEditorTest, AMidiEntryClickedOpensThatInput)
{
    const ListBox& list = editor->midi.inputs;
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.itemText(0), "No device");
    EXPECT_EQ(list.current(), 0);
    // Row 0 is the entry for no device, so row 2 is the second input, Keys B, with id 2.
    click(list.x() + 20, rowY(list, 2));
    EXPECT_EQ(midiBackend.opened, std::vector<int>{2});
    EXPECT_TRUE(midi.inputOpen());
    click(list.x() + 20, rowY(list, 0));
    EXPECT_FALSE(midi.inputOpen());

    // Refresh after one keyboard went away: it is listed alone and opens by itself.
    midiBackend.devices.pop_back();
    // Keys B was the last device, so Keys A keeps id 1. With two inputs nothing opened until a
    // click; a single one is opened by the refresh.
    const Button& refresh = editor->midi.refresh;
    click(refresh.x() + 2, refresh.y() + 2);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.current(), 1);
    EXPECT_EQ(midiBackend.opened.back(), 1);
}

} // namespace
} // namespace quorvel

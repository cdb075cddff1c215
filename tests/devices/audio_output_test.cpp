/*
 * Tests how AudioOutput picks, opens, reopens and closes an output stream, and how the audio
 * callback renders and feeds the meters. FakeAudio takes the place of the audio library: a test
 * sets its devices and error codes, calls AudioOutput, then reads the recorded calls and the
 * parameters of the last successful open. AudioOutput has to be started and its device list built
 * before a device is opened, which the fixture does for the tests that use it. The engine, the
 * settings and the error stream are shared with AudioOutput, so a test can change the settings
 * between calls and see the effect. The callback test needs no backend and compares the output
 * with a second engine rendered directly.
 */
#include "fake_host.h"

#include "devices/audio_output.h"
#include "engine/render.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quorvel {
namespace {

using test::makeEngine;

// Devices with host API types of any system; records the stream calls.
struct FakeAudio : AudioBackend {
    std::vector<AudioDeviceInfo> devices;
    int defaultDevice = 0;
    int initError = 0;
    int openError = 0;
    // Rates that isFormatSupported turns down, whatever the device.
    std::vector<double> refusedRates;
    std::vector<std::string> calls;
    // Counts requests for a device index that does not exist, so that a test can demand there were
    // none.
    int invalidInfoReads = 0;
    bool stream = false;
    AudioStreamParameters opened;
    double openedRate = 0;
    FmEngine* engine = nullptr;
    // The engine's rate at the moment the stream starts, when the first callback may already run.
    // A later look at the engine could not show a rate that was set too late.
    int engineRateAtStart = 0;

    int initialize() override { return initError; }
    void terminate() override { calls.push_back("terminate"); }
    std::string errorText(int code) const override { return "error " + std::to_string(code); }
    int deviceCount() const override { return static_cast<int>(devices.size()); }
    // The count of bad requests has to change inside a const method, hence the cast. The caller
    // gets nullopt and not a failure of the test.
    std::optional<AudioDeviceInfo> deviceInfo(int index) const override
    {
        if (index < 0 || index >= deviceCount()) {
            const_cast<FakeAudio*>(this)->invalidInfoReads++;
            return std::nullopt;
        }
        return devices[static_cast<size_t>(index)];
    }
    int defaultOutputDevice() const override { return defaultDevice; }
    // Leaves no entry in calls, so a test can show that a refused format caused no stream call at
    // all.
    int isFormatSupported(const AudioStreamParameters&, double rate) const override
    {
        for (double r : refusedRates)
            if (r == rate)
                return -9997;
        return 0;
    }
    int openStream(const AudioStreamParameters& p, double rate, AudioRenderFunction, void*) override
    {
        // Recorded before the error is returned, so opens() counts failed attempts too, while
        // opened and openedRate keep the values of the last success.
        calls.push_back("open " + std::to_string(p.device) + " " +
                        std::to_string(static_cast<int>(rate)));
        if (openError)
            return openError;
        opened = p;
        openedRate = rate;
        stream = true;
        return 0;
    }
    int startStream() override
    {
        calls.push_back("start");
        engineRateAtStart = engine ? engine->sampleRate : 0;
        return 0;
    }
    int stopStream() override
    {
        calls.push_back("stop");
        return 0;
    }
    int abortStream() override
    {
        calls.push_back("abort");
        return 0;
    }
    int closeStream() override
    {
        calls.push_back("close");
        stream = false;
        return 0;
    }
    // Follows openStream and closeStream only; a stopped or aborted stream still exists until it
    // is closed.
    bool hasStream() const override { return stream; }
    uint64_t outputUnderflows() const override { return 0; }
};

// The default latency of 0.0464399 s shows as 46 ms once AudioOutput has cut off the fraction.
AudioDeviceInfo device(const char* name, int host, int outputs = 2, double rate = 48000,
                       double latency = 0.0464399, const char* hostLabel = "")
{
    return AudioDeviceInfo{name, host, outputs, rate, latency, hostLabel};
}

struct AudioFixture : ::testing::Test {
    std::unique_ptr<FmEngine> engine = makeEngine();
    FakeAudio backend;
    Settings settings;
    std::ostringstream err;
    // Declared last so that it is destroyed first, while the engine, backend, settings and stream
    // it was given still exist.
    std::unique_ptr<AudioOutput> audio;

    void SetUp() override
    {
        ASSERT_TRUE(engine);
        backend.engine = engine.get();
        // Device 1 has no outputs and has to be left out of the list, which makes list positions
        // differ from device indices: USB is entry 1 but device 2.
        backend.devices = {device("Default", kHostAlsa), device("Capture", kHostAlsa, 0),
                           device("USB", kHostAlsa, 2, 44100, 0.1)};
        audio = std::make_unique<AudioOutput>(*engine, backend, settings, err);
        ASSERT_TRUE(audio->start());
        audio->buildOutputDeviceList(AudioStartSettings{});
    }
    // Counts the recorded lines that start with "open", successful or not.
    int opens() const
    {
        int n = 0;
        for (const std::string& c : backend.calls)
            n += c.rfind("open", 0) == 0 ? 1 : 0;
        return n;
    }
};

// After a failed initialize the object stays usable but does nothing: opening returns -1 even when
// forced, and the backend sees no call, not even terminate.
TEST(AudioOutputStart, AFailedStartIsReportedAndLeavesTheProgramSilent)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    FakeAudio backend;
    backend.initError = -10000;
    backend.devices = {device("Default", kHostAlsa)};
    Settings settings;
    std::ostringstream err;
    AudioOutput audio(*engine, backend, settings, err);
    EXPECT_FALSE(audio.start());
    EXPECT_EQ(err.str(), "error -10000\nCan't initialize PortAudio\n");
    audio.openConfiguredAudioDevice(AudioStartSettings{});
    EXPECT_EQ(audio.openAudioDevice(0, 48000, 70, true), -1);
    EXPECT_FALSE(audio.streaming());
    EXPECT_TRUE(backend.calls.empty());
}

TEST(AudioOutputHelpers, HostApiNamesLatencyRoundingAndDeviceNames)
{
    EXPECT_STREQ(hostApiName(8), "ALSA");
    EXPECT_STREQ(hostApiName(13), "WASAPI");
    // A type without a label gives an empty string, not a null pointer, both for a gap in the
    // numbers and for one beyond the table.
    EXPECT_STREQ(hostApiName(6), "");
    EXPECT_STREQ(hostApiName(99), "");
    struct Case {
        int asked, opened;
    };
    // The latency goes to the nearest power of two on a logarithmic scale, within 32 to 256. The
    // border between 128 and 256 is their geometric mean, about 181.02, so 181 gives 128 and 182
    // gives 256; a plain midpoint would be 192.
    for (const Case c : {Case{70, 64}, Case{100, 128}, Case{20, 32}, Case{10, 32}, Case{0, 32},
                         Case{256, 256}, Case{181, 128}, Case{182, 256}})
        EXPECT_EQ(directSoundLatencyMs(c.asked), c.opened) << c.asked;

    EXPECT_EQ(deviceNameText("HDA Intel PCH: ALC3246 Analog (hw:0,0)"),
              "HDA Intel PCH: ALC3246 Analog (hw:0,0)");
    EXPECT_EQ(deviceNameText("Caf\xC3\xA9"), "Caf\xC3\xA9");               // UTF-8 stays
    // Text that is valid UTF-8 is kept. Anything else is read as code page 1252 and converted, so
    // a lone 0xC3 becomes the two bytes of its 1252 letter.
    EXPECT_EQ(deviceNameText("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC"); // 1252 é and €
    EXPECT_EQ(deviceNameText("\xC3"), "\xC3\x83");                         // cut-off UTF-8
}

TEST_F(AudioFixture, DeviceListNamesOutputDevicesWithTheirHostApi)
{
    EXPECT_EQ(audio->deviceNames(), (std::vector<std::string>{"ALSA Default", "ALSA USB"}));
    EXPECT_EQ(audio->outputDeviceIds(), (std::vector<int>{0, 2}));
    EXPECT_EQ(audio->hostApiType(2), kHostAlsa);
    EXPECT_EQ(audio->hostApiType(7), -1);
    // A host the label table does not know (PulseAudio is type 16) goes by the library's name.
    backend.devices.push_back(device("Speakers", 16, 2, 48000, 0.05, "PulseAudio"));
    audio->buildOutputDeviceList(AudioStartSettings{});
    EXPECT_EQ(audio->deviceNames().back(), "PulseAudio Speakers");
    EXPECT_EQ(audio->openAudioDevice(2, 44100, 100, false), 44100);
    // The entry is a position in the list of names, not the device index 2 that was opened.
    EXPECT_EQ(audio->selectedDeviceEntry(), 1);
}

// A device index stored by version 1.4 is moved up by the number of DirectSound devices counted.
// The limit grows with each one found, which is why device 4 still counts for the stored index 3.
// The shift is 3, so 3 + 3 = 6 is opened.
TEST(AudioOutputMigration, StoredIndicesOfVersion14CountDirectSoundDevices)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    FakeAudio backend;
    backend.engine = engine.get();
    // Devices 1, 2 and 4 are DirectSound: 1 <= 3, 2 <= 4, 4 <= 5 are all counted.
    for (int i = 0; i < 8; ++i)
        backend.devices.push_back(
            device("d", i == 1 || i == 2 || i == 4 ? kHostDirectSound : kHostMme));
    Settings settings;
    std::ostringstream err;
    AudioOutput audio(*engine, backend, settings, err);
    ASSERT_TRUE(audio.start());
    AudioStartSettings stored;
    stored.migrateDirectSound = true;
    stored.device = stored.listedDevice = 3;
    stored.sampleRate = 48000;
    stored.latencyMs = 70;
    // The list has to be built first: it computes the shift that openConfiguredAudioDevice then
    // adds.
    audio.buildOutputDeviceList(stored);
    EXPECT_EQ(audio.directSoundShift(), 3);
    audio.openConfiguredAudioDevice(stored);
    EXPECT_EQ(audio.openedDevice(), 6);
    // The settings get the shifted index, which is the one the next save writes.
    EXPECT_EQ(settings.openedDevice, 6);

    // Stored by this version: no shift.
    stored.migrateDirectSound = false;
    // Building the list again computes the shift anew, so the 3 from before must not remain.
    audio.buildOutputDeviceList(stored);
    EXPECT_EQ(audio.directSoundShift(), 0);
}

// With nothing stored, the device, its rate and its latency all come from the backend: device 2
// has 44100 and 0.1 s, which is 100 ms.
TEST_F(AudioFixture, FirstRunOpensTheDefaultDeviceAtItsOwnRateAndLatency)
{
    backend.defaultDevice = 2;
    audio->openConfiguredAudioDevice(AudioStartSettings{});
    EXPECT_EQ(audio->openedDevice(), 2);
    EXPECT_EQ(audio->openedSampleRate(), 44100);
    EXPECT_EQ(audio->openedLatency(), 100);
    EXPECT_DOUBLE_EQ(backend.opened.suggestedLatency, 0.1);
    // The engine runs at the stream's rate before the first callback can start.
    EXPECT_EQ(backend.engineRateAtStart, 44100);
    EXPECT_EQ(engine->sampleRate, 44100);
    EXPECT_EQ(settings.openedSampleRate, 44100);

    backend.defaultDevice = 0;
    // Closes the first stream, so that the open below starts from nothing with the new default
    // device.
    audio->shutdown();
    audio->start();
    audio->openConfiguredAudioDevice(AudioStartSettings{});
    EXPECT_EQ(audio->openedLatency(), 46); // 46.4399 ms, rounded down
}

// Device 2 refuses 96000, so the default device is opened with its own rate and latency instead of
// the stored ones. The status text ends up empty because the second attempt worked.
TEST_F(AudioFixture, AStoredDeviceThatFailsFallsBackOnceToTheDefault)
{
    backend.refusedRates = {96000};
    AudioStartSettings stored;
    stored.device = 2;
    stored.sampleRate = 96000;
    stored.latencyMs = 70;
    audio->openConfiguredAudioDevice(stored);
    EXPECT_EQ(audio->openedDevice(), 0);
    EXPECT_EQ(audio->openedSampleRate(), 48000);
    EXPECT_EQ(audio->openedLatency(), 46);
    EXPECT_EQ(audio->statusText(), "");

    // A device index beyond the last is clamped to the last device.
    EXPECT_EQ(audio->openAudioDevice(40, 44100, 70, false), 44100);
    EXPECT_EQ(audio->openedDevice(), 2);
}

// The format is checked before the running stream is touched. Were the order the other way round,
// a refused rate would leave the program silent.
TEST_F(AudioFixture, ARefusedRateSaysUnsupportedAndKeepsTheStream)
{
    ASSERT_EQ(audio->openAudioDevice(0, 48000, 70, false), 48000);
    const size_t calls = backend.calls.size();
    backend.refusedRates = {32000};
    EXPECT_EQ(audio->openAudioDevice(0, 32000, 70, false), -1);
    EXPECT_EQ(audio->statusText(), "Unsupported !");
    EXPECT_EQ(backend.calls.size(), calls); // not stopped, not closed
    EXPECT_TRUE(audio->streaming());
    EXPECT_EQ(audio->openedSampleRate(), 48000);
    EXPECT_EQ(engine->sampleRate, 48000);
}

// An open with the device, rate and latency already in use returns the rate at once. The force
// flag overrides that, for a change these three values do not show.
TEST_F(AudioFixture, TheSameSettingsDoNotReopenUnlessForcedOrAfterAnError)
{
    ASSERT_EQ(audio->openAudioDevice(0, 48000, 70, false), 48000);
    EXPECT_EQ(audio->openAudioDevice(0, 48000, 70, false), 48000);
    EXPECT_EQ(opens(), 1);
    EXPECT_EQ(audio->openAudioDevice(0, 48000, 70, true), 48000); // the exclusive-mode switch
    EXPECT_EQ(opens(), 2);
    // The old stream is aborted (its buffers dropped) before the new one opens.
    const std::vector<std::string> tail(backend.calls.end() - 4, backend.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"abort", "close", "open 0 48000", "start"}));

    backend.openError = -9999;
    // The old stream is already aborted and closed when the new open fails, so nothing plays
    // afterwards.
    EXPECT_EQ(audio->openAudioDevice(0, 44100, 70, false), -1);
    EXPECT_EQ(audio->statusText(), "Unable to open");
    EXPECT_EQ(err.str(), "error -9999\n");
    EXPECT_FALSE(audio->streaming());
    EXPECT_EQ(audio->openedSampleRate(), 48000); // the old values stay

    // The same values again retry, and so do the old ones.
    backend.openError = 0;
    // These equal the remembered values, yet no stream is open. Comparing the values alone would
    // take this for the same setting and leave the program silent.
    EXPECT_EQ(audio->openAudioDevice(0, 48000, 70, false), 48000);
    EXPECT_TRUE(audio->streaming());
    EXPECT_EQ(audio->statusText(), "");
}

TEST_F(AudioFixture, WasapiTakesOnlyItsDefaultRateAndExclusiveModeWhenSwitchedOn)
{
    // The two added devices get the indices 3 and 4.
    backend.devices.push_back(device("Speakers", kHostWasapi, 2, 48000));
    backend.devices.push_back(device("DS", kHostDirectSound));
    ASSERT_EQ(audio->openAudioDevice(0, 48000, 70, false), 48000);
    // No rate is in refusedRates, so the refusal is AudioOutput's own: 44100 differs from the
    // device's default of 48000. It holds in shared and in exclusive mode, and the stream on
    // device 0 goes on.
    for (bool exclusive : {false, true}) {
        settings.wasapiExclusive = exclusive;
        EXPECT_EQ(audio->openAudioDevice(3, 44100, 70, true), -1) << exclusive;
        EXPECT_EQ(audio->statusText(), "Unsupported !");
        EXPECT_EQ(audio->openedDevice(), 0);
        EXPECT_TRUE(audio->streaming());
    }
    EXPECT_EQ(audio->openAudioDevice(3, 48000, 70, true), 48000);
    EXPECT_TRUE(backend.opened.wasapiExclusive);
    settings.wasapiExclusive = false;
    // The switch is not among the compared values, so the open has to be forced for the change to
    // take effect.
    EXPECT_EQ(audio->openAudioDevice(3, 48000, 70, true), 48000);
    EXPECT_FALSE(backend.opened.wasapiExclusive);

    // DirectSound opens with the rounded latency but remembers what was asked.
    EXPECT_EQ(audio->openAudioDevice(4, 48000, 70, false), 48000);
    // 70 ms is rounded to 64 ms for the stream.
    EXPECT_DOUBLE_EQ(backend.opened.suggestedLatency, 0.064);
    EXPECT_EQ(audio->openedLatency(), 70);
    EXPECT_EQ(opens(), 4);
    // Compared with the 70 that was asked, not with the 64 that was opened; otherwise each call
    // with the same settings would open the stream again.
    EXPECT_EQ(audio->openAudioDevice(4, 48000, 70, false), 48000);
    EXPECT_EQ(opens(), 4);
}

// While the mouse button is down a change is only marked as pending, so the 14 slider steps cause
// no open. The first update after the release opens once with the last value and clears the mark,
// which makes the second update do nothing.
TEST_F(AudioFixture, ADragReopensOnceWhenTheButtonIsReleased)
{
    ASSERT_EQ(audio->openAudioDevice(0, 48000, 70, false), 48000);
    for (int latency = 70; latency <= 200; latency += 10) {
        audio->markReopenPending();
        audio->updatePendingReopen(true, 0, 48000, latency);
    }
    EXPECT_EQ(opens(), 1);
    audio->updatePendingReopen(false, 0, 48000, 200);
    audio->updatePendingReopen(false, 0, 48000, 200);
    EXPECT_EQ(opens(), 2);
    EXPECT_EQ(audio->openedLatency(), 200);
    EXPECT_FALSE(audio->reopenPending());
}

// With an empty device list there is no last device to clamp an index to. Each open has to give up
// before it asks for device information or reaches openStream, forced or not.
TEST_F(AudioFixture, NoDeviceAtAllReadsNoDeviceInformation)
{
    backend.devices.clear();
    backend.defaultDevice = -1;
    audio->buildOutputDeviceList(AudioStartSettings{});
    EXPECT_TRUE(audio->deviceNames().empty());
    audio->openConfiguredAudioDevice(AudioStartSettings{});
    EXPECT_EQ(audio->openAudioDevice(0, 48000, 70, true), -1);
    EXPECT_EQ(audio->openAudioDevice(-1, -1, 0, true), -1);
    EXPECT_EQ(audio->statusText(), "Unable to open");
    EXPECT_NE(err.str().find("No audio output device"), std::string::npos);
    EXPECT_FALSE(audio->streaming());
    EXPECT_EQ(opens(), 0);
    EXPECT_EQ(backend.invalidInfoReads, 0);
}

TEST_F(AudioFixture, ExportSuspendsAndReopensWhatWasOpen)
{
    // No stream before the export: none after it.
    audio->suspendForExport();
    audio->resumeAfterExport();
    EXPECT_EQ(opens(), 0);

    ASSERT_EQ(audio->openAudioDevice(2, 44100, 90, false), 44100);
    // Uses stop, which lets the queued sound play out, where a reopen uses abort and drops it.
    audio->suspendForExport();
    EXPECT_FALSE(audio->streaming());
    const std::vector<std::string> tail(backend.calls.end() - 2, backend.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"stop", "close"})); // played out, then closed
    // Opens again with the remembered device, rate and latency, so the export needs to pass
    // nothing back.
    audio->resumeAfterExport();
    EXPECT_TRUE(audio->streaming());
    EXPECT_EQ(backend.calls.back(), "start");
    EXPECT_EQ(opens(), 2);
    EXPECT_EQ(audio->openedLatency(), 90);
}

// Two engines get the same notes and the same mute, so a direct render of the second gives the
// exact samples expected from the callback's function.
TEST(AudioCallback, RendersTheEngineAndRaisesPeaksButNotForMutedChannels)
{
    auto engine = makeEngine();
    auto reference = makeEngine();
    ASSERT_TRUE(engine && reference);
    for (FmEngine* e : {engine.get(), reference.get()}) {
        playNote(*e, 0, 60, 0, 99);
        playNote(*e, 0, 67, 1, 99);
        e->channels[1].muted = 1;
    }
    AudioMeters meters;
    constexpr unsigned long kFrames = 512;
    // Two samples for each frame, left then right. The callback's function takes the number of
    // frames, 512, while renderConverted gets the number of samples, 1024.
    std::vector<int16_t> out(kFrames * 2), expected(kFrames * 2);
    renderAudioBlock(*engine, meters, out.data(), kFrames);
    ASSERT_EQ(renderConverted(*reference, expected.data(), expected.size(), kFormat16), 1);
    EXPECT_EQ(out, expected);

    int32_t left = 0, right = 0;
    // The step of 16 samples is every eighth frame, the same frames the meters look at. Scanning
    // all of them could find a higher peak and break the equality below.
    for (size_t i = 0; i < out.size(); i += 16) {
        left = std::max(left, std::abs(static_cast<int32_t>(out[i])));
        right = std::max(right, std::abs(static_cast<int32_t>(out[i + 1])));
    }
    EXPECT_GT(left, 0);
    EXPECT_EQ(meters.masterLeft.read(), left);
    EXPECT_EQ(meters.masterRight.read(), right);
    EXPECT_GT(meters.channels[0].read(), 0);
    EXPECT_EQ(meters.channels[1].read(), 0); // muted: the meter stays 0 while it plays
    EXPECT_TRUE(engine->channels[1].active);
    EXPECT_EQ(meters.channels[2].read(), 0);

    // The meter falls when its reader lowers it, unless the callback raised it in between.
    const int32_t seen = meters.masterLeft.read();
    // The lowering names the value its reader saw and works only if that is still current. With
    // 1000 seen and a raise to 1001, lower(1000, 500) changes nothing, so the new peak is not
    // lost.
    meters.masterLeft.raise(seen + 1);
    meters.masterLeft.lower(seen, seen / 2);
    EXPECT_EQ(meters.masterLeft.read(), seen + 1);
    meters.masterLeft.lower(seen + 1, 3);
    EXPECT_EQ(meters.masterLeft.read(), 3);
}

} // namespace
} // namespace quorvel

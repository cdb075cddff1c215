// The real PortAudio stream on an ALSA device that writes its samples to a file: no sound card
// is needed, and what the callback rendered can be compared with an offline render.
#include "../support/temp_folder.h"
#include "fake_host.h"

#include "devices/audio_output.h"
#include "devices/live_notes.h"
#include "engine/render.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quorvel {
namespace {

using test::makeEngine;

class AlsaFileDevice : public ::testing::Test {
  protected:
    void SetUp() override
    {
        m_folder = m_temp.folder();
        m_raw = m_folder + "out.raw";
        // Only this configuration is read: the default device is a file plugin over a null sink,
        // which writes the interleaved 16-bit samples as they are.
        std::ofstream(m_folder + "asound.conf")
            << "pcm.!default {\n  type file\n  file \"" << m_raw
            << "\"\n  format \"raw\"\n  slave.pcm { type null }\n}\n";
        ::setenv("ALSA_CONFIG_PATH", (m_folder + "asound.conf").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("ALSA_CONFIG_PATH"); }
    std::vector<int16_t> writtenSamples() const
    {
        std::ifstream in(m_raw, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::string s = bytes.str();
        std::vector<int16_t> samples(s.size() / 2);
        std::memcpy(samples.data(), s.data(), samples.size() * 2);
        return samples;
    }

    test::TempFolder m_temp;
    // The folder name ends in a slash, so file names are appended to it directly.
    std::string m_folder, m_raw;
};

// Finds the list position of the backend's default device, or -1 if the list lacks it. Position
// and id are different numbers: openAudioDevice takes the id, while selectedDeviceEntry reports
// the position. The list must have been built before.
int alsaDefaultEntry(const AudioOutput& audio, AudioBackend& backend)
{
    const int device = backend.defaultOutputDevice();
    for (size_t k = 0; k < audio.outputDeviceIds().size(); ++k)
        if (audio.outputDeviceIds()[k] == device)
            return static_cast<int>(k);
    return -1;
}

TEST_F(AlsaFileDevice, TheStreamPlaysWhatAnOfflineRenderOfTheSameStateGives)
{
    auto engine = makeEngine();
    auto reference = makeEngine();
    ASSERT_TRUE(engine && reference);
    for (FmEngine* e : {engine.get(), reference.get()}) {
        // makeEngine leaves both engines at 48 kHz. The reference is never attached to a stream,
        // so its rate has to be set by hand to the 32000 the device is opened with. The notes go
        // to channels 0 and 3, whose meters are read further down.
        setSampleRate(*e, 32000);
        playNote(*e, 0, 57, 0, 99);
        playNote(*e, 0, 64, 3, 80);
    }
    auto backend = portaudioBackend();
    Settings settings;
    std::ostringstream err;
    AudioOutput audio(*engine, *backend, settings, err);
    ASSERT_TRUE(audio.start()) << err.str();
    audio.buildOutputDeviceList(AudioStartSettings{});
    const int entry = alsaDefaultEntry(audio, *backend);
    ASSERT_GE(entry, 0) << "no ALSA default device in the list";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(audio.deviceNames()[static_cast<size_t>(entry)].rfind("ALSA ", 0), 0u);

    ASSERT_EQ(audio.openAudioDevice(audio.outputDeviceIds()[static_cast<size_t>(entry)], 32000, 40,
                                    false),
              32000)
        << audio.statusText() << ' ' << err.str();
    EXPECT_EQ(audio.selectedDeviceEntry(), entry);
    EXPECT_TRUE(audio.streaming());
    // The null sink takes samples as fast as they come; wait until a second of them is written.
    auto bytesWritten = [&] {
        // The overload with an error code reports a missing file instead of throwing; the file may
        // not exist until the stream has begun to write.
        std::error_code noFileYet;
        const uintmax_t size = std::filesystem::file_size(m_raw, noFileYet);
        return noFileYet ? uintmax_t{0} : size;
    };
    // One second is 32000 frames of two 16-bit samples, 128000 bytes. After 500 waits of 10 ms,
    // about 5 seconds, the loop gives up, and the size check below fails instead of the test
    // hanging.
    for (int i = 0; i < 500 && bytesWritten() < 32000 * 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The stream ends before the file is read, so the callback is not still adding to it.
    audio.shutdown();
    EXPECT_GT(audio.meters.masterLeft.read(), 0);
    EXPECT_GT(audio.meters.channels[0].read(), 0);
    EXPECT_GT(audio.meters.channels[3].read(), 0);

    std::vector<int16_t> written = writtenSamples();
    ASSERT_GE(written.size(), 32000u * 2);
    // The device may start with silence of its own before the first callback's samples.
    size_t start = 0;
    // Leading zeros are skipped on both sides, since the render itself may also begin with zero
    // samples. The two first non-zero samples are then lined up.
    while (start < written.size() && written[start] == 0)
        ++start;
    std::vector<int16_t> expected(32000 * 2);
    ASSERT_EQ(renderConverted(*reference, expected.data(), expected.size(), kFormat16), 1);
    size_t refStart = 0;
    while (refStart < expected.size() && expected[refStart] == 0)
        ++refStart;
    // Even positions are left and odd ones right. Starts of 2049 and 1 agree, both being right
    // samples; 2048 and 1 would compare left with right.
    ASSERT_EQ(start % 2, refStart % 2) << "left and right swapped";
    // Only the overlap can be compared. The lower bound of 20000 samples, 10000 frames, keeps the
    // test from passing on a tiny remainder.
    const size_t n = std::min(written.size() - start, expected.size() - refStart);
    ASSERT_GT(n, 20000u);
    // ASSERT stops at the first difference; EXPECT could print tens of thousands of them.
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(written[start + i], expected[refStart + i]) << "sample " << i;
}

TEST_F(AlsaFileDevice, ReconfirmingTheOpenStreamKeepsItAndAnImpossibleRateIsRefused)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    auto backend = portaudioBackend();
    Settings settings;
    std::ostringstream err;
    AudioOutput audio(*engine, *backend, settings, err);
    ASSERT_TRUE(audio.start());
    audio.buildOutputDeviceList(AudioStartSettings{});
    audio.openConfiguredAudioDevice(AudioStartSettings{});
    ASSERT_TRUE(audio.streaming()) << audio.statusText() << ' ' << err.str();
    const int device = audio.openedDevice();
    const int rate = audio.openedSampleRate();
    EXPECT_GT(rate, 0);
    EXPECT_EQ(settings.openedDevice, device);

    // Asking for the device, rate and latency that are already open must answer with the same rate
    // and leave the stream running.
    EXPECT_EQ(audio.openAudioDevice(device, rate, audio.openedLatency(), false), rate);
    EXPECT_TRUE(audio.streaming());
    // A rate of 1 Hz is refused with -1. The stream that was open must survive the refusal with
    // its old rate.
    EXPECT_EQ(audio.openAudioDevice(device, 1, 40, false), -1);
    EXPECT_EQ(audio.statusText(), "Unsupported !");
    EXPECT_TRUE(audio.streaming());
    EXPECT_EQ(audio.openedSampleRate(), rate);
    audio.shutdown();
    EXPECT_FALSE(audio.streaming());
}

// Live notes and meter reads on this thread while the callback renders on the audio thread: the
// engine lock and the atomic peaks keep them apart (the thread sanitizer build checks it).
TEST_F(AlsaFileDevice, LiveNotesPlayWhileTheStreamRenders)
{
    auto engine = makeEngine();
    ASSERT_TRUE(engine);
    auto backend = portaudioBackend();
    Settings settings;
    std::ostringstream err;
    AudioOutput audio(*engine, *backend, settings, err);
    ASSERT_TRUE(audio.start());
    audio.openConfiguredAudioDevice(AudioStartSettings{});
    ASSERT_TRUE(audio.streaming()) << audio.statusText() << ' ' << err.str();

    LiveNotes live;
    test::FakeHost host;
    int32_t loudest = 0;
    for (int round = 0; round < 50; ++round) {
        // Notes run from 48 to 71 and a pitch comes back only after 24 rounds. The release in
        // every seventh round has freed its key by then, so the press is not dropped as key
        // repeat.
        liveNoteOn(live, *engine, host, 0, 48 + round % 24, 90, false);
        // The bend rises from 0 to 245 and so stays within 0 to 255, with 128 as the neutral
        // middle.
        liveBend(live, *engine, round * 5);
        if (round % 7 == 6)
            releaseLiveNotes(live, *engine);
        // The peak is kept before it is halved, because the meter may have fallen again by the end
        // of the loop.
        const int32_t seen = audio.meters.masterLeft.read();
        loudest = std::max(loudest, seen);
        audio.meters.masterLeft.lower(seen, seen / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.shutdown();
    EXPECT_GT(loudest, 0);
    bool sound = false;
    for (int16_t sample : writtenSamples())
        sound = sound || sample != 0;
    EXPECT_TRUE(sound);
}

} // namespace
} // namespace quorvel

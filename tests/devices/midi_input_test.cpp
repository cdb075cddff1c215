/*
 * Checks how MIDI inputs are listed and opened and how their messages become live notes, mostly
 * against a fake backend with a plain queue. Tests fill that queue, and pollMidiInput carries the
 * messages through the backend's read to the engine, the live notes and the host, where the
 * results show. The fixture offers a single input device so that building the list opens it, which
 * the note tests depend on. One test runs the PortMidi backend instead and accepts whatever
 * devices the machine has.
 */
#include "fake_host.h"

#include "devices/midi_input.h"

#include <gtest/gtest.h>

#include <deque>

namespace quorvel {
namespace {

using test::FakeHost;
using test::makeEngine;

// Devices and queued messages without a sequencer.
struct FakeMidi : MidiBackend {
    std::vector<MidiDeviceInfo> devices;
    std::deque<int32_t> queue;
    int openedId = -1;
    bool refuse = false;
    int initializations = 0;
    int terminations = 0;
    // The largest `max` that read was given, so a test sees how much a poll asked for and not just
    // how much it got.
    int maxRead = 0;

    void initialize() override { ++initializations; }
    void terminate() override
    {
        // Ending the library also closes its device, so after a restart openedId shows only what
        // was opened since.
        ++terminations;
        openedId = -1;
    }
    int countDevices() const override { return static_cast<int>(devices.size()); }
    std::optional<MidiDeviceInfo> deviceInfo(int id) const override
    {
        if (id < 0 || id >= countDevices())
            return std::nullopt;
        return devices[static_cast<size_t>(id)];
    }
    bool openInput(int id) override
    {
        if (refuse)
            return false;
        openedId = id;
        return true;
    }
    void close() override { openedId = -1; }
    // poll and read pay no heed to openedId: a message left in the queue while no input is open
    // shows that MidiInput itself held back.
    int poll() override { return queue.empty() ? 0 : 1; }
    int read(MidiEvent* events, int max) override
    {
        maxRead = std::max(maxRead, max);
        int n = 0;
        for (; n < max && !queue.empty(); ++n) {
            events[n].message = queue.front();
            queue.pop_front();
        }
        return n;
    }
};

struct MidiFixture : ::testing::Test {
    std::unique_ptr<FmEngine> engine = makeEngine();
    FakeMidi backend;
    // Built from the backend, which is declared above it and so is constructed before it and
    // destroyed after it.
    MidiInput input{backend};
    LiveNotes live;
    FakeHost host;

    void SetUp() override
    {
        ASSERT_TRUE(engine);
        // Only "Keys" is an input, so it opens without a call to openMidiInput.
        backend.devices = {{"Midi Through", false}, {"Keys", true}};
        input.buildMidiInputList();
        ASSERT_TRUE(input.inputOpen());
    }
    void send(std::initializer_list<int32_t> messages)
    {
        for (int32_t m : messages)
            backend.queue.push_back(m);
        // One poll takes at most three events, so longer lists need several. An input must be open
        // here: with none, nothing leaves the queue and the loop does not end.
        while (!backend.queue.empty())
            input.pollMidiInput(live, *engine, host);
    }
    // Released, or (a note not yet rendered) releasing after its first block.
    bool releasing(int channel) const
    {
        const Channel& c = engine->channels[channel];
        if (c.releaseWaiting)
            return c.note < 128;
        return c.note == 255 &&
               engine->lanes.envelopeStage[0][laneOf(*engine, channel)] == kStageRelease;
    }
};

TEST(MidiInputList, OneInputOpensItselfOtherwiseNoDeviceIsSelected)
{
    FakeMidi backend;
    MidiInput input(backend);
    backend.devices = {{"Out", false}, {"Keys", true}};
    EXPECT_EQ(input.buildMidiInputList(), std::vector<std::string>{"Keys"});
    // Ids are the backend's device numbers, while entries count from 1 among the inputs: "Out" has
    // id 0 and no entry, so "Keys" is entry 1 with id 1.
    EXPECT_EQ(input.midiInputIds(), std::vector<int>{1});
    EXPECT_EQ(input.selectedEntry(), 1);
    EXPECT_TRUE(input.inputOpen());
    EXPECT_EQ(backend.openedId, 1);

    // Refreshing restarts the library; with two inputs none is opened.
    backend.devices.push_back({"Pads", true});
    const int terminations = backend.terminations;
    input.buildMidiInputList();
    EXPECT_EQ(backend.terminations, terminations + 1);
    EXPECT_EQ(input.selectedEntry(), 0);
    EXPECT_FALSE(input.inputOpen());

    input.openMidiInput(2);
    EXPECT_EQ(backend.openedId, 2);
    input.openMidiInput(0); // "No device"
    EXPECT_FALSE(input.inputOpen());
    EXPECT_EQ(backend.openedId, -1);

    backend.refuse = true;
    input.openMidiInput(1);
    EXPECT_FALSE(input.inputOpen());
    input.openMidiInput(7); // no such entry
    EXPECT_FALSE(input.inputOpen());

    backend.devices.clear();
    EXPECT_TRUE(input.buildMidiInputList().empty());
}

// The real library on a machine that may have no ALSA sequencer: it starts, lists only inputs,
// and polling without an open input reads nothing.
TEST(PortMidiBinding, ListsInputsAndPollsNothingWithoutAnOpenInput)
{
    auto backend = portmidiBackend();
    MidiInput input(*backend);
    input.start();
    const std::vector<std::string>& names = input.buildMidiInputList();
    EXPECT_EQ(names.size(), input.midiInputIds().size());
    for (int id : input.midiInputIds()) {
        const std::optional<MidiDeviceInfo> info = backend->deviceInfo(id);
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->input);
    }
    EXPECT_EQ(input.selectedEntry(), names.size() == 1 ? 1 : 0);
    // An only input has opened itself by now; closing it keeps a connected keyboard's messages out
    // of the checks below.
    input.openMidiInput(0);
    EXPECT_FALSE(input.inputOpen());
    EXPECT_EQ(backend->poll(), 0);
    MidiEvent events[3];
    EXPECT_EQ(backend->read(events, 3), 0);
    input.shutdown();
    EXPECT_FALSE(backend->deviceInfo(0));
}

TEST_F(MidiFixture, AtMostThreeEventsPerFrame)
{
    for (int note = 60; note < 65; ++note)
        backend.queue.push_back(midiMessage(0x90, note, 100));
    EXPECT_EQ(input.pollMidiInput(live, *engine, host), 3);
    EXPECT_EQ(backend.queue.size(), 2u);
    EXPECT_EQ(backend.maxRead, 3);
    // Notes 60 to 62 took channels 0 to 2; 63 and 64 wait for the next poll.
    EXPECT_TRUE(engine->channels[2].active);
    EXPECT_FALSE(engine->channels[3].active);
    EXPECT_EQ(input.pollMidiInput(live, *engine, host), 2);
    EXPECT_TRUE(engine->channels[4].active);
    EXPECT_EQ(input.pollMidiInput(live, *engine, host), 0) << "the frame loop may rest now";
}

TEST_F(MidiFixture, NoteOnVelocityGivesVolumeAndVelocityZeroReleases)
{
    // These fit velocity * 99 / 127 rounded down: 64 gives 49.9 and so 49, 1 gives 0.8 and so 0.
    EXPECT_EQ(midiVelocityVolume(127), 99);
    EXPECT_EQ(midiVelocityVolume(64), 49);
    EXPECT_EQ(midiVelocityVolume(1), 0);
    send({midiMessage(0x93, 60, 127)}); // any MIDI channel
    EXPECT_EQ(engine->channels[0].note, 60);
    EXPECT_EQ(engine->channels[0].noteVolume, 99);
    send({midiMessage(0x90, 60, 0)});
    EXPECT_TRUE(releasing(0));
    // Note 62 gets channel 1 although channel 0 is already releasing, and a note-off with a
    // velocity of its own releases it just the same.
    send({midiMessage(0x91, 62, 90), midiMessage(0x81, 62, 64)});
    EXPECT_TRUE(releasing(1));
}

TEST_F(MidiFixture, SustainPedalHoldsNoteOffsUntilItIsReleased)
{
    // The first 64 is the sustain pedal's controller number, the later one a note.
    send({midiMessage(0xB0, 64, 127), midiMessage(0x90, 60, 100), midiMessage(0x90, 64, 100)});
    EXPECT_TRUE(input.sustain());
    send({midiMessage(0x80, 60, 0), midiMessage(0x90, 64, 0)});
    EXPECT_EQ(engine->channels[0].note, 60);
    EXPECT_EQ(engine->channels[1].note, 64);
    playNote(*engine, 0, 40, 9, 70); // a song note is released with them
    send({midiMessage(0xB0, 64, 0)});
    EXPECT_FALSE(input.sustain());
    EXPECT_TRUE(releasing(0));
    EXPECT_TRUE(releasing(1));
    EXPECT_TRUE(releasing(9));
}

TEST_F(MidiFixture, ControllersProgramChangeAndPitchBend)
{
    // A bend has 14 bits, the low seven sent first: 0 and 64 make 64 * 128 = 8192, the centre, so
    // the factor is 1. Below, 127 and 127 make 16383, the top.
    send({midiMessage(0x90, 60, 100), midiMessage(0xE0, 0, 64)});
    EXPECT_FLOAT_EQ(engine->channels[0].pitchBend, 1.0f);
    send({midiMessage(0xE0, 127, 127)});
    EXPECT_NEAR(engine->channels[0].pitchBend, liveBendFactor(255), 1e-7);

    send({midiMessage(0xC5, 12, 0)});
    EXPECT_EQ(host.selected, std::vector<int>{12});

    send({midiMessage(0xB0, 7, 10)}); // other controllers do nothing
    EXPECT_EQ(engine->channels[0].note, 60);
    send({midiMessage(0xB0, 123, 0)}); // all notes off: released
    EXPECT_TRUE(releasing(0));
    EXPECT_TRUE(engine->channels[0].active);
    send({midiMessage(0xB0, 120, 0)}); // all sound off: silent at once
    EXPECT_FALSE(engine->channels[0].active);
}

TEST_F(MidiFixture, NothingIsReadWithoutAnOpenInput)
{
    input.openMidiInput(0);
    backend.queue.push_back(midiMessage(0x90, 60, 100));
    input.pollMidiInput(live, *engine, host);
    EXPECT_EQ(backend.queue.size(), 1u);
    EXPECT_FALSE(engine->channels[0].active);
}

} // namespace
} // namespace quorvel

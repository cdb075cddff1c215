// The MIDI input library as the MIDI input uses it: a thin interface over PortMidi, so that tests
// feed messages without a device (test machines have no ALSA sequencer).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

struct MidiDeviceInfo {
    std::string name;
    bool input = false;
};

// A PortMidi message: status in the low byte, data 1 in the second, data 2 in the third.
struct MidiEvent {
    int32_t message = 0;
    int32_t timestamp = 0;
};

inline int32_t midiMessage(int status, int data1, int data2)
{
    return ((data2 & 0xFF) << 16) | ((data1 & 0xFF) << 8) | (status & 0xFF);
}

class MidiBackend {
  public:
    virtual ~MidiBackend() = default;
    virtual void initialize() = 0;
    // Closes every open stream and forgets the device list.
    virtual void terminate() = 0;
    virtual int countDevices() const = 0;
    virtual std::optional<MidiDeviceInfo> deviceInfo(int id) const = 0;
    // Opens device `id` with room for 32 events and filters out active sensing, clock and system
    // exclusive messages. False when the library refuses.
    virtual bool openInput(int id) = 0;
    virtual void close() = 0;
    // 1 when events wait, 0 when none, negative on an error.
    virtual int poll() = 0;
    // Up to `max` events; negative on an error.
    virtual int read(MidiEvent* events, int max) = 0;
};

std::unique_ptr<MidiBackend> portmidiBackend();

} // namespace quorvel

/*
 * Keeps the list of MIDI inputs and turns waiting messages into live notes, bends, instrument
 * changes and channel releases. Building the list restarts the backend, which drops the open
 * input, so an input has to be opened again afterwards. Each poll reads a small batch and passes
 * it message by message to handleMessage, whose sustain flag carries over between polls.
 */
#include "devices/midi_input.h"

#include "engine/voice.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

int midiVelocityVolume(int velocity)
{
    // The factor is a hair above 99/127, so 127 lands just over 99 and floor keeps 99. Velocity 64
    // gives 49.89, hence 49, and velocity 1 gives 0.
    return static_cast<int>(std::floor(velocity * 0.7795277309194997));
}

void MidiInput::shutdown()
{
    m_backend.terminate();
    m_inputOpen = false;
    m_names.clear();
    m_ids.clear();
}

const std::vector<std::string>& MidiInput::buildMidiInputList()
{
    m_backend.terminate();
    m_inputOpen = false;
    m_backend.initialize();
    m_names.clear();
    m_ids.clear();
    const int n = m_backend.countDevices();
    for (int d = 0; d < n; ++d) {
        const std::optional<MidiDeviceInfo> info = m_backend.deviceInfo(d);
        if (info && info->input) {
            m_names.push_back(info->name);
            // Outputs are skipped, so entries and device ids differ: if device 0 is an output and
            // 1 and 2 are inputs, m_ids is {1, 2} and entry 2 opens device 2.
            m_ids.push_back(d);
        }
    }
    m_selectedEntry = 0;
    if (m_ids.size() == 1) {
        openMidiInput(1);
        m_selectedEntry = 1;
    }
    return m_names;
}

void MidiInput::openMidiInput(int listEntry)
{
    if (m_inputOpen)
        m_backend.close();
    m_inputOpen = false;
    m_selectedEntry = listEntry;
    if (listEntry <= 0 || listEntry > static_cast<int>(m_ids.size()))
        return;
    m_inputOpen = m_backend.openInput(m_ids[static_cast<size_t>(listEntry - 1)]);
}

int MidiInput::pollMidiInput(LiveNotes& live, FmEngine& engine, LiveNoteHost& host)
{
    if (!m_inputOpen || m_backend.poll() <= 0)
        return 0;
    MidiEvent events[kMidiEventsPerFrame];
    // A negative count from a read error skips the loop and is returned as 0.
    const int count = std::min(m_backend.read(events, kMidiEventsPerFrame), kMidiEventsPerFrame);
    for (int i = 0; i < count; ++i)
        handleMessage(events[i].message, live, engine, host);
    return std::max(count, 0);
}

void MidiInput::handleMessage(int32_t message, LiveNotes& live, FmEngine& engine,
                              LiveNoteHost& host)
{
    // The MIDI channel is not looked at: all 16 play the selected instrument.
    const int status = message & 0xFF;
    const int d1 = (message >> 8) & 0x7F;
    const int d2 = (message >> 16) & 0x7F;
    switch (status >> 4) {
    case 0x9:
        if (d2 > 0) {
            liveNoteOn(live, engine, host, host.selectedInstrument(), d1, midiVelocityVolume(d2),
                       true);
            break;
        }
        // By MIDI convention a note-on with velocity 0 is a note-off.
        [[fallthrough]];
    case 0x8:
        // While the pedal is down, note-offs are dropped, not queued; lifting it releases
        // everything at once.
        if (!m_sustain)
            liveNoteOff(live, engine, host, d1, true);
        break;
    case 0xB:
        if (d1 == 64) {
            m_sustain = d2 > 63;
            if (!m_sustain)
                releaseLiveNotes(live, engine);
        } else if (d1 == 120) {
            EngineLock lock(engine.lock);
            silenceAll(engine);
        } else if (d1 == 123) {
            EngineLock lock(engine.lock);
            for (int c = 0; c < kChannelCount; ++c)
                releaseNote(engine, c);
        }
        break;
    case 0xC:
        host.selectInstrument(d1);
        break;
    case 0xE:
        // Reduces the 14-bit bend to 8 bits: d2 supplies the upper seven and the top bit of d1 the
        // lowest. The centre (d2 64, d1 0) gives 128, the maximum (127, 127) gives 255.
        liveBend(live, engine, d2 * 2 + (d1 > 63 ? 1 : 0));
        break;
    default:
        break;
    }
}

} // namespace quorvel

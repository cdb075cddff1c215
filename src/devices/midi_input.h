// MIDI keyboard input: the settings screen's input list, the one open input, and the per-frame
// poll that turns at most three messages into live notes. Interface thread only.
#pragma once

#include "devices/live_notes.h"
#include "devices/midi_backend.h"

#include <string>
#include <vector>

namespace quorvel {

inline constexpr int kMidiEventsPerFrame = 3;

class MidiInput {
  public:
    explicit MidiInput(MidiBackend& backend) : m_backend(backend) {}

    void start() { m_backend.initialize(); }
    void shutdown();

    // Restarts the library so that devices connected since the start appear, then lists the
    // inputs. The screen shows "No device" before them; with exactly one input it is opened and
    // its entry (1) selected, otherwise entry 0 ("No device").
    const std::vector<std::string>& buildMidiInputList();

    // Entry 0 closes the input; entry k opens the (k-1)-th listed input.
    void openMidiInput(int listEntry);

    // First step of every frame: reads and handles up to three waiting messages. Returns how
    // many it handled.
    int pollMidiInput(LiveNotes& live, FmEngine& engine, LiveNoteHost& host);

    bool inputOpen() const { return m_inputOpen; }
    bool sustain() const { return m_sustain; }
    int selectedEntry() const { return m_selectedEntry; }
    const std::vector<std::string>& inputNames() const { return m_names; }
    const std::vector<int>& midiInputIds() const { return m_ids; }

    // One message, as the poll handles it.
    void handleMessage(int32_t message, LiveNotes& live, FmEngine& engine, LiveNoteHost& host);

  private:
    MidiBackend& m_backend;
    std::vector<std::string> m_names;
    std::vector<int> m_ids;
    int m_selectedEntry = 0;
    bool m_inputOpen = false;
    bool m_sustain = false;
};

// MIDI velocity 1..127 -> note volume 0..99 (127 gives 99).
int midiVelocityVolume(int velocity);

} // namespace quorvel

// PortMidi behind MidiBackend.
#include "devices/library_messages.h"
#include "devices/midi_backend.h"

#include <portmidi.h>

namespace quorvel {

namespace {

// Holds at most one input stream. m_stream is set only while m_running is true, and terminate
// clears both, so the guards in each method let calls made before initialize or after terminate
// return quietly without reaching PortMidi.
class PortMidiBackend final : public MidiBackend {
  public:
    ~PortMidiBackend() override { terminate(); }

    void initialize() override
    {
        if (m_running)
            return;
        silenceSoundLibraryMessages();
        // A failed start leaves m_running false: the device count is then 0, and the next
        // initialize tries again.
        m_running = Pm_Initialize() == pmNoError;
    }
    void terminate() override
    {
        if (!m_running)
            return;
        // Pm_Terminate closes the open stream too.
        Pm_Terminate();
        // The handle died with the library; clearing it keeps a later close, poll or read from
        // using it.
        m_stream = nullptr;
        m_running = false;
    }

    int countDevices() const override { return m_running ? Pm_CountDevices() : 0; }

    std::optional<MidiDeviceInfo> deviceInfo(int id) const override
    {
        if (!m_running || id < 0 || id >= Pm_CountDevices())
            return std::nullopt;
        const PmDeviceInfo* info = Pm_GetDeviceInfo(id);
        if (!info)
            return std::nullopt;
        return MidiDeviceInfo{info->name ? info->name : "", info->input != 0};
    }

    bool openInput(int id) override
    {
        if (!m_running)
            return false;
        // The previous input is closed first, so it stays closed even if the new one cannot be
        // opened.
        close();
        PortMidiStream* stream = nullptr;
        if (Pm_OpenInput(&stream, id, nullptr, 32, nullptr, nullptr) != pmNoError || !stream)
            return false;
        Pm_SetFilter(stream, PM_FILT_ACTIVE | PM_FILT_CLOCK | PM_FILT_SYSEX);
        m_stream = stream;
        return true;
    }

    void close() override
    {
        if (m_stream)
            Pm_Close(m_stream);
        m_stream = nullptr;
    }

    int poll() override
    {
        if (!m_stream)
            return 0;
        const PmError r = Pm_Poll(m_stream);
        return r == pmGotData ? 1 : r == pmNoData ? 0 : -1;
    }

    int read(MidiEvent* events, int max) override
    {
        if (!m_stream || max <= 0)
            return 0;
        PmEvent buffer[8];
        // Bounded by the local buffer: a request for 20 events returns at most 8, and the rest
        // wait for the next read.
        if (max > 8)
            max = 8;
        const int n = Pm_Read(m_stream, buffer, max);
        for (int i = 0; i < n; ++i)
            events[i] = MidiEvent{buffer[i].message, buffer[i].timestamp};
        // An error from Pm_Read is negative, so the copy loop does not run and the code passes
        // through unchanged.
        return n;
    }

  private:
    bool m_running = false;
    PortMidiStream* m_stream = nullptr;
};

} // namespace

std::unique_ptr<MidiBackend> portmidiBackend()
{
    return std::make_unique<PortMidiBackend>();
}

} // namespace quorvel

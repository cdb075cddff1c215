/*
 * Lists the sound devices, opens one 16-bit stereo output stream and fills it from the engine. The
 * order at start-up is start, then buildOutputDeviceList, which also works out the index shift for
 * old settings, then openConfiguredAudioDevice, which applies it. Every open ends in
 * openAudioDevice, which checks the request, replaces the running stream and copies what it opened
 * into the settings. From then on the audio thread renders in renderAudioBlock, sharing the engine
 * with the interface thread through the engine lock and passing peaks on through atomic meters.
 */
#include "devices/audio_output.h"

#include "engine/conversions.h"
#include "engine/render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>

namespace quorvel {

namespace {

// Indexed by PortAudio's host API type id, so the order is fixed: 8 is ALSA and 13 is WASAPI. An
// empty entry makes the device list fall back on the library's own label.
constexpr const char* kHostApiNames[15] = {
    "",   "DirectSound", "MME",   "ASIO", "SoundManager", "CoreAudio",       "", "OSS", "ALSA",
    "AL", "BeOS",        "WDMKS", "JACK", "WASAPI",       "AudioScienceHPI",
};

// The texts a failed open leaves in m_statusText; an empty text means the last open went well, and
// openAudioDevice relies on that.
constexpr const char* kUnsupported = "Unsupported !";
constexpr const char* kUnableToOpen = "Unable to open";

// Windows-1252 0x80..0x9F as Unicode code points (0 where the code page has no character).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Strict check: one bad sequence rejects the whole string, and deviceNameText then reads it as
// Windows-1252.
bool isValidUtf8(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte is at i + extra, so a sequence cut off by the end of the
        // string fails here before it is read.
        if (i + extra >= s.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 =
            // 0xE9.
            cp = (cp << 6) | (t & 0x3F);
        }
        // The smallest code point that needs this length. Overlong forms fall below it: E0 80 AF
        // decodes to 0x2F, under 0x800. Surrogates and values past 0x10FFFF are refused as well.
        const uint32_t lowest = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// Writes at most three bytes, so cp must be below 0x10000; the largest value deviceNameText passes
// is 0xFFFD. For example 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Magnitude of one sample or channel output in meter units, 0..32768.
int32_t meterValue(float x) noexcept
{
    float a = std::fabs(x);
    // Written as a negated comparison so that NaN enters the branch too; NaN > 0 is false, which
    // turns it into 0.
    if (!(a <= 32768.0f))
        a = a > 0 ? 32768.0f : 0.0f; // overload, or not a number
    return roundToInt(a);
}

} // namespace

const char* hostApiName(int type)
{
    return type >= 0 && type < 15 ? kHostApiNames[type] : "";
}

std::string deviceNameText(const std::string& raw)
{
    // Plain ASCII and valid UTF-8 pass unchanged. Otherwise every byte is converted: a lone E9
    // becomes C3 A9, since from 0xA0 up Windows-1252 bytes equal their code points.
    if (isValidUtf8(raw))
        return raw;
    std::string out;
    out.reserve(raw.size() * 2);
    for (const char ch : raw) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            appendUtf8(out, kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : 0xFFFD);
        else
            appendUtf8(out, c);
    }
    return out;
}

int directSoundLatencyMs(int latencyMs)
{
    if (latencyMs <= 0)
        return 32; // log2(0) is -infinity: 2^-inf = 0, raised to the minimum
    // Rounds to the nearest power of two on the logarithmic scale, with 32 as the minimum: 70 has
    // log2 of about 6.13 and gives 64, while 100 has about 6.64 and gives 128.
    const double l = std::round(std::exp2(std::round(std::log2(static_cast<double>(latencyMs)))));
    return l < 32 ? 32 : static_cast<int>(l);
}

void renderAudioBlock(FmEngine& engine, AudioMeters& meters, int16_t* out,
                      unsigned long frames) noexcept
{
    ScopedDenormalFlush flush;
    // Counts samples, not frames: two per stereo frame.
    const size_t count = static_cast<size_t>(frames) * 2;
    // A blocking lock: the interface thread holds it only around short engine calls, and a
    // skipped render would be a gap in the sound.
    EngineLock lock(engine.lock);
    // When nothing could be rendered the buffer is zeroed, since the device plays whatever it
    // holds; the meters are not raised.
    if (!renderConverted(engine, out, count, kFormat16)) {
        std::memset(out, 0, count * sizeof(int16_t));
        return;
    }
    int32_t left = 0, right = 0;
    // Looks at every eighth frame only, which is 16 interleaved samples: 512 frames give 64
    // readings per side. Widening to 32 bits before abs lets -32768 become 32768.
    for (size_t i = 0; i + 1 < count; i += 16) {
        left = std::max(left, std::abs(static_cast<int32_t>(out[i])));
        right = std::max(right, std::abs(static_cast<int32_t>(out[i + 1])));
    }
    meters.masterLeft.raise(left);
    meters.masterRight.raise(right);
    if (count == 0)
        return;
    // A channel's output is its last mixed sample of this render; a muted channel reads 0.
    for (int c = 0; c < kChannelCount; ++c) {
        const Channel& channel = engine.channels[c];
        meters.channels[c].raise(channel.muted ? 0 : meterValue(channel.output));
    }
}

AudioOutput::AudioOutput(FmEngine& engine, AudioBackend& backend, Settings& settings,
                         std::ostream& err)
    : m_engine(engine), m_backend(backend), m_settings(settings), m_err(err)
{
}

AudioOutput::~AudioOutput()
{
    shutdown();
}

bool AudioOutput::start()
{
    const int rc = m_backend.initialize();
    if (rc != 0) {
        m_err << m_backend.errorText(rc) << '\n' << "Can't initialize PortAudio\n";
        m_available = false;
        return false;
    }
    m_available = true;
    return true;
}

void AudioOutput::shutdown()
{
    // The stream is closed before the library is terminated. m_available pairs terminate with a
    // successful initialize, so a second call, such as the destructor's after an explicit
    // shutdown, does not terminate twice.
    if (m_backend.hasStream())
        m_backend.closeStream();
    if (m_available)
        m_backend.terminate();
    m_available = false;
}

void AudioOutput::buildOutputDeviceList(const AudioStartSettings& stored)
{
    m_deviceNames.clear();
    m_outputDeviceIds.clear();
    m_directSoundShift = 0;
    if (!m_available)
        return;
    const int n = m_backend.deviceCount();
    for (int i = 0; i < n; ++i) {
        const std::optional<AudioDeviceInfo> info = m_backend.deviceInfo(i);
        if (!info)
            continue;
        // Settings of version 1.4 counted devices without the DirectSound ones; every
        // DirectSound device at or below the stored index (as the count grows) shifts it by one.
        if (stored.migrateDirectSound && info->hostApiType == kHostDirectSound &&
            i <= stored.listedDevice + m_directSoundShift)
            ++m_directSoundShift;
        if (info->maxOutputChannels > 0) {
            // Hosts newer than the table of labels (PulseAudio, sndio) go by the library's name.
            std::string host = hostApiName(info->hostApiType);
            if (host.empty())
                host = info->hostApiLabel;
            m_deviceNames.push_back(host + " " + deviceNameText(info->name));
            // Kept parallel to m_deviceNames: entry k of the list is device m_outputDeviceIds[k],
            // and the two differ once a device without outputs is skipped.
            m_outputDeviceIds.push_back(i);
        }
    }
}

// Gives -1 for an index without a device; hostApiName turns that into an empty string.
int AudioOutput::hostApiType(int device) const
{
    const std::optional<AudioDeviceInfo> info = m_backend.deviceInfo(device);
    return info ? info->hostApiType : -1;
}

void AudioOutput::reportNoDevice()
{
    m_statusText = kUnableToOpen;
    m_err << "No audio output device\n";
}

void AudioOutput::openConfiguredAudioDevice(const AudioStartSettings& stored)
{
    if (!m_available)
        return;
    int device = stored.device;
    // -1 means "the default device" and is no stored index to migrate.
    if (device != -1 && stored.migrateDirectSound)
        device += m_directSoundShift;
    if (device < 0)
        device = m_backend.defaultOutputDevice();
    if (device < 0) {
        reportNoDevice();
        return;
    }
    const int n = m_backend.deviceCount();
    if (device > n - 1)
        device = n - 1;
    const std::optional<AudioDeviceInfo> info = m_backend.deviceInfo(device);
    if (!info) {
        reportNoDevice();
        return;
    }
    int rate = stored.sampleRate;
    int latency = stored.latencyMs;
    // -1 stands for the device's own value, so rate and latency can be filled in only once the
    // device is settled. The library gives latency in seconds, hence the factor 1000.
    if (rate == -1)
        rate = floorToInt(info->defaultSampleRate);
    if (latency == -1)
        latency = floorToInt(info->defaultHighOutputLatency * 1000);
    if (openAudioDevice(device, rate, latency, false) >= 0)
        return;

    // One second try, on the default device with its own rate and latency. If it succeeds,
    // openAudioDevice clears the status text the first failure left.
    const int fallback = m_backend.defaultOutputDevice();
    if (fallback < 0)
        return;
    if (const std::optional<AudioDeviceInfo> d = m_backend.deviceInfo(fallback))
        openAudioDevice(fallback, floorToInt(d->defaultSampleRate),
                        floorToInt(d->defaultHighOutputLatency * 1000), false);
}

// Returns the rate on success and -1 on failure. A request refused by the checks leaves a running
// stream alone; once they pass, the old stream is closed first, so a later failure leaves none
// open.
int AudioOutput::openAudioDevice(int device, int sampleRate, int latencyMs, bool force)
{
    if (!m_available)
        return -1;
    const int n = m_backend.deviceCount();
    if (device > n - 1)
        device = n - 1;
    // The list shows the device asked for, even when it cannot be opened.
    m_selectedEntry = -1;
    for (size_t k = 0; k < m_outputDeviceIds.size(); ++k)
        if (m_outputDeviceIds[k] == device)
            m_selectedEntry = static_cast<int>(k);

    // No devices at all (n = 0 gives -1), or an index that names none: nothing to read or open.
    const std::optional<AudioDeviceInfo> info =
        device >= 0 ? m_backend.deviceInfo(device) : std::nullopt;
    if (!info) {
        reportNoDevice();
        return -1;
    }

    latencyMs = std::max(latencyMs, 0);
    AudioStreamParameters params;
    params.device = device;
    params.suggestedLatency = latencyMs * 0.001;
    const int type = info->hostApiType;
    if (type == kHostWasapi && m_settings.wasapiExclusive)
        params.wasapiExclusive = true;
    else if (type == kHostDirectSound)
        params.suggestedLatency = directSoundLatencyMs(latencyMs) * 0.001;

    // The rate is tested with the very parameters the stream will use. WASAPI devices are also
    // held to their default rate, whatever the backend answers.
    if (sampleRate <= 0 || m_backend.isFormatSupported(params, sampleRate) != 0 ||
        (type == kHostWasapi && sampleRate != std::lround(info->defaultSampleRate))) {
        m_statusText = kUnsupported;
        return -1;
    }

    // Nothing changed, so the sound is not interrupted. The status text must be empty too: after a
    // refused request, asking for the old values again reopens the stream and clears the message.
    if (!force && m_backend.hasStream() && device == m_openedDevice &&
        sampleRate == m_openedSampleRate && latencyMs == m_openedLatency && m_statusText.empty())
        return sampleRate;

    m_statusText.clear();
    if (m_backend.hasStream()) {
        m_backend.abortStream();
        m_backend.closeStream();
    }

    m_parameters = params;
    const int rc = m_backend.openStream(params, sampleRate, &AudioOutput::callback, this);
    if (rc != 0) {
        m_statusText = kUnableToOpen;
        m_err << m_backend.errorText(rc) << '\n';
        return -1;
    }
    // The stream is open but not started, so no callback runs yet; setSampleRate takes the engine
    // lock besides, and the first callback after the start renders at the new rate.
    if (sampleRate != m_engine.sampleRate && !setSampleRate(m_engine, sampleRate)) {
        m_backend.closeStream();
        m_statusText = kUnableToOpen;
        m_err << "Not enough memory for the reverb at " << sampleRate << " Hz\n";
        return -1;
    }
    const int started = m_backend.startStream();
    if (started != 0) {
        m_backend.closeStream();
        m_statusText = kUnableToOpen;
        m_err << m_backend.errorText(started) << '\n';
        return -1;
    }
    // Recorded only after the start succeeded, so a failed open leaves the last working values for
    // the settings and resumeAfterExport. The latency is kept as asked, not as rounded for
    // DirectSound: a request for 70 ms that opened with 64 still matches a repeated 70.
    m_openedDevice = device;
    m_openedSampleRate = sampleRate;
    m_openedLatency = latencyMs;
    m_settings.openedDevice = device;
    m_settings.openedSampleRate = sampleRate;
    return sampleRate;
}

void AudioOutput::updatePendingReopen(bool leftButtonHeld, int device, int sampleRate,
                                      int latencyMs)
{
    // Waits for the mouse button to be released, so dragging a slider does not reopen the device
    // at every step.
    if (!m_pendingReopen || leftButtonHeld)
        return;
    // Cleared before the open, so a failure is not tried again on every call.
    m_pendingReopen = false;
    openAudioDevice(device, sampleRate, latencyMs, false);
}

void AudioOutput::suspendForExport()
{
    // Remembers whether there was a stream, so that resumeAfterExport does not open one where none
    // was running.
    m_suspendedStream = m_backend.hasStream();
    if (!m_suspendedStream)
        return;
    // Stops rather than aborts, so sound already queued plays to its end.
    m_backend.stopStream();
    m_backend.closeStream();
}

void AudioOutput::resumeAfterExport()
{
    if (!m_suspendedStream)
        return;
    m_suspendedStream = false;
    // Forced, so the comparison with the opened values cannot skip the open; those values still
    // describe the stream closed for the export.
    openAudioDevice(m_openedDevice, m_openedSampleRate, m_openedLatency, true);
}

void AudioOutput::callback(void* self, int16_t* out, unsigned long frames) noexcept
{
    // self is the pointer given to openStream, so this object must outlive the stream; the
    // destructor closes it through shutdown.
    AudioOutput& output = *static_cast<AudioOutput*>(self);
    renderAudioBlock(output.m_engine, output.meters, out, frames);
}

} // namespace quorvel

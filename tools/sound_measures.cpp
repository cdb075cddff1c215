/*
 * Measures a mono sound and sorts it by how its level moves. measureSound finds the peak and the
 * onset, then takes most timing and level figures from one envelope of 5 ms windows and the
 * brightness figures from summed power spectra. The envelope classes and the click test work on
 * those results alone. integratedLufs is a separate path for interleaved stereo, and readWaveMono
 * fills a Sound from a WAVE file.
 */
#include "sound_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numbers>

namespace quorvel::tools {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr size_t kFftSize = 4096;

// In-place radix-2 transform; the size is a power of two.
void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    // Reorders the input by bit-reversed index, which lets the passes below work in place. j is i
    // with its bits mirrored: for 8 points, 1 pairs with 4 and 3 with 6. Testing i < j swaps each
    // pair once; without it the second swap would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -kTwoPi / double(length));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = x[start + k];
                const std::complex<double> b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
                w *= step;
            }
        }
    }
}

// Power per frequency bin, summed over Hann-windowed frames covering [from, to).
std::vector<double> powerSpectrum(const std::vector<float>& s, size_t from, size_t to)
{
    std::vector<double> power(kFftSize / 2, 0.0);
    std::vector<std::complex<double>> frame(kFftSize);
    to = std::min(to, s.size());
    // Frames overlap by half. At 48 kHz half a second is 24000 samples and takes 12 frames,
    // starting 2048 apart. The last ones may read beyond `to`, and beyond the sound they are
    // filled with zeros. The sums are not scaled, so only ratios between bins mean anything.
    for (size_t start = from; start < to; start += kFftSize / 2) {
        for (size_t i = 0; i < kFftSize; ++i) {
            const double w = 0.5 - 0.5 * std::cos(kTwoPi * double(i) / double(kFftSize - 1));
            const size_t at = start + i;
            frame[i] = at < s.size() ? s[at] * w : 0.0;
        }
        fft(frame);
        for (size_t k = 0; k < kFftSize / 2; ++k)
            power[k] += std::norm(frame[k]);
    }
    return power;
}

// The floor of 1e-9 keeps log10 away from zero, so the lowest result is -180 dB.
float toDb(double amplitude)
{
    return float(20 * std::log10(std::max(amplitude, 1e-9)));
}

// RMS of the windows of `window` frames, one per `window` frames.
std::vector<double> envelope(const std::vector<float>& s, size_t window)
{
    // A tail shorter than a window is dropped.
    std::vector<double> e;
    for (size_t start = 0; start + window <= s.size(); start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += double(s[i]) * s[i];
        e.push_back(std::sqrt(sum / double(window)));
    }
    return e;
}

uint32_t readU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

SoundMeasures measureSound(const Sound& sound)
{
    SoundMeasures m;
    const std::vector<float>& s = sound.samples;
    const double rate = sound.rate;
    float peak = 0;
    for (float v : s)
        peak = std::max(peak, std::fabs(v));
    // Too quiet to measure: the defaults are returned. Past this point the peak is above zero and
    // can be divided by.
    if (peak < 1e-6f)
        return m;
    m.silent = false;

    // The onset: the first sample above 1/1000 of the peak.
    size_t onset = 0;
    while (onset < s.size() && std::fabs(s[onset]) < peak * 1e-3f)
        ++onset;

    // Window numbers count from the start of the sound, not from the onset. At 48 kHz a hop is 240
    // samples.
    const size_t hop = size_t(rate * 0.005);
    const std::vector<double> e = envelope(s, hop);
    const size_t loudest = size_t(std::max_element(e.begin(), e.end()) - e.begin());
    const double top = e[loudest];
    size_t reach = onset / hop;
    while (reach < loudest && e[reach] < 0.9 * top)
        ++reach;
    // Runs from the onset to the end of the first window that reaches 90% of the loudest. With hop
    // 240, onset 1000 and reach 10 this is (2640 - 1000) / 48000, about 34 ms.
    m.attackSeconds = float(std::max(0.0, double((reach + 1) * hop) - double(onset)) / rate);

    const auto levelAt = [&](double seconds) {
        const size_t at = (onset + size_t(seconds * rate)) / hop;
        return at < e.size() ? toDb(e[at] / top) : -120.f;
    };
    m.level05Db = levelAt(0.5);
    m.level15Db = levelAt(1.5);

    // The swell: ten 5 ms windows from the onset against the loudest run of ten.
    {
        constexpr size_t kRun = 10;
        const auto runPower = [&](size_t from) {
            double sum = 0;
            // A run cut off by the end of the sound is still divided by ten, so the missing
            // windows count as silence.
            for (size_t k = from; k < from + kRun && k < e.size(); ++k)
                sum += e[k] * e[k];
            return sum / kRun;
        };
        double loudestRun = 0;
        for (size_t k = 0; k + kRun <= e.size(); ++k)
            loudestRun = std::max(loudestRun, runPower(k));
        m.onsetDb = loudestRun > 0 ? toDb(std::sqrt(runPower(onset / hop) / loudestRun)) : 0.f;
    }

    // Release: from key up until 40 dB below the level there, or 90 dB below the loudest window.
    const size_t up = size_t(sound.releaseFrame) / hop;
    // Window up - 1 is the last one wholly before key up. If it is already 60 dB below the
    // loudest, or key up lies outside the envelope, the release keeps its default. With up 200,
    // end 260 and hop 240 at 48 kHz the result is 0.3 s.
    if (up > 0 && up < e.size() && e[up - 1] > top * 1e-3) {
        const double from = e[up - 1];
        size_t end = up;
        while (end < e.size() && e[end] > from * 0.01 && e[end] > top * 3e-5)
            ++end;
        m.releaseSeconds = float(double(end - up) * double(hop) / rate);
    }

    // Loudness as heard: high-passed at 80 Hz, the loudest 100 ms window.
    {
        const double a = std::exp(-kTwoPi * 80 / rate);
        double previousIn = 0, previousOut = 0;
        std::vector<float> high(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            const double out = a * (previousOut + s[i] - previousIn);
            previousIn = s[i];
            previousOut = out;
            high[i] = float(out);
        }
        // Windows start every 25 ms, so a short burst is not missed by falling across two of them.
        // A sound shorter than one window leaves best at 0 and reads -180 dB.
        const size_t window = size_t(rate * 0.1), step = window / 4;
        double best = 0;
        for (size_t start = 0; start + window <= high.size(); start += step) {
            double sum = 0;
            for (size_t i = start; i < start + window; ++i)
                sum += double(high[i]) * high[i];
            best = std::max(best, sum / double(window));
        }
        m.loudnessDb = toDb(std::sqrt(best));
    }

    // DC against RMS over the part that sounds (down to 60 dB below the loudest window).
    {
        // Leaving out the quiet tail keeps a long silence from thinning out both averages.
        size_t last = e.size();
        while (last > 0 && e[last - 1] < top * 1e-3)
            --last;
        const size_t end = std::min(s.size(), last * hop);
        double sum = 0, squares = 0;
        for (size_t i = onset; i < end; ++i) {
            sum += s[i];
            squares += double(s[i]) * s[i];
        }
        const double count = double(std::max<size_t>(1, end - onset));
        const double rms = std::sqrt(squares / count);
        // 0 for a wave balanced around zero, 1 for a constant offset.
        m.dcRatio = rms > 0 ? float(std::fabs(sum / count) / rms) : 0.f;
    }

    // Brightness over the first half second of sound, top-band energy over the first second.
    {
        const std::vector<double> half = powerSpectrum(s, onset, onset + size_t(rate * 0.5));
        double weighted = 0, total = 0;
        // Bin 0 is left out because it holds the DC part. At 48 kHz a bin is 48000 / 4096, about
        // 11.7 Hz, wide, so the centroid of energy all in bin 100 is about 1172 Hz, and the 16 kHz
        // band below starts at bin 1366.
        for (size_t k = 1; k < half.size(); ++k) {
            weighted += double(k) * half[k];
            total += half[k];
        }
        m.centroidHz = total > 0 ? float(weighted / total * rate / kFftSize) : 0.f;
        const std::vector<double> first = powerSpectrum(s, onset, onset + size_t(rate));
        double high = 0, all = 0;
        for (size_t k = 1; k < first.size(); ++k) {
            all += first[k];
            if (double(k) * rate / kFftSize >= 16000)
                high += first[k];
        }
        m.highEnergy = all > 0 ? float(high / all) : 0.f;
    }

    // The onset step: the largest sample-to-sample jump of the first 2 ms against the peak.
    for (size_t i = std::max<size_t>(onset, 1); i < std::min(s.size(), onset + size_t(rate / 500));
         ++i)
        m.onsetStep = std::max(m.onsetStep, std::fabs(s[i] - s[i - 1]) / peak);

    {
        // Compares the peak of the first 2 ms with that of the next 20 ms, 96 and 960 samples at
        // 48 kHz. A ratio above 1 means the sound starts louder than it goes on; 1000 stands for
        // nothing following at all.
        const size_t early = onset + size_t(rate / 500), late = early + size_t(rate / 50);
        float first = 0, after = 0;
        for (size_t i = onset; i < std::min(s.size(), late); ++i)
            (i < early ? first : after) = std::max(i < early ? first : after, std::fabs(s[i]));
        m.earlyPeakRatio = after > 0 ? first / after : 1e3f;
        size_t half = onset;
        while (half < s.size() && std::fabs(s[half]) < 0.5f * peak)
            ++half;
        m.halfPeakSeconds = float(double(half - onset) / rate);
    }
    return m;
}

namespace {

constexpr float kSwellDb = -9; // the first 50 ms this far under the loudest 50 ms
constexpr float kHeldDb = -15; // still above this 1.5 s into the note
constexpr float kClassSlackDb = 3;

} // namespace

// The swell test comes first, so a sound that rises late is a Swell however long it holds. Exactly
// -15 dB at 1.5 s counts as Decay.
EnvelopeClass envelopeClass(const SoundMeasures& m)
{
    if (m.onsetDb < kSwellDb)
        return EnvelopeClass::Swell;
    return m.level15Db > kHeldDb ? EnvelopeClass::Held : EnvelopeClass::Decay;
}

// Each limit is moved 3 dB in favour of the wanted class, so neighbouring classes overlap. An
// onset of -10 dB with -16 dB at 1.5 s fits all three: -10 is below -6 and not below -12, and -16
// lies between -18 and -12.
bool fitsEnvelopeClass(const SoundMeasures& m, EnvelopeClass wanted)
{
    switch (wanted) {
    case EnvelopeClass::Swell:
        return m.onsetDb < kSwellDb + kClassSlackDb;
    case EnvelopeClass::Held:
        return m.onsetDb >= kSwellDb - kClassSlackDb && m.level15Db > kHeldDb - kClassSlackDb;
    case EnvelopeClass::Decay:
        return m.onsetDb >= kSwellDb - kClassSlackDb && m.level15Db <= kHeldDb + kClassSlackDb;
    }
    return false;
}

char envelopeClassLetter(EnvelopeClass c)
{
    return c == EnvelopeClass::Swell ? 's' : c == EnvelopeClass::Held ? 'h' : 'd';
}

// Undoes envelopeClassLetter; a letter other than 's' or 'h' gives Decay.
EnvelopeClass envelopeClassOfLetter(char letter)
{
    return letter == 's'   ? EnvelopeClass::Swell
           : letter == 'h' ? EnvelopeClass::Held
                           : EnvelopeClass::Decay;
}

// Half the peak within 0.5 ms is 24 samples at 48 kHz.
bool startsWithClick(const SoundMeasures& m)
{
    return !m.silent && (m.earlyPeakRatio > 1 || m.halfPeakSeconds < 0.0005f);
}

// Expects stereo at 48 kHz, since the filter constants and the 100 ms step of 4800 frames are
// fixed; `fullScale` is the sample value that counts as 1.0. Loud passages decide the result
// because quiet blocks are gated out.
float integratedLufs(const std::vector<float>& interleaved, float fullScale)
{
    // The two K-weighting stages at 48 kHz: a high shelf of +4 dB above about 1.5 kHz (the head's
    // effect) and a high-pass at about 38 Hz.
    struct Biquad {
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x)
        {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            // The older values must move before the newer ones overwrite them.
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    const Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                       0.73248077421585};
    const Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    // Each channel has its own pair of filters, because a filter remembers its past samples.
    Biquad stages[2][2] = {{shelf, highPass}, {shelf, highPass}};
    const size_t frames = interleaved.size() / 2, step = 4800, block = 4 * step;
    // The extra entry takes the frames after the last full step. Both channels add into the same
    // sum.
    std::vector<double> power(frames / step + 1, 0.0); // weighted square sums per 100 ms
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) {
            const double y = stages[c][1].run(
                stages[c][0].run(interleaved[2 * f + size_t(c)] / double(fullScale)));
            power[f / step] += y * y;
        }
    std::vector<double> blocks;
    // Blocks of 400 ms start every 100 ms, so one second gives 7 of them. Less than 400 ms gives
    // none, and the result is then -120.
    for (size_t start = 0; (start + 4) * step <= frames; ++start)
        blocks.push_back((power[start] + power[start + 1] + power[start + 2] + power[start + 3]) /
                         double(block));
    const auto lufs = [](double meanSquare) { return -0.691 + 10 * std::log10(meanSquare); };
    // Averages power, not decibels. The z > 0 test keeps silent blocks out of the logarithm.
    const auto gatedMean = [&](double threshold) {
        double sum = 0;
        int count = 0;
        for (double z : blocks)
            if (z > 0 && lufs(z) > threshold) {
                sum += z;
                ++count;
            }
        return count ? sum / count : 0.0;
    };
    const double ungated = gatedMean(-70);
    if (ungated <= 0)
        return -120.f;
    // The second gate depends on the first: a mean of -20 over the blocks above -70 drops those at
    // or below -30.
    const double gated = gatedMean(lufs(ungated) - 10);
    return gated > 0 ? float(lufs(gated)) : -120.f;
}

// Walks the chunks until it meets the samples, so "fmt " must come before "data"; a data chunk met
// earlier is passed over. A chunk that claims more bytes than the file holds ends the reading with
// false. The channels are averaged into one.
bool readWaveMono(const std::string& path, Sound& sound)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) ||
        std::memcmp(bytes.data() + 8, "WAVE", 4))
        return false;
    int channels = 0, bits = 0, format = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = readU32(&bytes[at + 4]);
        const size_t body = at + 8;
        if (body + size > bytes.size())
            return false;
        if (!std::memcmp(&bytes[at], "fmt ", 4) && size >= 16) {
            format = bytes[body] | bytes[body + 1] << 8;
            channels = bytes[body + 2] | bytes[body + 3] << 8;
            sound.rate = int(readU32(&bytes[body + 4]));
            bits = bytes[body + 14] | bytes[body + 15] << 8;
        } else if (!std::memcmp(&bytes[at], "data", 4) && channels > 0 && bits % 8 == 0) {
            const size_t width = size_t(bits / 8), frameBytes = width * size_t(channels);
            const size_t frames = size / frameBytes;
            sound.samples.assign(frames, 0.f);
            for (size_t f = 0; f < frames; ++f) {
                double sum = 0;
                for (int c = 0; c < channels; ++c) {
                    const unsigned char* p = &bytes[body + f * frameBytes + size_t(c) * width];
                    double v = 0;
                    if (format == 3 && width == 4) {
                        float x;
                        std::memcpy(&x, p, 4);
                        v = x;
                    } else if (width == 2) {
                        v = int16_t(p[0] | p[1] << 8) / 32768.0;
                    } else if (width == 3) {
                        // The three bytes go to the top of the word so that their sign bit lands
                        // in bit 31: bytes 00 00 80 give -1.0.
                        v = double(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 |
                                           uint32_t(p[2]) << 24)) /
                            2147483648.0;
                    } else if (width == 4) {
                        v = double(int32_t(readU32(p))) / 2147483648.0;
                    }
                    sum += v;
                }
                sound.samples[f] = float(sum / channels);
            }
            return true;
        }
        // Chunks are padded to an even length, so after a body of 5 bytes the next one starts 6
        // further on.
        at = body + size + (size & 1);
    }
    return false;
}

} // namespace quorvel::tools

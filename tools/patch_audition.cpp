/*
 * Plays notes of one instrument through a fresh engine and measures the recording. renderPatch
 * produces a stereo Take with its release frame and expected frequency; the other functions read
 * such a take and keep no state between calls. Apart from the peak, the measures first mix the
 * wanted frames to mono. Levels are in dB against 32768, while pitch and the strength of the
 * fundamental come from a windowed search for the strongest frequency near a given one.
 */
#include "patch_audition.h"

#include "engine/fm_engine.h"
#include "engine/render.h"
#include "engine/voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvel::tools {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Limits are clamped to the take, so a span outside it gives an empty result, which callers have
// to handle. Averaging keeps the level of a centred sound and cancels what is opposite on the two
// sides.
std::vector<float> mono(const Take& take, int from, int to)
{
    from = std::clamp(from, 0, int(take.left.size()));
    to = std::clamp(to, from, int(take.left.size()));
    std::vector<float> m(size_t(to - from));
    for (int i = from; i < to; ++i)
        m[size_t(i - from)] = 0.5f * (take.left[size_t(i)] + take.right[size_t(i)]);
    return m;
}

double magnitudeAt(const std::vector<float>& x, const std::vector<double>& window, double hz)
{
    // One DFT bin at an arbitrary frequency, by a rotating phasor (double precision).
    const double w = kTwoPi * hz / kAuditionRate;
    // Each sample turns the phasor (pr, pi) by one fixed angle, which saves a sine and cosine per
    // sample. Here pi is the imaginary part, not the constant. The sum isn't divided by the
    // length, so magnitudes compare fairly just within the same samples and window.
    const double c = std::cos(w), s = std::sin(w);
    double re = 0, im = 0, pr = 1, pi = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        re += x[n] * window[n] * pr;
        im -= x[n] * window[n] * pi;
        // The new real part waits in nr because the next line still needs the old one.
        const double nr = pr * c - pi * s;
        pi = pr * s + pi * c;
        pr = nr;
    }
    return std::sqrt(re * re + im * im);
}

// Fades both ends to zero so that strong neighbouring partials leak less into the measured
// frequency. It needs at least two points; the callers ask for 64.
std::vector<double> hann(size_t n)
{
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i)
        w[i] = 0.5 - 0.5 * std::cos(kTwoPi * double(i) / double(n - 1));
    return w;
}

// Best frequency and its magnitude within +-span cents of hz, coarse then fine.
std::pair<double, double> searchPeak(const std::vector<float>& x, const std::vector<double>& w,
                                     double hz, double span = 50)
{
    // Starting at -1 makes the first candidate count even in silence, where the result is the
    // lower edge with magnitude 0. The coarse pass goes in 2-cent steps, the fine one in quarter
    // cents.
    double best = hz, bestMag = -1;
    for (double c = -span; c <= span; c += 2) {
        const double f = hz * std::pow(2.0, c / 1200);
        const double m = magnitudeAt(x, w, f);
        if (m > bestMag)
            bestMag = m, best = f;
    }
    // Kept apart from best, which moves during the fine pass and would shift the grid being
    // searched.
    const double centre = best;
    for (double c = -2; c <= 2; c += 0.25) {
        const double f = centre * std::pow(2.0, c / 1200);
        const double m = magnitudeAt(x, w, f);
        if (m > bestMag)
            bestMag = m, best = f;
    }
    return {best, bestMag};
}

} // namespace

// Returns an empty take if the engine can't be set up. A new engine for each call means no earlier
// note rings into the recording.
Take renderPatch(const Instrument& instrument, const std::vector<int>& notes, int volume,
                 float holdSeconds, float tailSeconds)
{
    Take take;
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setSampleRate(*engine, kAuditionRate) || !setInstrumentCount(*engine, 1))
        return take;
    engine->instruments[0] = instrument;
    const int hold = int(holdSeconds * kAuditionRate);
    const int tail = int(tailSeconds * kAuditionRate);
    std::vector<float> buffer(size_t(hold + tail) * 2);
    {
        EngineLock guard(engine->lock);
        // Every note gets its own channel, and notes beyond kChannelCount are dropped. The release
        // loop has the same bound so that it matches the notes started.
        for (size_t k = 0; k < notes.size() && k < size_t(kChannelCount); ++k)
            playNote(*engine, 0, uint8_t(notes[k]), int(k), uint8_t(volume));
        render(*engine, buffer.data(), size_t(hold) * 2);
        for (size_t k = 0; k < notes.size() && k < size_t(kChannelCount); ++k)
            releaseNote(*engine, int(k));
        render(*engine, buffer.data() + size_t(hold) * 2, size_t(tail) * 2);
    }
    take.left.resize(size_t(hold + tail));
    take.right.resize(size_t(hold + tail));
    for (size_t i = 0; i < take.left.size(); ++i) {
        take.left[i] = buffer[2 * i];
        take.right[i] = buffer[2 * i + 1];
    }
    take.releaseFrame = hold;
    // An increment of 2^21 stands for one cycle per sample, so a hundredth of that gives a
    // hundredth of the sample rate in Hz. For a chord this is the frequency of the first note.
    if (!notes.empty())
        take.expectedHz = engine->noteIncrement[notes[0]] * float(kAuditionRate) / float(1 << 21);
    return take;
}

float peakOf(const Take& take)
{
    float peak = 0;
    for (size_t i = 0; i < take.left.size(); ++i)
        peak = std::max({peak, std::fabs(take.left[i]), std::fabs(take.right[i])});
    return peak;
}

float rmsDb(const Take& take, int from, int to)
{
    const std::vector<float> m = mono(take, from, to);
    double sum = 0;
    for (float v : m)
        sum += double(v) * v;
    // An empty or silent span ends at the 1e-9 floor, about -270 dB, instead of an infinite value.
    const double rms = m.empty() ? 0 : std::sqrt(sum / double(m.size()));
    return float(20 * std::log10(std::max(rms, 1e-9) / 32768));
}

// The level of the loudest window, so a long decay doesn't pull the figure down.
float loudnessDb(const Take& take, float windowSeconds)
{
    std::vector<float> m = mono(take, 0, int(take.left.size()));
    // One-pole high-pass at 80 Hz.
    const double a = std::exp(-kTwoPi * 80 / kAuditionRate);
    double previousIn = 0, previousOut = 0;
    for (float& v : m) {
        // A constant input adds nothing after the first sample and the output decays towards zero,
        // so DC offset hardly counts as loudness.
        const double out = a * (previousOut + v - previousIn);
        previousIn = v;
        previousOut = out;
        v = float(out);
    }
    const size_t window = std::max<size_t>(64, size_t(windowSeconds * kAuditionRate));
    // Windows overlap by three quarters so that a short peak isn't split between two. A take
    // shorter than one window yields the floor value.
    const size_t hop = std::max<size_t>(1, window / 4);
    double best = 0;
    for (size_t start = 0; start + window <= m.size(); start += hop) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += double(m[i]) * m[i];
        best = std::max(best, sum / double(window));
    }
    return float(20 * std::log10(std::max(std::sqrt(best), 1e-9) / 32768));
}

// Returns 0 for fewer than 64 samples or next to no signal; callers must test for it before
// passing the result to cents.
float peakFrequencyNear(const Take& take, float hz, int from, int to)
{
    const std::vector<float> x = mono(take, from, to);
    if (x.size() < 64)
        return 0;
    const auto [f, magnitude] = searchPeak(x, hann(x.size()), hz);
    return magnitude > 1e-3 ? float(f) : 0.f;
}

// 0 dB means the fundamental is the strongest of the first ten harmonics below 8 kHz; a negative
// value says how far it lies under the strongest. At 1000 Hz harmonics 2 to 7 are compared.
float peakLevelRelative(const Take& take, float hz, int from, int to)
{
    const std::vector<float> x = mono(take, from, to);
    if (x.size() < 64)
        return -200;
    const std::vector<double> w = hann(x.size());
    const double fundamental = searchPeak(x, w, hz, 10).second;
    double strongest = fundamental;
    for (int k = 2; k <= 10 && k * hz < 8000; ++k)
        strongest = std::max(strongest, searchPeak(x, w, k * double(hz), 10).second);
    return float(20 * std::log10(std::max(fundamental, 1e-12) / std::max(strongest, 1e-12)));
}

// Starts one frame early so that the step into the first frame counts too; at frame 0 the clamp in
// mono drops that extra one.
float maxStep(const Take& take, int from, int to)
{
    const std::vector<float> m = mono(take, from - 1, to);
    float step = 0;
    for (size_t i = 1; i < m.size(); ++i)
        step = std::max(step, std::fabs(m[i] - m[i - 1]));
    return step;
}

// Positive when hz is the higher one: 441 against 440 gives about 3.9. Both must be above zero.
float cents(float hz, float reference)
{
    return float(1200 * std::log2(double(hz) / double(reference)));
}

} // namespace quorvel::tools

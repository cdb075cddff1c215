/*
 * Turns an instrument into the numbers it is judged by, and judges them. measureDx7Instrument
 * renders four notes to mono; Energy answers the questions of level and release from running sums,
 * and centroidRatio finds the brightness through fft. Levels and brightness are ratios, so the
 * scale of the engine's samples cancels out. judgeDx7 then compares two such records, and the text
 * functions write and read them as lines whose numbers are told apart by position only.
 */
#include "dx7_figures.h"

#include "patch_audition.h"

#include "exchange/midi_velocity.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>

namespace quorvel::tools {

namespace {

constexpr double kRate = kAuditionRate;
constexpr float kHoldSeconds = 2.0f;
constexpr float kTailSeconds = 1.5f;
constexpr double kFloorDb = -120;

std::vector<double> monoOf(const Take& take)
{
    std::vector<double> m(take.left.size());
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = 0.5 * (double(take.left[i]) + double(take.right[i]));
    return m;
}

// Sums of squares, for the RMS of any window at once.
class Energy {
  public:
    // m_sum[i] is the sum of the squares of the samples before i, hence one entry more than there
    // are samples. The energy of samples a to b - 1 is then m_sum[b] - m_sum[a], at the same cost
    // for any window length.
    explicit Energy(const std::vector<double>& x) : m_sum(x.size() + 1, 0.0)
    {
        for (size_t i = 0; i < x.size(); ++i)
            m_sum[i + 1] = m_sum[i] + x[i] * x[i];
    }

    double rms(double from, double to) const
    {
        // A window that runs past either end is cut to the samples there are and averaged over
        // those; an empty one gives 0.
        const long n = long(m_sum.size()) - 1;
        const long a = std::clamp(std::lround(from * kRate), 0L, n);
        const long b = std::clamp(std::lround(to * kRate), a, n);
        return b > a ? std::sqrt(std::max(m_sum[size_t(b)] - m_sum[size_t(a)], 0.0) / double(b - a))
                     : 0;
    }

    double centred(double t) const { return rms(t - 0.005, t + 0.005); }

    double seconds() const { return double(m_sum.size() - 1) / kRate; }

  private:
    std::vector<double> m_sum;
};

double dbOf(double value, double reference)
{
    // Zero has no logarithm, so silence gets the floor, as does anything fainter than it. Half the
    // reference gives about -6.0.
    if (value <= 0 || reference <= 0)
        return kFloorDb;
    return std::max(20 * std::log10(value / reference), kFloorDb);
}

// In-place radix-2 transform: the size must be a power of two.
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // j follows i with its bits reversed: for n = 8, i = 1 has j = 4. A pair is swapped only at
    // its smaller index, or the second visit would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Each pass joins neighbouring transforms of len / 2 points into one of len, which relies on
    // the reordering above.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * std::numbers::pi / double(len);
        const std::complex<double> w(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
}

// Power-weighted spectral centroid of 0.1-0.6 s (Hann window, 32768-point FFT) over f0.
double centroidRatio(const std::vector<double>& x, int note)
{
    // At 48 kHz these are samples 4800 to 28800; the 24000 samples are windowed and zeros fill the
    // rest of the 32768. A render that ends before 0.1 s leaves n at 0, and the result is 0.
    const size_t from = size_t(0.1 * kRate), to = std::min(x.size(), size_t(0.6 * kRate));
    constexpr size_t kSize = 32768;
    std::vector<std::complex<double>> a(kSize);
    const size_t n = to > from ? to - from : 0;
    for (size_t i = 0; i < n && i < kSize; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n - 1));
        a[i] = x[from + i] * w;
    }
    fft(a);
    double weighted = 0, total = 0;
    // The input is real, so the upper half of the spectrum mirrors the lower and is left out. Bins
    // are 48000 / 32768, about 1.46 Hz, apart.
    for (size_t k = 0; k <= kSize / 2; ++k) {
        const double power = std::norm(a[k]);
        weighted += power * double(k) * kRate / kSize;
        total += power;
    }
    // Note 69 is 440 Hz, which makes note 60 about 261.6 Hz; a centroid of 523.3 Hz there gives 2.
    const double f0 = 440 * std::exp2((note - 69) / 12.0);
    return total > 0 ? weighted / total / f0 : 0;
}

std::vector<double> render(const Instrument& instrument, int note, int velocity)
{
    return monoOf(
        renderPatch(instrument, {note}, midiNoteVolume(velocity, 99), kHoldSeconds, kTailSeconds));
}

} // namespace

Dx7Figures measureDx7Instrument(const Instrument& instrument)
{
    Dx7Figures f;
    f.name.assign(instrument.name, strnlen(instrument.name, sizeof instrument.name));
    const std::vector<double> main = render(instrument, 60, 100);
    const Energy energy(main);
    // The loudest 10 ms window, tried at every 1 ms, is the 0 dB of the levels below. A silent
    // render leaves it at 0, and dbOf then gives the floor for each level.
    double loudest = 0;
    for (double t = 0.005; t + 0.005 <= energy.seconds(); t += 0.001)
        loudest = std::max(loudest, energy.centred(t));
    for (size_t i = 0; i < kDx7LevelTimes.size(); ++i)
        f.levelDb[i] = dbOf(energy.centred(kDx7LevelTimes[i]), loudest);
    const double noteOff = energy.rms(1.990, 2.000);
    f.noteOffDb = dbOf(noteOff, loudest);
    f.releaseSeconds = -1;
    if (f.noteOffDb >= -60) {
        // The last window centre after key-up still above the threshold; the release ends 1 ms
        // after it, unless the level is still up at the end of the render.
        const double threshold = noteOff * std::pow(10.0, -40.0 / 20);
        double lastAbove = kHoldSeconds;
        bool above = false;
        double t = kHoldSeconds;
        for (; t + 0.005 <= energy.seconds(); t += 0.001)
            if (energy.centred(t) > threshold)
                lastAbove = t, above = true;
        // With the last window above the threshold centred at 2.250 s the release is 0.251 s. When
        // the final window is still above, lastAbove is only 1 ms behind t, the second test fails
        // and the figure stays -1.
        if (!above)
            f.releaseSeconds = 0;
        else if (lastAbove + 0.002 < t)
            f.releaseSeconds = lastAbove + 0.001 - kHoldSeconds;
    }
    f.centroid = centroidRatio(main, 60);
    f.centroid36 = centroidRatio(render(instrument, 36, 100), 36);
    f.centroid84 = centroidRatio(render(instrument, 84, 100), 84);
    const std::vector<double> soft = render(instrument, 60, 40);
    f.velocityDropDb = dbOf(energy.rms(0, 0.5), Energy(soft).rms(0, 0.5));
    return f;
}

Dx7Verdict judgeDx7(const Dx7Figures& ours, const Dx7Figures& reference)
{
    Dx7Verdict v;
    // Gives the same answer with a and b exchanged, and false when either is zero or less, so a
    // silent render, whose centroid is 0, fails on brightness.
    auto withinRatio = [](double a, double b, double ratio) {
        return a > 0 && b > 0 && a <= b * ratio && b <= a * ratio;
    };
    v.brightness = withinRatio(ours.centroid, reference.centroid, 1.5);
    v.levels = true;
    for (size_t i = 0; i < kDx7LevelTimes.size(); ++i)
        v.levels = v.levels && std::fabs(ours.levelDb[i] - reference.levelDb[i]) <= 6;
    // n/a matches only n/a. Otherwise both times are raised to at least 1 ms, because withinRatio
    // refuses a 0: a release of 0 against 0.001 passes.
    if (reference.releaseSeconds < 0 || ours.releaseSeconds < 0)
        v.release = reference.releaseSeconds < 0 && ours.releaseSeconds < 0;
    else
        v.release = withinRatio(std::max(ours.releaseSeconds, 0.001),
                                std::max(reference.releaseSeconds, 0.001), 1.5);
    v.velocity = std::fabs(ours.velocityDropDb - reference.velocityDropDb) <= 4;
    return v;
}

// Appends to out without clearing it. A line short of numbers ends the reading with false, and the
// voices before it stay in out; a file without any voice line also gives false.
bool readDx7Figures(const std::string& path, std::vector<Dx7Figures>& out)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // With the bars turned into line breaks, getline takes the name with its spaces up to the
        // first break, and >> skips the other breaks as white space.
        std::replace(line.begin(), line.end(), '|', '\n');
        std::istringstream fields(line);
        Dx7Figures f;
        std::string levels, rest;
        if (!std::getline(fields, f.name))
            return false;
        std::getline(fields, rest, '\0');
        std::istringstream values(rest);
        for (double& l : f.levelDb)
            values >> l;
        values >> f.noteOffDb >> f.releaseSeconds >> f.centroid >> f.centroid36 >> f.centroid84 >>
            f.velocityDropDb;
        if (!values)
            return false;
        out.push_back(f);
    }
    return !out.empty();
}

// An n/a release goes out as -1.000 and reads back as below zero. The order of the numbers must
// stay the one readDx7Figures reads.
std::string formatDx7Figures(const Dx7Figures& f)
{
    std::ostringstream s;
    s.setf(std::ios::fixed);
    s.precision(3);
    s << f.name << '|';
    for (size_t i = 0; i < f.levelDb.size(); ++i)
        s << (i ? " " : "") << f.levelDb[i];
    s << '|' << f.noteOffDb << '|' << f.releaseSeconds << '|' << f.centroid << ' ' << f.centroid36
      << ' ' << f.centroid84 << '|' << f.velocityDropDb;
    return s.str();
}

} // namespace quorvel::tools

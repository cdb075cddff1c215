// The DX7 voice onto the instrument record, in one place.
//
// Routing. The engine feeds back into its operator 1 only (from any operator), computes operators
// 1..6 in order, and lets each read two modulators (a third and fourth through the bus, a sample
// late). So the DX7 operator that receives the feedback becomes operator 1, and the others follow
// in falling DX7 number; as a DX7 operator is only ever modulated by higher-numbered ones, every
// modulator is then computed before what it modulates, in the same sample as on the DX7. An
// operator is mixed (a carrier) when it modulates no other. The feedback source is the operator
// the DX7 loop starts from: the operator itself, or for algorithms 4 and 6 operator 4 or 5, which
// the engine holds as the DX7 draws it. Algorithms 12 and 13 give operator 3, and 16 to 18
// operator 1, three modulators: the first is read directly and the other two through the bus,
// one sample late.
//
// Levels. The DX7 works in a logarithmic level domain: output level, envelope level and the
// scalings add as attenuations of 0.75 dB a step (levels below 20 follow the DX7's steeper
// table). The engine's operator level is linear (its volume byte goes through linearVolume), so
// each operator's peak — output level, the loudest envelope level, the keyboard level scaling at
// middle C — becomes the volume whose linear gain is closest, with a DX7 operator at full output
// as Dx7Calibration::fullScaleLevel. The same scale serves carriers and modulators, as on the DX7,
// so modulation depths follow from the levels.
//
// Envelopes. The engine's envelope rises to its peak (attack), may stay there (hold), falls
// exponentially toward the sustain level (decay) and, after the key is let go, falls by a constant
// factor per block (release). The DX7's four rates and levels run linearly in dB at a speed that
// doubles every four effective-rate steps. The attack takes the DX7's time to reach its first
// level; the sustain is L3; hold and decay are the pair whose curve lies closest in dB to the
// DX7's course through L2 to L3 over the first two seconds; the release falls at R4's speed. The
// rates are worked out at middle C with the rate scaling, which the engine's keyboard attack and
// decay scalings continue from there (its release has no keyboard scaling: middle C's is kept).
//
// Frequencies, detune, velocity, the LFO and the pitch envelope are mapped where they are set
// below, each with its reason.
#include "exchange/dx7_voice.h"

#include "engine/tables.h"
#include "exchange/midi_velocity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace quorvel {

namespace {

// The note every converted rate and level is exact at: the DX7's C3, MIDI note 60.
constexpr int kCentreNote = 60;
constexpr double kBlocksPerSecond = 48000.0 / 8; // the engine's control rate at 48 kHz
constexpr double kDbPerLevelStep = 0.75;

// ---- The 32 algorithms --------------------------------------------------------------------------

struct Edge {
    uint8_t from, to; // DX7 operator numbers 1..6: `from` modulates `to`
};

struct Algorithm {
    std::array<Edge, 5> edges; // {0, 0} ends the list
    uint8_t feedbackFrom, feedbackTo;
};

// From the published algorithm charts.
constexpr Algorithm kAlgorithms[32] = {
    {{{{2, 1}, {6, 5}, {5, 4}, {4, 3}}}, 6, 6},         // 1
    {{{{2, 1}, {6, 5}, {5, 4}, {4, 3}}}, 2, 2},         // 2
    {{{{3, 2}, {2, 1}, {6, 5}, {5, 4}}}, 6, 6},         // 3
    {{{{3, 2}, {2, 1}, {6, 5}, {5, 4}}}, 4, 6},         // 4: loop 6 > 5 > 4 > 6
    {{{{2, 1}, {4, 3}, {6, 5}}}, 6, 6},                 // 5
    {{{{2, 1}, {4, 3}, {6, 5}}}, 5, 6},                 // 6: loop 6 > 5 > 6
    {{{{2, 1}, {4, 3}, {5, 3}, {6, 5}}}, 6, 6},         // 7
    {{{{2, 1}, {4, 3}, {5, 3}, {6, 5}}}, 4, 4},         // 8
    {{{{2, 1}, {4, 3}, {5, 3}, {6, 5}}}, 2, 2},         // 9
    {{{{3, 2}, {2, 1}, {5, 4}, {6, 4}}}, 3, 3},         // 10
    {{{{3, 2}, {2, 1}, {5, 4}, {6, 4}}}, 6, 6},         // 11
    {{{{2, 1}, {4, 3}, {5, 3}, {6, 3}}}, 2, 2},         // 12
    {{{{2, 1}, {4, 3}, {5, 3}, {6, 3}}}, 6, 6},         // 13
    {{{{2, 1}, {4, 3}, {5, 4}, {6, 4}}}, 6, 6},         // 14
    {{{{2, 1}, {4, 3}, {5, 4}, {6, 4}}}, 2, 2},         // 15
    {{{{2, 1}, {3, 1}, {4, 3}, {5, 1}, {6, 5}}}, 6, 6}, // 16
    {{{{2, 1}, {3, 1}, {4, 3}, {5, 1}, {6, 5}}}, 2, 2}, // 17
    {{{{2, 1}, {3, 1}, {4, 1}, {5, 4}, {6, 5}}}, 3, 3}, // 18
    {{{{3, 2}, {2, 1}, {6, 4}, {6, 5}}}, 6, 6},         // 19
    {{{{3, 1}, {3, 2}, {5, 4}, {6, 4}}}, 3, 3},         // 20
    {{{{3, 1}, {3, 2}, {6, 4}, {6, 5}}}, 3, 3},         // 21
    {{{{2, 1}, {6, 3}, {6, 4}, {6, 5}}}, 6, 6},         // 22
    {{{{3, 2}, {6, 4}, {6, 5}}}, 6, 6},                 // 23
    {{{{6, 3}, {6, 4}, {6, 5}}}, 6, 6},                 // 24
    {{{{6, 4}, {6, 5}}}, 6, 6},                         // 25
    {{{{3, 2}, {5, 4}, {6, 4}}}, 6, 6},                 // 26
    {{{{3, 2}, {5, 4}, {6, 4}}}, 3, 3},                 // 27
    {{{{2, 1}, {4, 3}, {5, 4}}}, 5, 5},                 // 28
    {{{{4, 3}, {6, 5}}}, 6, 6},                         // 29
    {{{{4, 3}, {5, 4}}}, 5, 5},                         // 30
    {{{{6, 5}}}, 6, 6},                                 // 31
    {{}, 6, 6},                                         // 32
};

// slot[dx7 operator 1..6] = engine operator 0..5.
std::array<int, 7> operatorSlots(const Algorithm& algorithm)
{
    std::array<int, 7> slot{};
    int next = 0;
    slot[algorithm.feedbackTo] = next++;
    for (int op = 6; op >= 1; --op)
        if (op != algorithm.feedbackTo)
            slot[size_t(op)] = next++;
    return slot;
}

void setRouting(Instrument& instrument, const Algorithm& algorithm)
{
    const std::array<int, 7> slot = operatorSlots(algorithm);
    bool modulates[7] = {};
    int busNext = 0;
    for (int to = 1; to <= 6; ++to) {
        int sources[5];
        int count = 0;
        for (const Edge& e : algorithm.edges)
            if (e.to == to && e.from != 0)
                sources[count++] = slot[e.from];
        InstrumentOperator& op = instrument.operators[slot[size_t(to)]];
        op.modulatorA = int8_t(count > 0 ? sources[0] : -1);
        if (count == 2) {
            op.modulatorB = int8_t(sources[1]);
        } else if (count > 2) {
            // One operator at most has three (operator 3 of algorithms 12 and 13, operator 1 of
            // 16-18), so the bus is its alone.
            op.modulatorB = 6;
            for (int i = 1; i < count && busNext < 4; ++i)
                instrument.busSources[busNext++] = int8_t(sources[i]);
        }
    }
    for (const Edge& e : algorithm.edges)
        if (e.from != 0)
            modulates[e.from] = true;
    for (int op = 1; op <= 6; ++op) {
        const int k = slot[size_t(op)];
        instrument.operators[k].mixSource = int8_t(modulates[op] ? -1 : k);
    }
    instrument.feedbackSource = uint8_t(slot[algorithm.feedbackFrom]);
}

// ---- Levels -------------------------------------------------------------------------------------

// Levels and output levels below 20 take the DX7's steeper steps; from 20 up each step is one
// 0.75 dB unit, 99 being 127 units.
int scaledLevel(int level)
{
    static constexpr uint8_t kLow[20] = {0,  5,  9,  13, 17, 20, 23, 25, 27, 29,
                                         31, 33, 35, 37, 39, 41, 42, 43, 45, 46};
    level = std::clamp(level, 0, 99);
    return level < 20 ? kLow[level] : level + 28;
}

// Attenuation in dB of a level 0..99 (0 at 99, about 95 dB at 0).
double levelAttenuationDb(int level)
{
    return (127 - scaledLevel(level)) * kDbPerLevelStep;
}

// The keyboard level scaling in dB (positive = quieter) at `note`: the distance from the break
// point counted in groups of three keys, linear or exponential curves, minus curves quieten and
// plus curves raise.
double levelScalingDb(const Dx7Operator& op, int note)
{
    const int breakNote = op.breakPoint + 21; // 39 is C3, MIDI note 60
    const int distance = note - breakNote;
    if (distance == 0)
        return 0;
    const int depth = distance < 0 ? op.leftDepth : op.rightDepth;
    const int curve = distance < 0 ? op.leftCurve : op.rightCurve;
    const double groups = std::abs(distance) / 3;
    const bool exponential = curve == 1 || curve == 2;
    const double shape = exponential ? std::exp2(groups / 4) - 1 : groups;
    const double units = depth * shape * (329.0 / 4096);
    return (curve == 0 || curve == 1 ? units : -units) * kDbPerLevelStep;
}

double gainOfDb(double db)
{
    return std::pow(10.0, db / 20);
}

double dbOfGain(double gain)
{
    return 20 * std::log10(std::max(gain, 1e-12));
}

// The byte 0..99 whose table value is nearest `gain` in dB, from a table of 100 entries.
uint8_t nearestInDb(const float* table, double gain, int lowest = 0)
{
    int best = lowest;
    double bestError = 1e30;
    for (int v = lowest; v <= 99; ++v) {
        const double error = std::fabs(dbOfGain(table[v]) - dbOfGain(gain));
        if (table[v] > 0 && error < bestError)
            best = v, bestError = error;
    }
    return uint8_t(best);
}

// ---- Envelope times -----------------------------------------------------------------------------

double effectiveRate(int rate, int rateScaling, int note)
{
    const double keyboard = std::clamp(note / 3.0 - 7, 0.0, 31.0);
    return std::min(63.0, rate * 41.0 / 64 + rateScaling * keyboard / 8);
}

double fallDbPerSecond(const Dx7Calibration& c, double rate)
{
    return std::min(c.decayDbPerSecond * std::exp2(rate / 4), c.fastestFallDbPerSecond);
}

// Seconds of a rise of `db` dB.
double riseSeconds(const Dx7Calibration& c, double rate, double db)
{
    return c.attackSeconds * std::exp2(-rate / 4) * std::max(db, 0.0) / levelAttenuationDb(0);
}

// The DX7 envelope's course in dB (0 = the loudest of L1..L3) from the end of its attack: the
// times of the corners and their levels, then flat.
struct Course {
    double t[3];
    double db[3];

    double at(double time) const
    {
        if (time <= t[0])
            return db[0];
        for (int i = 1; i < 3; ++i)
            if (time <= t[i])
                return db[i - 1] + (db[i] - db[i - 1]) * (time - t[i - 1]) / (t[i] - t[i - 1]);
        return db[2];
    }
};

struct EnvelopeBytes {
    uint8_t attack, hold, decay, sustain;
    int8_t release;
    double peakDb; // attenuation of the peak level
};

// The engine's attack blocks to reach its peak from 0 with coefficient a: 1.4 (1 - (1 - a)^n) = 1.
double attackBlocks(double a)
{
    if (a >= 1)
        return 1;
    return std::log(1 - 1 / 1.4) / std::log(1 - a);
}

EnvelopeBytes fitEnvelope(const Dx7Operator& op, const Dx7Calibration& c, int note)
{
    EnvelopeBytes bytes{};
    const double q1 = effectiveRate(op.rates[0], op.rateScaling, note);
    const double q2 = effectiveRate(op.rates[1], op.rateScaling, note);
    const double q3 = effectiveRate(op.rates[2], op.rateScaling, note);
    const double q4 = effectiveRate(op.rates[3], op.rateScaling, note);
    const double a1 = levelAttenuationDb(op.levels[0]);
    const double a2 = levelAttenuationDb(op.levels[1]);
    const double a3 = levelAttenuationDb(op.levels[2]);
    const double a4 = levelAttenuationDb(op.levels[3]);
    // The engine's envelope peaks once: at the loudest of L1..L3 (the attack's level when that is
    // L1, as with nearly every voice).
    const double peak = std::min({a1, a2, a3});
    bytes.peakDb = peak;

    // Attack: the DX7 jumps to attackJumpDb below L1 and rises from there linearly in dB; the
    // engine's attack rises as 1.4 (1 - (1 - a)^n) in linear gain. The byte whose curve is closest
    // in dB over the DX7's attack and as long again is taken.
    const double jump = std::min(c.attackJumpDb, std::max(a4 - a1, 0.0));
    const double attackTime = riseSeconds(c, q1, jump);
    bytes.attack = 99;
    double bestError = 1e30;
    for (int v = 1; v <= 99; ++v) {
        const double a = timeTable[v];
        double error = 0;
        for (int i = 1; i <= 16; ++i) {
            const double t = std::max(attackTime, 0.002) * 2 * i / 16;
            const double dx7 = t >= attackTime ? 0 : -jump * (1 - t / attackTime);
            const double ours = std::min(1.0, 1.4 * (1 - std::pow(1 - a, t * kBlocksPerSecond)));
            const double e = std::max(dbOfGain(ours), -60.0) - std::max(dx7, -60.0);
            error += e * e;
        }
        if (error < bestError)
            bestError = error, bytes.attack = uint8_t(v);
    }
    const double attackEnd = attackBlocks(timeTable[bytes.attack]) / kBlocksPerSecond;

    // The DX7's course after the attack: L1 > L2 at R2, then L2 > L3 at R3.
    auto segment = [&](double fromDb, double toDb, double rate) {
        return toDb > fromDb ? (toDb - fromDb) / fallDbPerSecond(c, rate)
                             : riseSeconds(c, rate, fromDb - toDb);
    };
    Course course;
    course.t[0] = attackEnd;
    course.db[0] = peak - a1;
    course.t[1] = course.t[0] + segment(a1, a2, q2);
    course.db[1] = peak - a2;
    course.t[2] = course.t[1] + segment(a2, a3, q3);
    course.db[2] = peak - a3;

    // The engine's lowest sustain (1) is about 39 dB below its peak. An L3 more than 60 dB down,
    // which the DX7 all but silences, is held there or decays to silence, whichever follows the
    // DX7 closer: an operator that stays 39 dB down is heard under others that the DX7 lets
    // through alone.
    const uint8_t nearest =
        op.levels[2] == 0 ? 0 : nearestInDb(volumeCurve, gainOfDb(peak - a3), 1);
    const bool deep = peak - a3 < -60;
    double sustain = volumeCurve[nearest];

    // Hold and decay: the pair closest in dB over the first two seconds, each level counted down
    // to 60 dB below the peak (the engine's envelope ends at -60 dB).
    constexpr int kPoints = 40;
    double times[kPoints];
    double target[kPoints];
    for (int i = 0; i < kPoints; ++i) {
        times[i] = attackEnd + 0.004 * std::pow(2.0 / 0.004, double(i) / (kPoints - 1));
        target[i] = std::max(course.at(times[i]), -60.0);
    }
    // A coarse grid first, then every pair around its best.
    std::array<double, 100> decayRates{};
    for (int d = 1; d <= 99; ++d)
        decayRates[size_t(d)] = std::log(1 - (1 - std::exp(-double(timeTable[d]))));
    auto errorOf = [&](int h, int d) {
        const double holdEnd = h == 0 ? 0 : timeTable[h] * 700000 / kBlocksPerSecond;
        const double start = std::max(attackEnd, holdEnd);
        double error = 0;
        for (int i = 0; i < kPoints; ++i) {
            double db = 0;
            if (times[i] > start) {
                const double blocks = (times[i] - start) * kBlocksPerSecond;
                double env = sustain + (1 - sustain) * std::exp(decayRates[size_t(d)] * blocks);
                if (env - sustain < 0.001)
                    env = sustain;
                db = dbOfGain(env);
            }
            const double e = std::max(db, -60.0) - target[i];
            error += e * e;
        }
        return error;
    };
    bestError = 1e30;
    bytes.hold = 0;
    bytes.decay = 99;
    bytes.sustain = nearest;
    for (const uint8_t candidate : {nearest, uint8_t(0)}) {
        if (candidate == 0 && !deep && nearest != 0)
            continue;
        sustain = volumeCurve[candidate];
        int bestHold = 0, bestDecay = 99;
        double candidateError = 1e30;
        auto consider = [&](int h, int d) {
            const double error = errorOf(h, d);
            if (error < candidateError - 1e-9)
                candidateError = error, bestHold = h, bestDecay = d;
        };
        for (int h = 0; h <= 80; h += 4)
            for (int d = 3; d <= 99; d += 4)
                consider(h, d);
        const int coarseHold = bestHold, coarseDecay = bestDecay;
        for (int h = std::max(0, coarseHold - 3); h <= std::min(80, coarseHold + 3); ++h)
            for (int d = std::max(1, coarseDecay - 3); d <= std::min(99, coarseDecay + 3); ++d)
                consider(h, d);
        if (candidateError < bestError - 1e-9) {
            bestError = candidateError;
            bytes.hold = uint8_t(bestHold);
            bytes.decay = uint8_t(bestDecay);
            bytes.sustain = candidate;
        }
    }

    // Release: R4's fall in dB per block as the factor e^-T per block.
    const double dbPerBlock = fallDbPerSecond(c, q4) / kBlocksPerSecond;
    const double wantT = dbPerBlock / (20 * std::log10(std::exp(1.0)));
    int release = 99;
    bestError = 1e30;
    for (int v = 1; v <= 99; ++v) {
        const double error = std::fabs(std::log(timeTable[v] / wantT));
        if (error < bestError)
            bestError = error, release = v;
    }
    // A release toward a louder L4 cannot be held (the engine's release rises to full or falls to
    // silence); it falls, at R4's speed.
    bytes.release = int8_t(release);
    return bytes;
}

// ---- Frequencies --------------------------------------------------------------------------------

// Ratio mode: coarse 0 is 0.5, fine adds hundredths; the engine's ratio is multiplier (0..40) +
// quarterTones / 24 + fineTune / 2400, so the product is rounded to 1/2400 and ratios above 40
// become 40 plus what the fractions reach.
void setRatio(InstrumentOperator& out, double ratio)
{
    const long units = std::lround(std::max(ratio, 0.0) * 2400);
    const long whole = std::min(units / 2400, 40L);
    const long rest = units - whole * 2400;
    const long quarters = std::clamp((rest + 50) / 100, 0L, 24L);
    out.multiplier = uint8_t(whole);
    out.quarterTones = uint8_t(quarters);
    out.fineTune = int8_t(std::clamp(rest - quarters * 100, -100L, 100L));
}

// Fixed mode: 10^(coarse mod 4) Hz times 10^(fine / 100). The engine's fixed frequency is
// (multiplier^2 + quarterTones x multiplier / 24) x 2 x 48000 / 2^21 Hz, which spans about
// 0.05 Hz to 2977 Hz in steps of about 1 %: the closest pair is taken.
void setFixed(InstrumentOperator& out, double hz)
{
    const double want = hz / (2 * 48000.0 / double(1 << 21));
    double bestError = 1e30;
    for (int m = 1; m <= 255; ++m) {
        const int q = std::clamp(int(std::lround((want - double(m) * m) * 24 / m)), 0, 24);
        const double got = double(m) * m + q * m / 24.0;
        const double error = std::fabs(std::log(got / want));
        if (error < bestError)
            bestError = error, out.multiplier = uint8_t(m), out.quarterTones = uint8_t(q);
    }
    out.fineTune = 0;
}

// ---- Velocity -----------------------------------------------------------------------------------

// The engine scales a level by V[volume] x s + (1 - s). The DX7 loses velocityDbPerStep per
// sensitivity step from velocity 100 to 40; s is the sensitivity giving that loss between the
// note volumes the program gives those velocities (the General MIDI curve of the MIDI import),
// at most 1.
int8_t velocitySensitivity(int kvs, const Dx7Calibration& c)
{
    if (kvs == 0)
        return 0;
    const double loud = volumeCurve[midiNoteVolume(100, 99)];
    const double soft = volumeCurve[midiNoteVolume(40, 99)];
    const double want = kvs * c.velocityDbPerStep;
    int best = 0;
    double bestError = 1e30;
    for (int v = 0; v <= 99; ++v) {
        const double s = v / 99.0;
        const double loss = dbOfGain((loud * s + 1 - s) / (soft * s + 1 - s));
        if (std::fabs(loss - want) < bestError)
            bestError = std::fabs(loss - want), best = v;
    }
    return int8_t(best);
}

// ---- LFO and pitch ------------------------------------------------------------------------------

// The DX7's LFO speed: about 0.06 Hz at 0, 4.2 Hz at 35 and 49 Hz at 99, evenly in log between.
double lfoHz(int speed)
{
    if (speed <= 35)
        return 0.06 * std::pow(4.2 / 0.06, speed / 35.0);
    return 4.2 * std::pow(49.0 / 4.2, (speed - 35) / 64.0);
}

// The pitch envelope's level 50 is no shift; 0 and 99 are four octaves down and up.
double pitchLevelSemitones(int level)
{
    return (level - 50) * 48.0 / 49.5;
}

// The engine's pitch envelope start for a shift: V[p]^2 x 12 + 1 above, p / 99 + 1 below.
int8_t pitchByte(double semitones)
{
    const double factor = std::exp2(semitones / 12);
    if (std::fabs(semitones) < 0.01)
        return 0;
    if (factor < 1)
        return int8_t(std::clamp(std::lround((factor - 1) * 99), -99L, -1L));
    int best = 1;
    double bestError = 1e30;
    for (int v = 1; v <= 99; ++v) {
        const double f = double(volumeCurve[v]) * volumeCurve[v] * 12 + 1;
        const double error = std::fabs(std::log(f / factor));
        if (error < bestError)
            bestError = error, best = v;
    }
    return int8_t(best);
}

// The byte whose time-table coefficient per block makes an exponential approach settle (to 5 %)
// in `seconds`.
uint8_t approachByte(double seconds)
{
    const double want = 3 / std::max(seconds * kBlocksPerSecond, 1e-3);
    int best = 99;
    double bestError = 1e30;
    for (int v = 1; v <= 99; ++v) {
        const double error = std::fabs(std::log(timeTable[v] / want));
        if (error < bestError)
            bestError = error, best = v;
    }
    return uint8_t(best);
}

// Semitones of vibrato at pitch-mod depth 99 for each pitch-mod sensitivity.
constexpr double kPitchModSemitones[8] = {0, 0.12, 0.24, 0.4, 0.7, 1.2, 2.4, 12};
// Fraction of amplitude swing at amp-mod depth 99 for each amp-mod sensitivity.
constexpr double kAmpModDepth[4] = {0, 0.25, 0.5, 1.0};

} // namespace

Instrument convertDx7Voice(const Dx7Voice& voice, const Dx7Calibration& c)
{
    Instrument instrument{};
    const std::string name = dx7VoiceName(voice);
    std::memcpy(instrument.name, name.data(), std::min(name.size(), sizeof instrument.name - 1));
    const Algorithm& algorithm = kAlgorithms[voice.algorithm & 31];
    setRouting(instrument, algorithm);
    const std::array<int, 7> slot = operatorSlots(algorithm);

    // The DX7 sums its carriers at full level; so does the instrument at volume 99.
    instrument.volume = 99;
    // Feedback 0..7 halves its depth per step; 0 is none.
    const double feedbackGain =
        voice.feedback == 0 ? 0 : c.feedbackAtSeven * std::exp2(voice.feedback - 7);
    instrument.feedback = voice.feedback == 0 ? 0 : nearestInDb(volumeCurve, feedbackGain, 1);
    // The DX7's transpose 0..48 (24 none); the instrument holds an octave either way.
    instrument.transpose = int8_t(std::clamp(voice.transpose - 24, -12, 12));
    instrument.resetPhase = voice.oscillatorSync;
    instrument.resetEnvelope = 0; // the DX7 restarts its attack from the level it has
    instrument.flags = voice.lfoSync ? kFlagResetLfo : 0;

    // LFO waves: triangle, saw down, saw up, square, sine, sample and hold. The engine has no saws
    // (they take the triangle) and its noise table stands in for sample and hold.
    static constexpr uint8_t kLfoWaves[6] = {3, 3, 3, 4, 0, 7};
    instrument.lfoWave = kLfoWaves[std::min<int>(voice.lfoWave, 5)];
    {
        const double want = lfoHz(voice.lfoSpeed) * double(1 << 21) / kBlocksPerSecond;
        // lfoIncrement = V[speed]^2 x 10000 + 1 per block; the fastest is about 28.6 Hz, so
        // faster DX7 speeds take it.
        int best = 0;
        double bestError = 1e30;
        for (int v = 0; v <= 99; ++v) {
            const double got = double(volumeCurve[v]) * volumeCurve[v] * 10000 + 1;
            const double error = std::fabs(std::log(got / want));
            if (error < bestError)
                bestError = error, best = v;
        }
        instrument.lfoSpeed = uint8_t(best);
    }
    {
        // The DX7's LFO delay holds the LFO for a while and then fades it in; about 5 s at 99,
        // growing with the square of the setting. Half is held, half faded.
        const double seconds = 5.0 * (voice.lfoDelay / 99.0) * (voice.lfoDelay / 99.0);
        int best = 0;
        double bestError = 1e30;
        for (int v = 0; v <= 99; ++v) {
            const double got = double(volumeCurve[v]) * volumeCurve[v] * 200000 / kBlocksPerSecond;
            const double error = std::fabs(got - seconds / 2);
            if (error < bestError)
                bestError = error, best = v;
        }
        instrument.lfoDelay = uint8_t(best);
        instrument.lfoAttack = voice.lfoDelay == 0 ? 99 : approachByte(seconds / 2);
    }
    // Vibrato depth as a pitch fraction for every operator: lfoFm = V[byte]^2.
    const double vibratoSemitones =
        voice.lfoPitchDepth / 99.0 * kPitchModSemitones[voice.pitchModSensitivity & 7];
    const uint8_t lfoFm =
        vibratoSemitones <= 0
            ? 0
            : nearestInDb(volumeCurve, std::sqrt(std::exp2(vibratoSemitones / 12) - 1), 1);

    // The pitch envelope: the engine's starts at a shift and settles to none, and after note-off
    // moves to a release shift. The DX7's rises from L4 to L1 and settles through L2 to L3; the
    // start is L1 (reached at R1), the settling time R2's, a lasting L3 shift is not held.
    const double pitchL1 = pitchLevelSemitones(voice.pitchLevels[0]);
    const double pitchL3 = pitchLevelSemitones(voice.pitchLevels[2]);
    const double pitchL4 = pitchLevelSemitones(voice.pitchLevels[3]);
    auto sweepSeconds = [&](double semitones, int rate) {
        return std::fabs(semitones) / 97.0 * c.pitchSweepSeconds * std::exp2(-rate / 8.0);
    };
    const int8_t pitchInitial = pitchByte(pitchL1 - pitchL3);
    const uint8_t pitchDecay =
        pitchInitial == 0 ? 0 : approachByte(sweepSeconds(pitchL1 - pitchL3, voice.pitchRates[1]));
    const int8_t pitchRelease = pitchByte(pitchL4 - pitchL3);
    const uint8_t pitchReleaseTime =
        pitchRelease == 0 ? 0 : approachByte(sweepSeconds(pitchL4 - pitchL3, voice.pitchRates[3]));

    const int8_t kvsBytes[8] = {velocitySensitivity(0, c), velocitySensitivity(1, c),
                                velocitySensitivity(2, c), velocitySensitivity(3, c),
                                velocitySensitivity(4, c), velocitySensitivity(5, c),
                                velocitySensitivity(6, c), velocitySensitivity(7, c)};

    for (int dx = 1; dx <= 6; ++dx) {
        const Dx7Operator& op = voice.operators[size_t(dx - 1)];
        InstrumentOperator& out = instrument.operators[slot[size_t(dx)]];

        // Frequency, with detune: steps of detuneCents around 7.
        const double detune = std::exp2((op.detune - 7) * c.detuneCents / 1200);
        if (op.fixedFrequency) {
            out.fixedFrequency = 1;
            setFixed(out, std::pow(10.0, (op.coarse & 3) + op.fine / 100.0) * detune);
        } else {
            const double coarse = op.coarse == 0 ? 0.5 : op.coarse;
            setRatio(out, coarse * (1 + op.fine / 100.0) * detune);
        }

        // Envelope.
        const EnvelopeBytes env = fitEnvelope(op, c, kCentreNote);
        out.envAttack = env.attack;
        out.envHold = env.hold;
        out.envDecay = env.decay;
        out.envSustain = env.sustain;
        out.envRelease = env.release;
        out.envInitialLevel =
            op.levels[3] == 0
                ? 0
                : nearestInDb(volumeCurve, gainOfDb(env.peakDb - levelAttenuationDb(op.levels[3])),
                              1);
        // Rate scaling speeds every stage by 2^(1/4) per effective-rate step, RS / 24 steps per
        // key; the engine's attack and decay scalings change the setting by 0.07 x scale per key
        // with 1.1 per setting step: scale = RS x 1.08.
        out.keyboardAttackScale = int8_t(std::lround(op.rateScaling * 1.08));
        out.keyboardDecayScale = out.keyboardAttackScale;
        out.keyboardCenter = kCentreNote;

        // Level at middle C: output level, the envelope's peak and the level scaling there.
        const double atCentre = levelScalingDb(op, kCentreNote);
        const double db = -levelAttenuationDb(op.outputLevel) - env.peakDb - atCentre;
        const double gain = c.fullScaleLevel / 10000 * gainOfDb(db);
        out.volume = op.outputLevel == 0 ? 0 : nearestInDb(linearVolume, gain, 1);
        // Away from middle C the engine scales linearly, one slope both sides: the least-squares
        // line through the DX7's gains from two octaves down to two up. The line reaches 0 and
        // silences the operator where the DX7 only quietens it, so it changes by at most 25/1000 a
        // key: three octaves away the operator is still 20 dB down, not gone.
        double sxy = 0, sxx = 0;
        for (int n = kCentreNote - 24; n <= kCentreNote + 24; ++n) {
            const double x = n - kCentreNote;
            sxy += x * (gainOfDb(atCentre - levelScalingDb(op, n)) - 1);
            sxx += x * x;
        }
        out.keyboardLevelScale = int8_t(std::clamp(std::lround(sxy / sxx * 1000), -25L, 25L));

        out.velocitySensitivity = kvsBytes[op.velocitySensitivity & 7];
        // Amplitude LFO: the engine swings the level both ways by lfoAm, the DX7 only down by the
        // depth; half the depth either way keeps the swing's size.
        const double am = voice.lfoAmpDepth / 99.0 * kAmpModDepth[op.ampModSensitivity & 3] / 2;
        out.lfoAm = am <= 0 ? 0 : nearestInDb(volumeCurve, am, 1);
        out.lfoFm = lfoFm;
        out.waveform = 0; // sine
        out.pitchInitial = pitchInitial;
        out.pitchDecay = pitchDecay;
        out.pitchRelease = pitchRelease;
        out.pitchReleaseTime = pitchReleaseTime;
    }
    return instrument;
}

std::string dx7RoutingNote(int algorithm)
{
    switch (algorithm) {
    case 3:
        return "feedback loop 6>5>4 held as operator 4 feeding 6 back";
    case 5:
        return "feedback loop 6>5 held as operator 5 feeding 6 back";
    case 11:
    case 12:
        return "operators 5 and 6 reach operator 3 through the bus, a sample late";
    case 15:
    case 16:
        return "operators 3 and 5 reach operator 1 through the bus, a sample late";
    case 17:
        return "operators 3 and 4 reach operator 1 through the bus, a sample late";
    default:
        return "";
    }
}

} // namespace quorvel

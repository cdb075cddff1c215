// Sections: names; effect K (instrument control); row part; per-tick part.
//
// Everything here runs on the rendering thread inside render: no allocation (effect S re-slices the
// reverb buffer that setSampleRate sized), no locking. v is the row's effect value, lo and hi its
// low and high nibbles.
#include "engine/effects.h"

#include "engine/conversions.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

// ---- Names --------------------------------------------------------------------------------------

const EffectInfo* effectInfo(uint8_t letter)
{
    for (const EffectInfo& e : kEffects)
        if (uint8_t(e.letter) == letter)
            return &e;
    return nullptr;
}

const char* effectName(uint8_t letter)
{
    const EffectInfo* e = effectInfo(letter);
    return e ? e->name : nullptr;
}

// clang-format off
// Indexed by the low five bits of an instrument's control target; unused indices are empty.
const char* const kInstrumentControlNames[32] = {
    "Volume", "Transpose", "Tuning", "LFO Speed", "LFO Delay", "LFO Attack", "LFO Waveform",
    "LFO Offset",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
const int kInstrumentControlCount = 32;

const char* const kOperatorControlNames[32] = {
    "Volume", "Muted", "Waveform", "Multiplier", "Frequency", "Quartertones", "Fine tuning",
    "Env Delay", "Env Initial Level", "Env Attack", "Env Hold", "Env Decay", "Env Sustain",
    "Env Release", "Env Loop", "LFO FM", "LFO AM",
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""};
const int kOperatorControlCount = 32;
// clang-format on

// ---- Effect K -----------------------------------------------------------------------------------

namespace {

uint8_t atMost(uint8_t v, uint8_t limit)
{
    return std::min(v, limit);
}

int signedClamp(uint8_t v, int lo, int hi)
{
    return std::clamp<int>(static_cast<int8_t>(v), lo, hi);
}

// The note an operator's pitch follows: the sounding note, or after a release the note that was
// released (its tail still sounds). 255 when the channel never played a note.
uint8_t pitchNote(const FmEngine& engine, const Channel& channel)
{
    if (channel.note < 128)
        return channel.note;
    if (channel.requestedNote < 128)
        return transposedNote(engine, channel, channel.requestedNote);
    return kEmpty;
}

// Recomputes one operator's increment with the ratio formula (fixed = false) or the fixed-frequency
// formula (fixed = true), whatever the operator's own mode, as the K targets ask.
void recomputeIncrement(FmEngine& engine, int c, int k, bool fixed)
{
    const Channel& channel = engine.channels[c];
    const uint8_t note = pitchNote(engine, channel);
    if (note == kEmpty && !fixed)
        return;
    ChannelOperator probe = channel.operators[k];
    probe.fixedFrequency = fixed ? 1 : 0;
    engine.lanes.increment[k][laneOf(engine, c)] =
        operatorIncrement(engine, channel, probe, note == kEmpty ? 0 : note);
}

void repitch(FmEngine& engine, int c)
{
    const Channel& channel = engine.channels[c];
    if (channel.requestedNote < 128)
        setChannelPitch(engine, c, channel.requestedNote);
}

void instrumentParameter(FmEngine& engine, int c, int parameter, uint8_t v)
{
    Channel& channel = engine.channels[c];
    const float r = engine.rateRatio;
    switch (parameter) {
    case 0:
        channel.instrumentVolume = volumeAt(atMost(v, 99));
        break;
    case 1:
        channel.transpose = static_cast<int8_t>(signedClamp(v, -12, 12));
        repitch(engine, c);
        break;
    case 2:
        channel.tuning = signedClamp(v, -100, 100) * 0.0006f;
        repitch(engine, c);
        break;
    case 3: {
        const float speed = volumeAt(atMost(v, 99));
        channel.lfoIncrement = static_cast<uint32_t>(roundToInt(speed * speed * 5000 * r * 2 + 1));
        break;
    }
    case 4: {
        const float delay = volumeAt(atMost(v, 99));
        channel.lfoDelay = static_cast<uint32_t>(roundToInt(delay * delay * 200000 * r));
        break;
    }
    case 5:
        channel.lfoAttack = timeAt(atMost(v, 99)) * r;
        break;
    case 6:
        channel.lfoMask = gLfoMaskTable[atMost(v, kLfoWaveCount - 1)];
        channel.lfoTable = gLfoWaveTable[atMost(v, kLfoWaveCount - 1)];
        break;
    case 7:
        channel.lfoOffset = atMost(v, 31) * 2048 / 32;
        break;
    default:
        break;
    }
}

void operatorParameter(FmEngine& engine, int c, int k, int parameter, uint8_t v)
{
    Channel& channel = engine.channels[c];
    ChannelOperator& op = channel.operators[k];
    OperatorLanes& lanes = engine.lanes;
    const float r = engine.rateRatio;
    switch (parameter) {
    case 0:
        // A muted operator stays silent: its volume is 0 until it is unmuted.
        op.volume = op.operatorMuted ? 0 : atMost(v, 99);
        lanes.level[k][laneOf(engine, c)] =
            operatorLevel(op, pitchNote(engine, channel), channel.noteVolume);
        break;
    case 1:
        // v > 0 mutes the operator on this channel and v = 0 brings it back at the instrument's
        // volume; the envelope runs on either way, so an unmuted operator joins the note in step.
        op.operatorMuted = v > 0 ? 1 : 0;
        op.volume = op.operatorMuted ? 0 : atMost(channel.instrument->operators[k].volume, 99);
        lanes.level[k][laneOf(engine, c)] =
            operatorLevel(op, pitchNote(engine, channel), channel.noteVolume);
        break;
    case 2:
        lanes.waveBase[k][laneOf(engine, c)] =
            static_cast<int32_t>(waveTable(atMost(v, kWaveCount - 1)) - gWaveTables);
        break;
    case 3:
        op.multiplier = atMost(v, 40);
        recomputeIncrement(engine, c, k, false);
        break;
    case 4:
        op.multiplier = v;
        recomputeIncrement(engine, c, k, true);
        break;
    case 5:
        op.quarterTones = atMost(v, 24);
        recomputeIncrement(engine, c, k, false);
        break;
    case 6:
        op.fineTune = static_cast<int8_t>(signedClamp(v, -100, 100));
        recomputeIncrement(engine, c, k, false);
        break;
    case 7:
        op.delay = static_cast<uint32_t>(std::max(0, roundToInt(timeAt(v) * 3000000 / r)));
        break;
    case 8:
        op.initialLevel = volumeAt(v);
        break;
    case 9:
        op.attack = atMost(v, 99);
        break;
    case 10:
        op.hold = timeAt(atMost(v, 80)) * 700000 / r;
        break;
    case 11:
        op.decay = atMost(v, 99);
        break;
    case 12:
        op.sustainLevel = volumeAt(atMost(v, 99));
        break;
    case 13: {
        const int release = signedClamp(v, -99, 99);
        op.releaseFactor = release >= 0 ? std::exp(-timeAt(static_cast<uint8_t>(release)) * r)
                                        : 2 - std::exp(-timeAt(static_cast<uint8_t>(-release)) * r);
        break;
    }
    case 14:
        op.envelopeLoop = atMost(v, 1);
        break;
    case 15: {
        const float fm = volumeAt(atMost(v, 99));
        lanes.lfoFm[k][laneOf(engine, c)] = fm * fm;
        break;
    }
    case 16:
        lanes.lfoAm[k][laneOf(engine, c)] = volumeAt(atMost(v, 99));
        break;
    default:
        break;
    }
}

// The instrument's control target names what K changes: bits 7..5 an operator number + 1 (0 = the
// instrument itself), bits 4..0 the parameter.
void instrumentControl(FmEngine& engine, int c, uint8_t v)
{
    const Channel& channel = engine.channels[c];
    if (!channel.instrument)
        return;
    const uint8_t target = channel.instrument->controlTarget;
    const int select = target >> 5;
    if (select == 0)
        instrumentParameter(engine, c, target, v);
    else if (select <= kOperatorCount)
        operatorParameter(engine, c, select - 1, target & 31, v);
}

// ---- Row part -----------------------------------------------------------------------------------

void startTicks(Channel& channel, uint8_t letter)
{
    channel.effectTicks = 0;
    channel.effectStep = 0;
    channel.effect = letter;
}

} // namespace

void applyRowEffect(FmEngine& engine, int c, const PatternCell& cell) noexcept
{
    Channel& channel = engine.channels[c];
    const uint8_t v = cell.effectValue;
    const int lo = v & 15;
    const int hi = v >> 4;
    switch (cell.effect) {
    case 'A':
    case 'D':
    case 'E':
    case 'F':
    case 'N':
    case 'P':
    case 'W':
        startTicks(channel, cell.effect);
        break;
    case 'B':
        engine.pendingPattern = v;
        break;
    case 'C':
        engine.pendingRow = v;
        break;
    case 'G':
        // The glide aims at the pitch the cell's note would have; without a note the previous
        // targets stay. On a silent channel the row already started the note, so the target is
        // where the pitch is and nothing slides.
        if (cell.note < 128) {
            const uint8_t note = transposedNote(engine, channel, cell.note);
            for (ChannelOperator& op : channel.operators)
                op.glideTarget = operatorIncrement(engine, channel, op, note);
        }
        startTicks(channel, 'G');
        break;
    case 'H':
        channel.lfoIncrement = static_cast<uint32_t>(hi * 256);
        channel.lfoAmount = 1;
        for (int k = 0; k < kOperatorCount; ++k)
            engine.lanes.lfoFm[k][laneOf(engine, c)] = lo * 0.003f;
        break;
    case 'I':
        // 128 is the centre of the wheel; the range is about two semitones either way.
        channel.effect = 'I';
        channel.pitchBend = 1 - (128 - v) * 0.0009285237316815481f;
        break;
    case 'J':
        channel.lfoIncrement = static_cast<uint32_t>(hi * 256);
        channel.lfoAmount = 1;
        for (int k = 0; k < kOperatorCount; ++k)
            engine.lanes.lfoAm[k][laneOf(engine, c)] = lo * 0.0625f;
        break;
    case 'K':
        instrumentControl(engine, c, v);
        break;
    case 'M':
        channel.volume = volumeAt(v);
        break;
    case 'Q':
        // The counter starts full, so the first retrigger comes on the row's first tick.
        if (v > 0) {
            channel.effectStep = 0;
            channel.effectTicks = static_cast<float>(24 / v);
            channel.effect = 'Q';
        }
        break;
    case 'R':
        channel.reverbSend = volumeAt(v);
        break;
    case 'S':
        if (v <= 40)
            engine.reverbFeedback = v * 0.0125f + 0.5f;
        else
            setRoomSizeLocked(engine, std::clamp(v - 40, 1, 40) * 0.025f);
        break;
    case 'T':
        engine.tempo = v ? v : 1;
        break;
    case 'V':
        engine.masterGain = 2 * volumeCurve[atMost(v, 99)];
        break;
    case 'X':
        channel.panTarget = v;
        break;
    default:
        break; // Y is a marker for other programs; L, O, U and 255 do nothing
    }
}

// ---- Per-tick part ------------------------------------------------------------------------------

void applyTickEffect(FmEngine& engine, int c) noexcept
{
    Channel& channel = engine.channels[c];
    const int v = channel.effectValue;
    switch (channel.effect) {
    case 'A': {
        // Every 8 ticks the next note of the triplet: the row note, + lo, + hi semitones. The
        // pitch changes without restarting the envelopes (instrument 255).
        channel.effectTicks += 1;
        if (channel.effectTicks >= 8) {
            channel.effectTicks -= 8;
            channel.effectStep = (channel.effectStep + 1) % 3;
            const int offset = channel.effectStep == 1   ? (v & 15)
                               : channel.effectStep == 2 ? v >> 4
                                                         : 0;
            const int note = channel.rowNote + offset;
            if (note < 128)
                playNote(engine, kEmpty, static_cast<uint8_t>(note), c, kEmpty);
        }
        break;
    }
    case 'D': {
        // Eighths of the row elapsed, counted from where the row should have started (its first
        // block may have begun up to a block late, as the sequencer counts it too); the delayed
        // cell is read now, so an edit made meanwhile plays.
        const double eighth = rowLengthSamples(engine) * 0.125;
        if (roundToInt64((engine.samplesInRow + engine.rowOverrun) / eighth) >= v) {
            const uint32_t pattern = engine.pattern.load(std::memory_order_relaxed);
            const uint32_t row = engine.row.load(std::memory_order_relaxed);
            const PatternCell cell =
                loadCell(cellAt(engine, pattern, row, static_cast<uint32_t>(c)));
            if (cell.note < 128) {
                playNote(engine, cell.instrument, cell.note, c, cell.volume);
                channel.rowNote = cell.note;
            } else if (cell.note == kNoteOff) {
                releaseNote(engine, c);
            }
            channel.effect = 0;
        }
        break;
    }
    case 'E':
        for (int k = 0; k < kOperatorCount; ++k) {
            float& increment = engine.lanes.increment[k][laneOf(engine, c)];
            increment += v * increment * 0.0001f;
        }
        break;
    case 'F':
        for (int k = 0; k < kOperatorCount; ++k) {
            float& increment = engine.lanes.increment[k][laneOf(engine, c)];
            increment -= v * increment * 0.0001f;
        }
        break;
    case 'G':
        for (int k = 0; k < kOperatorCount; ++k) {
            float& increment = engine.lanes.increment[k][laneOf(engine, c)];
            increment += (channel.operators[k].glideTarget - increment) * v * 0.001f;
        }
        break;
    case 'N':
        channel.volume = std::clamp(channel.volume + (v - 127) * 0.0001f, 0.0f, 1.0f);
        break;
    case 'P':
        channel.panTarget = std::clamp(channel.panTarget - (127 - v) * 0.05f, 0.0f, 255.0f);
        break;
    case 'Q': {
        if (v == 0)
            break;
        const int period = 24 / v;
        channel.effectTicks += 1;
        if (channel.effectTicks >= period && channel.effectStep < v) {
            channel.effectTicks -= period;
            playNote(engine, channel.instrumentIndex, channel.requestedNote, c, kEmpty);
            ++channel.effectStep;
        }
        break;
    }
    case 'W':
        engine.masterGain = std::clamp(engine.masterGain + (v - 127) * 0.0001f, 0.0f, 1.0f);
        break;
    default:
        break; // I has no tick part
    }
}

} // namespace quorvel

/*
 * Turns instrument records into the numbers a channel plays with, and starts, releases and
 * silences notes on those channels. A note passes through playNote, which converts the record if
 * needed, computes pitch, levels and rates, and then lets packLane choose the lane column.
 * Per-operator running state lives in the shared lanes and is reached through laneOf, because a
 * channel's column can change at each note start. Edits to records or to the instrument array only
 * clear instrumentLoaded and refresh pointers, and the conversion waits for the next note.
 */
#include "engine/voice.h"

#include "engine/conversions.h"
#include "engine/render_kernels.h"
#include "engine/tables.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace quorvel {

// The routing's key and schedule, worked out when an instrument loads.
void classifyRouting(Channel& channel) noexcept
{
    // The XOR turns the zero signal into 0, so an unconnected input adds no bits and an unrouted
    // channel has a key of 0.
    const auto bits = [](uint8_t slot) { return static_cast<uint64_t>(slot ^ kSignalZero); };
    uint64_t sources = 0, buses = 0;
    // Stays true only while each modulator reads the zero signal or a lower-numbered operator, and
    // feedback comes from operator 0 or nowhere. Operator 2 reading operator 1 passes; operator 2
    // reading operator 3 does not.
    bool feedForward = channel.feedbackSource == 0 || channel.feedbackSource == kSignalZero;
    for (int k = 0; k < kOperatorCount; ++k) {
        const ChannelOperator& op = channel.operators[k];
        sources |= (bits(op.modulatorA) | bits(op.modulatorB) << 3 | bits(op.mixSource) << 6)
                   << (9 * k);
        if (k < 4)
            buses |= bits(op.busSource) << (3 * k);
        const bool earlierA = op.modulatorA < k || op.modulatorA == kSignalZero;
        const bool earlierB = op.modulatorB < k || op.modulatorB == kSignalZero;
        feedForward = feedForward && earlierA && earlierB;
    }
    // Eight signals fit in 3 bits, so an operator's three inputs take 9 bits, and all the
    // operators must fit in one 64-bit word.
    static_assert(kOperatorCount * 9 <= 64 && kSignalCount == 8);
    channel.routingKey[0] = sources;
    // The four bus sources fill bits 0 to 11, so the feedback source starts at bit 12.
    channel.routingKey[1] = buses | bits(channel.feedbackSource) << 12;
    channel.feedForward = feedForward;
}

namespace {

// Operator bytes name signal slots 0..5; anything else (a damaged or unclamped record) reads zero.
uint8_t operatorSlot(int value)
{
    return value >= 0 && value < kOperatorCount ? static_cast<uint8_t>(value) : kSignalZero;
}

// Pitch envelope factor of a signed setting: up to 13x above, down to 0 below.
float pitchEnvelopeFactor(int8_t setting)
{
    if (setting > 0) {
        // The squared curve gives fine steps near 1 and large ones near the top: a curve value of
        // 0.5 gives 0.25 * 12 + 1 = 4. Settings of 100 to 127 read 0 from the curve and so give a
        // factor of 1.
        const float v = volumeAt(static_cast<uint8_t>(setting));
        return v * v * 12 + 1;
    }
    if (setting < 0)
        return setting * 0.0101010101f + 1;
    return 1;
}

// Per-block release multiplier: below 1 decays, above 1 (negative settings) rises toward 1.0.
float releaseFactorOf(int8_t setting, float r)
{
    if (setting >= 0)
        return std::exp(-timeAt(static_cast<uint8_t>(setting)) * r);
    // Mirrors the decay around 1: if time * r is 0.1, the positive setting gives about 0.905 and
    // the negative one about 1.095.
    return 2 - std::exp(-timeAt(static_cast<uint8_t>(-setting)) * r);
}

// Converts record `index` into channel c and its lane column. The index must already be checked
// against the array. Levels, attack and decay rates and increments are not set here, since they
// depend on the note; playNote computes them afterwards.
void loadInstrument(FmEngine& engine, int c, int index)
{
    Channel& channel = engine.channels[c];
    OperatorLanes& lanes = engine.lanes;
    const int lane = laneOf(engine, c);
    Instrument& instrument = engine.instruments[index];
    const float r = engine.rateRatio;
    channel.instrumentLoaded = true;
    channel.settled = false;
    // This points into the engine's instrument vector, so whatever reallocates or shifts that
    // vector must call reattachInstruments before the pointer is used again.
    channel.instrument = &instrument;
    channel.instrumentIndex = static_cast<uint8_t>(index);

    // Both LFO tables have 20 entries, so a larger wave number is brought down to 19 before it
    // indexes them.
    const int lfoWave = std::min<int>(instrument.lfoWave, kLfoWaveCount - 1);
    channel.instrumentVolume = volumeAt(instrument.volume);
    channel.lfoMask = gLfoMaskTable[lfoWave];
    channel.lfoTable = gLfoWaveTable[lfoWave];
    channel.feedback = volumeAt(instrument.feedback);
    channel.lfoAttack = timeAt(instrument.lfoAttack) * r;
    const float speed = volumeAt(instrument.lfoSpeed);
    // The added 1 keeps the LFO moving at the slowest setting. With r = 1, a curve value of 0.5
    // gives 0.25 * 10000 + 1 = 2501.
    channel.lfoIncrement = static_cast<uint32_t>(roundToInt(speed * speed * 5000 * r * 2 + 1));
    const float lfoDelay = volumeAt(instrument.lfoDelay);
    channel.lfoDelay = static_cast<uint32_t>(roundToInt(lfoDelay * lfoDelay * 200000 * r));
    channel.lfoValue = 0;
    channel.lfoPhase = 0;
    channel.lfoDelayCounter = 0;
    channel.lfoAmount = 0;
    channel.pitchBend = 1.0f;
    channel.transpose = instrument.transpose;
    channel.tuning = instrument.tuning * 0.0006f;
    // One unit is 64 steps of a 2048-step wave, so an offset of 16 starts the LFO half a wave in.
    // playNote scales this value to a phase.
    channel.lfoOffset = instrument.lfoOffset * 2048 / 32;
    channel.flags = instrument.flags;
    channel.resetEnvelope = instrument.resetEnvelope;
    channel.resetPhase = instrument.resetPhase;

    for (int k = 0; k < kOperatorCount; ++k) {
        const InstrumentOperator& b = instrument.operators[k];
        ChannelOperator& op = channel.operators[k];
        // The level the previous instrument's envelope had reached is dropped here, whatever
        // resetEnvelope says, so a reload cannot carry it into the new record.
        lanes.envelope[k][lane] = 0;
        op.mixSource = operatorSlot(b.mixSource);
        op.mixSourceIndex = b.mixSource;
        op.modulatorA = operatorSlot(b.modulatorA);
        // Input B alone can read the bus: 6 and above select it, 0 to 5 name an operator, and a
        // negative value reads zero.
        op.modulatorB = b.modulatorB > 5 ? kSignalBus : operatorSlot(b.modulatorB);
        // Kept as an offset from the start of gWaveTables rather than a pointer, so it fits a
        // four-byte lane value. Waveform 3 gives 3 * 2048 = 6144.
        lanes.waveBase[k][lane] = static_cast<int32_t>(waveTable(b.waveform) - gWaveTables);
        const float fm = volumeAt(b.lfoFm);
        lanes.lfoFm[k][lane] = fm * fm;
        lanes.lfoAm[k][lane] = volumeAt(b.lfoAm);
        // Durations are divided by r, while the envelope and pitch rates below are multiplied by
        // it. The max keeps a negative result from becoming a huge unsigned delay.
        op.delay = static_cast<uint32_t>(std::max(0, roundToInt(timeAt(b.envDelay) * 3000000 / r)));
        op.initialLevel = volumeAt(b.envInitialLevel);
        op.hold = timeAt(b.envHold) * 700000 / r;
        op.sustainLevel = volumeAt(b.envSustain);
        op.releaseFactor = releaseFactorOf(b.envRelease, r);
        op.quarterTones = b.quarterTones;
        op.fineTune = b.fineTune;
        op.multiplier = b.multiplier;
        op.attack = b.envAttack;
        op.decay = b.envDecay;
        op.fixedFrequency = b.fixedFrequency;
        op.envelopeLoop = b.envelopeLoop;
        op.releasePitch = b.pitchRelease;
        op.keyboardCenter = b.keyboardCenter;
        op.operatorMuted = b.muted;
        op.volume = b.muted ? 0 : b.volume;
        op.startPhase = static_cast<uint32_t>(b.phaseOffset) * 65536u;
        // Maps 0..99 to about 0..1, the blend weight operatorLevel expects.
        op.velocitySensitivity = b.velocitySensitivity * 0.0101010101f;
        op.keyboardLevel = b.keyboardLevelScale * 0.001f;
        op.keyboardAttackScale = b.keyboardAttackScale;
        op.keyboardDecayScale = b.keyboardDecayScale;
        op.keyboardPitchScale = b.keyboardPitchScale;
        op.pitchStartFactor = pitchEnvelopeFactor(b.pitchInitial);
        op.pitchStartRate = timeAt(b.pitchDecay) * r;
        op.pitchReleaseTarget = pitchEnvelopeFactor(b.pitchRelease);
        op.pitchReleaseRate = timeAt(b.pitchReleaseTime) * r;
        // The record holds only four bus sources, so later operators must not index that array and
        // get the zero signal.
        op.busSource = k < 4 ? operatorSlot(instrument.busSources[k]) : kSignalZero;
    }
    channel.feedbackSource = operatorSlot(instrument.feedbackSource);
    // Both calls read the slots of all operators and the feedback source, so they have to follow
    // the loop and the line above.
    classifyRouting(channel);
    setLaneRouting(engine, c);
}

// A time setting moved by the keyboard scaling: semitones from the centre note times 0.07 steps
// per unit of scale, limited to the table's 0..99.
int scaledTime(int note, const ChannelOperator& op, int8_t scale, uint8_t base)
{
    // Note 72 with centre 60, scale 10 and base 50 gives 12 * 10 * 0.07 + 50 = 58.4, hence entry
    // 58. A scale of 100 would give 134 and is held at 99, because the next entries belong to
    // another section of the table.
    const float t = static_cast<float>(note - op.keyboardCenter) * scale * 0.07f + base;
    return roundToInt(std::clamp(t, 0.0f, 99.0f));
}

} // namespace

uint8_t transposedNote(const FmEngine& engine, const Channel& channel, int note)
{
    // The sum is kept in an int so that it can leave the byte range before the clamp: note 5 with
    // a transpose of -12 becomes -7 and then 0, not 249.
    int n = note + channel.transpose;
    if (channel.flags & kFlagTransposable)
        n += engine.transpose;
    return static_cast<uint8_t>(std::clamp(n, 0, 127));
}

float operatorIncrement(const FmEngine& engine, const Channel& channel, const ChannelOperator& op,
                        uint8_t note)
{
    float increment;
    if (op.fixedFrequency) {
        const float m = op.multiplier;
        // Equals m * (m + quarterTones / 24) * 2 * rateRatio, so the note plays no part. A
        // multiplier of 10 with 12 quarter tones gives 10 * 10.5 * 2 = 210 at a ratio of 1.
        increment = (op.quarterTones * m * 0.0416666679f + m * m) * 2 * engine.rateRatio;
    } else {
        const float f = engine.noteIncrement[note & 127];
        // A channel can be without a record after reattachInstruments; it then plays untempered.
        // The index is the note's place in the octave, taken after transposition.
        const int8_t cents = channel.instrument ? channel.instrument->temperament[note % 12] : 0;
        // A straight-line approximation of cents, since 0.059463 is the step of one semitone: 50
        // cents multiply the increment by about 1.0297.
        const float tempered = f + f * 0.059463f * 0.01f * cents;
        // 24 quarter tones add 1 to the ratio and 24 fine steps add 0.01, so multiplier 1 with 12
        // quarter tones and fine tune 24 gives 1.51.
        const float ratio =
            op.quarterTones * 0.0416666679f + op.multiplier + op.fineTune * 0.00041666668f;
        increment = ratio * tempered;
        // Keyboard pitch scaling stretches the keyboard around the centre note: 1/1000 of the
        // increment per semitone and unit of scale (a scale of 59 doubles every interval).
        if (op.keyboardPitchScale != 0) {
            // The line crosses zero far from the centre: 40 semitones below at scale 59 gives
            // -1.36. The clamp lifts that to 0.0625, so the factor cannot stop or reverse the
            // phase.
            const float stretch =
                static_cast<float>(note - op.keyboardCenter) * op.keyboardPitchScale * 0.001f + 1;
            increment *= std::clamp(stretch, kMinPitchStretch, kMaxPitchStretch);
        }
    }
    // The tuning applies to fixed-frequency operators too. A setting of 100 is stored as 0.06 and
    // raises the pitch by 6 percent.
    return increment * (channel.tuning + 1);
}

// Expects the note before transposition, because it transposes the note itself; passing
// channel.note back in would apply the transpose twice.
void setChannelPitch(FmEngine& engine, int channelIndex, uint8_t note)
{
    if (channelIndex < 0 || channelIndex >= kChannelCount)
        return;
    Channel& channel = engine.channels[channelIndex];
    channel.note = transposedNote(engine, channel, note);
    for (int k = 0; k < kOperatorCount; ++k)
        engine.lanes.increment[k][laneOf(engine, channelIndex)] =
            operatorIncrement(engine, channel, channel.operators[k], channel.note);
}

float operatorLevel(const ChannelOperator& op, uint8_t note, uint8_t noteVolume)
{
    const float s = op.velocitySensitivity;
    const float keyboard = static_cast<float>(note - op.keyboardCenter) * op.keyboardLevel + 1;
    // Sensitivity blends between full level and the volume curve: with s = 0.5 and a curve value
    // of 0.4 the factor is 0.7, and with s = 0 the note volume has no effect. The clamp comes
    // after the keyboard factor, so scaling can neither exceed 10000 nor turn the level negative.
    const float level = (volumeAt(noteVolume) * s + (1 - s)) * linearAt(op.volume) * keyboard;
    return std::clamp(level, 0.0f, 1.0f) * 5000 * 2;
}

void setLaneRouting(FmEngine& engine, int c)
{
    const Channel& channel = engine.channels[c];
    OperatorLanes& lanes = engine.lanes;
    const int column = laneOf(engine, c);
    // The indices address signals as rows of eight lanes within one group. Column 13 is lane 5 of
    // its group, so slot 2 becomes 2 * 8 + 5 = 21. They therefore depend on the column and go
    // stale when a channel moves.
    const int32_t lane = column % 8;
    for (int k = 0; k < kOperatorCount; ++k) {
        const ChannelOperator& op = channel.operators[k];
        lanes.modulatorA[k][column] = op.modulatorA * 8 + lane;
        lanes.modulatorB[k][column] = op.modulatorB * 8 + lane;
        lanes.mixSource[k][column] = op.mixSource * 8 + lane;
    }
    for (int k = 0; k < 4; ++k)
        lanes.busSource[k][column] = channel.operators[k].busSource * 8 + lane;
    lanes.feedbackSource[column] = channel.feedbackSource * 8 + lane;
}

namespace {

// Moves every column of the operator lanes to the order `laneOf` gives and records it.
void setLaneOrder(FmEngine& engine, const uint8_t* laneOf)
{
    // Every member of the lanes is rows of 24 four-byte values, one per column.
    static_assert(sizeof(OperatorLanes) % (kChannelCount * 4) == 0);
    constexpr size_t kRow = kChannelCount * 4;
    unsigned char* rows = reinterpret_cast<unsigned char*>(&engine.lanes);
    for (size_t r = 0; r < sizeof(OperatorLanes) / kRow; ++r) {
        // The row is copied first because the loop writes columns in a new order and would
        // otherwise overwrite values it has yet to read.
        unsigned char before[kRow];
        std::memcpy(before, rows + r * kRow, kRow);
        // The source is the old column still held in engine.laneOf, so that map may only be
        // updated after all rows have moved.
        for (int c = 0; c < kChannelCount; ++c)
            std::memcpy(rows + r * kRow + laneOf[c] * 4, before + engine.laneOf[c] * 4, 4);
    }
    engine.lanesInChannelOrder = true;
    for (int c = 0; c < kChannelCount; ++c) {
        engine.laneOf[c] = laneOf[c];
        engine.channelOf[laneOf[c]] = static_cast<uint8_t>(c);
        engine.lanesInChannelOrder = engine.lanesInChannelOrder && laneOf[c] == c;
    }
    // This table is derived from the order and must be rebuilt with it, or later laneBits calls
    // would use the old columns.
    engine.laneBitsOfByte = laneBitTable(laneOf);
}

} // namespace

void packLane(FmEngine& engine, int c)
{
    // Channel c is left out, so a note retriggered on an already sounding channel is judged only
    // by its neighbours.
    const uint32_t busy = laneBits(engine, engine.activeChannels & ~(1u << c));
    const int lane = engine.laneOf[c];
    if (!busy || busy >> (lane & ~7) & 0xFFu)
        return; // nothing else sounds, or its group of eight is synthesised anyway
    // Takes the first group that is partly busy. Channel c's own group has no busy column at this
    // point, so it is skipped as empty. If every other group is full or empty, the channel stays
    // where it is.
    for (int first = 0; first < kChannelCount; first += 8) {
        const unsigned group = busy >> first & 0xFFu;
        if (!group || group == 0xFFu)
            continue;
        // Trade columns with the idle channel in the group's first free column.
        const int free = first + __builtin_ctz(~group & 0xFFu);
        // The free column cannot be c's, as c's group was skipped, and its owner is idle because
        // busy covers every other active channel. With busy bits 00001011 the free column is the
        // group's third.
        const int other = engine.channelOf[free];
        uint8_t laneOf[kChannelCount];
        std::memcpy(laneOf, engine.laneOf.data(), sizeof laneOf);
        laneOf[c] = static_cast<uint8_t>(free);
        laneOf[other] = static_cast<uint8_t>(lane);
        setLaneOrder(engine, laneOf);
        // The move carried the old routing indices along, and those contain the lane number. Going
        // from lane 0 to lane 3, slot 2 must change from 16 to 19, for both traded channels.
        setLaneRouting(engine, c);
        setLaneRouting(engine, other);
        return;
    }
}

void playNote(FmEngine& engine, uint8_t instrumentIndex, uint8_t note, int channelIndex,
              uint8_t volume)
{
    if (channelIndex < 0 || channelIndex >= kChannelCount)
        return;
    Channel& channel = engine.channels[channelIndex];
    // A note that names its instrument restarts the envelopes; one that keeps the channel's
    // plays on from where they are, unless the record was converted anew.
    bool restart = instrumentIndex != 255;
    if (instrumentIndex == 255) {
        // There is no instrument to keep, so the note is dropped and the channel is left as it
        // was.
        if (!channel.instrument)
            return;
        // The record was written since it was converted: the note plays what it says now.
        if (!channel.instrumentLoaded && channel.instrumentIndex < engine.instrumentCount &&
            channel.instrumentIndex < engine.instruments.size()) {
            // Conversion zeroes the envelope levels, so the note has to restart its stages as
            // well, even though it named no instrument.
            loadInstrument(engine, channelIndex, channel.instrumentIndex);
            restart = true;
        }
    } else {
        // Both limits are tested because the count can be smaller than the array:
        // setInstrumentCount(0) keeps the records in place.
        if (instrumentIndex >= engine.instrumentCount ||
            instrumentIndex >= engine.instruments.size())
            return;
        if (instrumentIndex != channel.instrumentIndex || !channel.instrumentLoaded)
            loadInstrument(engine, channelIndex, instrumentIndex);
    }

    // With a note of 128 or more this block is skipped, but the channel is still packed and marked
    // active below.
    if (note < 128) {
        const float r = engine.rateRatio;
        channel.requestedNote = note;
        channel.unheard = true;
        // A release still waiting belongs to the previous note and must not cut off this one.
        channel.releaseWaiting = false;
        engine.notesUnheard = true;
        // Must follow the instrument load, whose transpose and ratios it uses, and precede the
        // level and rate loop, which reads the transposed channel.note.
        setChannelPitch(engine, channelIndex, note);
        if (volume < 100)
            channel.noteVolume = volume;
        if (channel.flags & kFlagResetLfo) {
            channel.lfoPhase = static_cast<uint32_t>(channel.lfoOffset) * 1024u;
            channel.lfoValue = 0;
            channel.lfoDelayCounter = 0;
            channel.lfoAmount = 0;
        }
        // Smooth transition: hold the old note's last sample and its slope, and let the render
        // crossfade from that into the new note instead of jumping.
        if ((channel.flags & kFlagSmoothTransition) && channel.carrierLevel > 0.1f &&
            (channel.resetEnvelope || channel.resetPhase)) {
            // The crossfade starts from the last two output samples. Their difference is limited
            // to 2000 either way before scaling by r, so a steep edge cannot send the held value
            // far off.
            channel.fadeHeld = channel.output;
            channel.fadeWeight = 1.0f;
            channel.fadeSlope =
                std::clamp(channel.output - channel.previousOutput, -2000.0f, 2000.0f) * r;
            // Higher notes get a smaller factor: 0.89 at note 60 and 0.83 at note 120.
            channel.fadeDecay = 0.95f - channel.note * 0.001f;
        }
        // 255 falls back to the remembered volume. Values of 100 to 254 are not remembered, yet
        // apply to this note, where the volume curve reads 0.
        const uint8_t level = volume == 255 ? channel.noteVolume : volume;
        OperatorLanes& lanes = engine.lanes;
        const int c = laneOf(engine, channelIndex);
        for (int k = 0; k < kOperatorCount; ++k) {
            ChannelOperator& op = channel.operators[k];
            lanes.level[k][c] = operatorLevel(op, channel.note, level);
            lanes.amplitude[k][c] = 0;
            op.attackRate = timeAt(static_cast<uint8_t>(
                                scaledTime(channel.note, op, op.keyboardAttackScale, op.attack))) *
                            r;
            const int d = scaledTime(channel.note, op, op.keyboardDecayScale, op.decay);
            // Turns a time-table value into a fraction per step: time * r = 0.1 gives about 0.095.
            op.decayRate = 1 - std::exp(-timeAt(static_cast<uint8_t>(d)) * r);
        }
        if (restart) {
            for (int k = 0; k < kOperatorCount; ++k) {
                // Without resetEnvelope the stages start over at the delay, but from the level and
                // signal the operator already has.
                if (channel.resetEnvelope) {
                    lanes.envelope[k][c] = 0;
                    lanes.signals[k][c] = 0;
                }
                // Rate 0 with target and factor both 1 leaves the pitch envelope neutral until
                // something sets new values.
                lanes.pitchRate[k][c] = 0;
                channel.operators[k].stageCounter = 0;
                lanes.pitchTarget[k][c] = 1;
                lanes.pitchFactor[k][c] = 1;
                lanes.envelopeStage[k][c] = kStageDelay;
            }
        }
    }
    // Packing can move the channel to another column, so it comes after the last write through the
    // column index c taken above.
    packLane(engine, channelIndex);
    channel.active = 1;
    channel.settled = false;
    engine.activeChannels |= 1u << channelIndex;
}

void releaseNote(FmEngine& engine, int channelIndex)
{
    if (channelIndex < 0 || channelIndex >= kChannelCount)
        return;
    Channel& channel = engine.channels[channelIndex];
    // A released channel holds note 255, so a second release, or one on an idle channel, does
    // nothing.
    if (!channel.active || channel.note > 127)
        return;
    OperatorLanes& lanes = engine.lanes;
    const int lane = laneOf(engine, channelIndex);
    for (int k = 0; k < kOperatorCount; ++k) {
        const ChannelOperator& op = channel.operators[k];
        // The channel stays active, so the release stage can still sound, while the pitch heads
        // for its release target.
        lanes.envelopeStage[k][lane] = kStageRelease;
        lanes.pitchRate[k][lane] = op.pitchReleaseRate;
        lanes.pitchTarget[k][lane] = op.pitchReleaseTarget;
    }
    channel.note = 255;
    channel.settled = false;
}

void releaseLiveNote(FmEngine& engine, int channelIndex)
{
    if (channelIndex < 0 || channelIndex >= kChannelCount)
        return;
    Channel& channel = engine.channels[channelIndex];
    // Only the request is recorded here; the lanes and channel.note stay untouched until
    // releaseWaitingNotes runs.
    if (channel.unheard && channel.active && channel.note <= 127) {
        channel.releaseWaiting = true;
        return;
    }
    releaseNote(engine, channelIndex);
}

void releaseWaitingNotes(FmEngine& engine) noexcept
{
    // The engine-wide flag spares the walk over all channels after blocks in which no note
    // started.
    if (!engine.notesUnheard)
        return;
    engine.notesUnheard = false;
    for (int c = 0; c < kChannelCount; ++c) {
        Channel& channel = engine.channels[c];
        channel.unheard = false;
        if (channel.releaseWaiting) {
            // Cleared before releasing, so a waiting release takes effect once.
            channel.releaseWaiting = false;
            releaseNote(engine, c);
        }
    }
}

void silenceAll(FmEngine& engine)
{
    for (Channel& channel : engine.channels) {
        channel.active = 0;
        channel.output = 0;
        channel.previousOutput = 0;
        channel.note = 255;
        // 255 equals no instrument number playNote accepts, so the next note that names an
        // instrument converts it again.
        channel.instrumentIndex = 255;
        channel.instrumentLoaded = false;
        channel.carrierLevel = 0;
        channel.settled = false;
    }
    OperatorLanes& lanes = engine.lanes;
    for (int k = 0; k < kOperatorCount; ++k) {
        for (int c = 0; c < kChannelCount; ++c) {
            lanes.amplitude[k][c] = 0;
            lanes.envelope[k][c] = 0;
            lanes.envelopeStage[k][c] = kStageOff;
        }
    }
    // The reverb keeps its own samples, which would go on sounding after the channels are cleared.
    std::fill(engine.reverbBuffer.begin(), engine.reverbBuffer.end(), 0.0f);
}

void validateInstrument(Instrument& instrument)
{
    // Reads the byte as signed whatever the field's type, so 200 counts as -56 and becomes the
    // lower limit. limitUnsigned would bring the same byte to the upper limit instead.
    auto clampSigned = [](auto& field, int lo, int hi) {
        field = static_cast<std::remove_reference_t<decltype(field)>>(
            std::clamp(static_cast<int>(static_cast<int8_t>(field)), lo, hi));
    };
    auto limitUnsigned = [](uint8_t& field, int hi) {
        field = static_cast<uint8_t>(std::min<int>(field, hi));
    };

    std::memcpy(instrument.magic, "QRVI", 4);
    clampSigned(instrument.lfoWave, 0, 19);
    clampSigned(instrument.volume, 0, 99);
    clampSigned(instrument.feedbackSource, 0, 5);
    clampSigned(instrument.transpose, -12, 12);
    clampSigned(instrument.tuning, -100, 100);
    for (int8_t& source : instrument.busSources)
        clampSigned(source, -1, 5);
    for (InstrumentOperator& op : instrument.operators) {
        clampSigned(op.volume, 0, 99);
        clampSigned(op.envDelay, 0, 70);
        clampSigned(op.envAttack, 0, 99);
        clampSigned(op.envHold, 0, 80);
        clampSigned(op.envDecay, 0, 99);
        clampSigned(op.envSustain, 0, 99);
        clampSigned(op.envRelease, -99, 99);
        // A fixed-frequency operator uses the multiplier as the base of its frequency, squared in
        // operatorIncrement, so it keeps the full byte range.
        if (!op.fixedFrequency)
            limitUnsigned(op.multiplier, 40);
        limitUnsigned(op.quarterTones, 24);
        clampSigned(op.fineTune, -100, 100);
        clampSigned(op.waveform, 0, 7);
        limitUnsigned(op.phaseOffset, 31);
        clampSigned(op.pitchDecay, 0, 99);
        clampSigned(op.pitchReleaseTime, 0, 99);
        clampSigned(op.pitchInitial, -99, 99);
        clampSigned(op.pitchRelease, -99, 99);
        clampSigned(op.modulatorA, -1, 5);
        // The extra value 6 selects the bus, which loadInstrument accepts on input B only.
        clampSigned(op.modulatorB, -1, 6);
        clampSigned(op.mixSource, -1, 5);
    }

    // No operator modulates itself, and no two operators modulate each other through the same
    // input: the lower-numbered operator keeps its link.
    InstrumentOperator* ops = instrument.operators;
    for (int k = 0; k < kOperatorCount; ++k) {
        if (ops[k].modulatorA == k)
            ops[k].modulatorA = -1;
        if (ops[k].modulatorB == k)
            ops[k].modulatorB = -1;
    }
    // If operators 1 and 3 read each other through A, the pass for k = 1 clears operator 3's link
    // and the pass for k = 3 finds nothing left. Pairs crossing from A to B, and rings of three or
    // more, are kept.
    for (int k = 0; k < kOperatorCount; ++k) {
        for (int j = 0; j < kOperatorCount; ++j) {
            if (j == k)
                continue;
            if (ops[k].modulatorA == j && ops[j].modulatorA == k)
                ops[j].modulatorA = -1;
            if (ops[k].modulatorB == j && ops[j].modulatorB == k)
                ops[j].modulatorB = -1;
        }
    }
    bool anyMixed = false;
    for (const InstrumentOperator& op : instrument.operators)
        anyMixed = anyMixed || op.mixSource >= 0;
    // With no mix source at all the operators would add nothing to the mix, so each one is given
    // its own output.
    if (!anyMixed) {
        for (int k = 0; k < kOperatorCount; ++k)
            ops[k].mixSource = static_cast<int8_t>(k);
    }
}

void setDefaultInstrument(FmEngine& engine, int index)
{
    // Checked against the array size, not instrumentCount, because setInstrumentCount fills new
    // records before it raises the count.
    if (index < 0 || static_cast<size_t>(index) >= engine.instruments.size())
        return;
    Instrument& instrument = engine.instruments[index];
    // Every byte the record does not name here is 0; the defaults of InstrumentOperator (no
    // mix source, no modulators) are not those of a zeroed file slot.
    std::memset(static_cast<void*>(&instrument), 0, sizeof instrument);
    std::memcpy(instrument.magic, "QRVI", 4);
    instrument.version = 1;
    std::memcpy(instrument.name, "Default", 8);
    instrument.volume = 99;
    for (int k = 0; k < kOperatorCount; ++k) {
        InstrumentOperator& op = instrument.operators[k];
        // A zero here would name operator 0, so the mix source and both modulators have to be
        // written after the memset.
        op.mixSource = static_cast<int8_t>(k);
        op.modulatorA = -1;
        op.modulatorB = -1;
    }
    // Only this operator gets a volume; the others stay at volume 0 from the memset.
    InstrumentOperator& first = instrument.operators[0];
    first.multiplier = 1;
    first.volume = 99;
    first.envAttack = 99;
    first.envRelease = 99;
}

void instrumentChanged(FmEngine& engine, int index)
{
    // Only the flag changes. The record has not moved, so channel.instrument still points at it.
    for (Channel& channel : engine.channels)
        if (channel.instrumentIndex == index)
            channel.instrumentLoaded = false;
}

void reattachInstruments(FmEngine& engine)
{
    for (Channel& channel : engine.channels) {
        channel.instrumentLoaded = false;
        // The count must already have its new value. It is at most 255, so a channel holding 255
        // always ends up without a record.
        if (channel.instrumentIndex < engine.instrumentCount) {
            channel.instrument = &engine.instruments[channel.instrumentIndex];
        } else {
            channel.instrument = nullptr;
            channel.instrumentIndex = 255;
        }
    }
}

int setInstrumentCount(FmEngine& engine, int count)
{
    if (count < 0 || count > kMaxInstruments)
        return 0;
    EngineLock hold(engine.lock);
    // Count 0 hides the records without freeing them. Raising the count again brings them back,
    // since only entries beyond the old array size are filled with defaults.
    if (count == 0 && !engine.instruments.empty()) {
        engine.instrumentCount = 0;
        reattachInstruments(engine);
        return 1;
    }
    const size_t old = engine.instruments.size();
    try {
        engine.instruments.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        // The count is still the old one here, so a failed resize changes nothing the channels
        // rely on.
        return 0;
    }
    for (size_t i = old; i < engine.instruments.size(); ++i)
        setDefaultInstrument(engine, static_cast<int>(i));
    engine.instrumentCount = static_cast<uint8_t>(count);
    reattachInstruments(engine);
    return 1;
}

void removeInstrument(FmEngine& engine, int index)
{
    EngineLock hold(engine.lock);
    if (index < 0 || index >= engine.instrumentCount)
        return;
    // Removing instrument 3 empties every cell that names 3, including its note and effects, and
    // turns 5 into 4, so the remaining cells keep their sound.
    for (std::vector<PatternCell>& cells : engine.patternData) {
        for (PatternCell& cell : cells) {
            if (cell.instrument == index)
                cell = PatternCell{};
            else if (cell.instrument != kEmpty && cell.instrument > index)
                --cell.instrument;
        }
    }
    // The emptied cells may have held the M, X or T effects the row states are built from.
    std::atomic_ref<uint32_t>(engine.rowStateValid).store(0, std::memory_order_relaxed);
    // The last record is never erased: its cells are emptied, but the count stays at 1 and no
    // pointer moves.
    if (engine.instrumentCount == 1)
        return;
    engine.instruments.erase(engine.instruments.begin() + index);
    engine.instrumentCount = static_cast<uint8_t>(engine.instrumentCount - 1);
    // Channels are renumbered by the same rule as the cells, and before reattachInstruments, which
    // looks records up by the new numbers. A channel on the removed instrument gets 255 and so
    // loses its pointer.
    for (Channel& channel : engine.channels) {
        if (channel.instrumentIndex == index)
            channel.instrumentIndex = 255;
        else if (channel.instrumentIndex != 255 && channel.instrumentIndex > index)
            --channel.instrumentIndex;
    }
    reattachInstruments(engine);
}

} // namespace quorvel

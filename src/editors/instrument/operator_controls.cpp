/*
 * Defines the operator sliders as a constant table, each row pairing a slider's look and range
 * with a getter and a setter for one InstrumentOperator field. A caller walks the rows and reads
 * or writes a record through those two pointers, without naming the fields. The rows are also
 * addressed by position, so inserting or reordering one means changing OperatorControlIndex with
 * it.
 */
#include "editors/instrument/operator_controls.h"

#include <iterator>

namespace quorvel {
namespace {

// Each field named as Member yields its own plain function, whose address fits the table's get
// pointer whatever the field's type.
template <auto Member> int getField(const InstrumentOperator& op)
{
    return op.*Member;
}

template <auto Member> void setField(InstrumentOperator& op, int value)
{
    using Field = std::remove_reference_t<decltype(op.*Member)>;
    // Narrows the int to the field's own type without a check, so a row's range times its step has
    // to fit that type.
    op.*Member = static_cast<Field>(value);
}

template <auto Member>
constexpr OperatorControl control(const char* label, int x, int y, int width, int min, int max,
                                  int initial, int step = 1)
{
    // Follows the member order of OperatorControl. The step defaults to 1; "Center note" passes 2,
    // so its slider range 0..60 covers field values 0..120.
    return {label, x, y, width, min, max, initial, &getField<Member>, &setField<Member>, step};
}

using Op = InstrumentOperator;

// The Mult slider's range follows the Ratio / Fixed switch; its row holds the ratio range.
const OperatorControl kControls[] = {
    control<&Op::volume>("Volume", 180, 5, 130, 0, 99, 99),
    control<&Op::waveform>("Wave", 321, 5, 60, 0, 7, 0),
    control<&Op::phaseOffset>("Offs.", 382, 5, 60, 0, 31, 0),
    control<&Op::multiplier>("Mult", 160, 50, 150, 0, kRatioMax, 1),
    control<&Op::quarterTones>("\u00BCtone", 160, 70, 75, 0, 24, 0),
    control<&Op::fineTune>("Fine", 236, 70, 74, -100, 100, 0),
    control<&Op::envDelay>("Delay", 0, 50, 150, 0, 70, 0),
    control<&Op::envInitialLevel>("Initial level", 0, 70, 150, 0, 99, 0),
    control<&Op::envAttack>("Attack", 0, 90, 150, 1, 99, 99),
    control<&Op::envHold>("Hold", 0, 110, 150, 0, 80, 0),
    control<&Op::envDecay>("Decay", 20, 130, 130, 0, 99, 38),
    control<&Op::envSustain>("Sustain", 0, 150, 150, 0, 99, 0),
    control<&Op::envRelease>("Release", 0, 170, 150, -99, 99, 38),
    control<&Op::pitchInitial>("Initial freq", 160, 120, 150, -99, 99, 0),
    control<&Op::pitchDecay>("Decay time", 160, 140, 150, 0, 99, 0),
    control<&Op::pitchRelease>("Release freq", 160, 160, 150, -99, 99, 0),
    control<&Op::pitchReleaseTime>("Release time", 160, 180, 150, 0, 99, 0),
    control<&Op::keyboardCenter>("Center note", 321, 70, 150, 0, 60, 20, 2),
    control<&Op::keyboardLevelScale>("Volume scale", 321, 90, 150, -127, 127, 0),
    control<&Op::keyboardAttackScale>("Attack", 321, 110, 75, -48, 48, 0),
    control<&Op::keyboardDecayScale>("Decay", 397, 110, 74, -48, 48, 0),
    control<&Op::velocitySensitivity>("VelSense", 321, 130, 150, 0, 99, 99),
    control<&Op::lfoFm>("FM", 351, 180, 59, 0, 99, 0),
    control<&Op::lfoAm>("AM", 411, 180, 60, 0, 99, 0),
};

// The panel indexes the center note row without a bounds check, so the table must reach that far.
static_assert(std::size(kControls) > kControlCenterNote);

} // namespace

const OperatorControl* operatorControls()
{
    return kControls;
}

size_t operatorControlCount()
{
    return std::size(kControls);
}

} // namespace quorvel

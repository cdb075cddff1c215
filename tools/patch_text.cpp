/*
 * Turns the text of the patch library into Patch records, line by line. parsePatches() feeds
 * numbered lines to one Parser, which appends a patch at each [path] header and applies later
 * settings to the patch at the back of the list, so they take effect in the order written. Plain
 * numeric settings are looked up in two tables of ranges and setters, and number() checks the
 * range before a setter narrows the value. The first failure stops the parse and leaves its line
 * and reason in the PatchError. Checks on complete patches wait until the text ends.
 */
#include "patch_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <sstream>

namespace quorvel::tools {

namespace {

// Carriage returns count as blanks, so text with Windows line ends parses the same. Once the first
// search has found a character the second must find one too, so b needs no check.
std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Succeeds only when the number takes up the whole string: from_chars stops at the first character
// it can't use, so "12x" leaves p short of the end and fails. An empty string, a leading + and an
// overflowing value fail as well.
bool toInt(const std::string& s, int& out)
{
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

bool toFloat(const std::string& s, float& out)
{
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return ec == std::errc() && p == end;
}

std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

Instrument freshInstrument()
{
    Instrument ins;
    ins.volume = 80;
    ins.resetEnvelope = 1;
    ins.flags = kFlagSmoothTransition | kFlagTransposable;
    for (InstrumentOperator& op : ins.operators) {
        op.keyboardCenter = 60;
        op.envAttack = 99;
        op.envSustain = 99;
        op.envRelease = 60;
    }
    return ins;
}

struct Range {
    int low, high;
};

// A numeric operator setting: where it lives and which values it takes.
struct OperatorField {
    Range range;
    void (*set)(InstrumentOperator&, int);
};

// Builds one table entry. The lambda captures nothing, so it converts to the plain function
// pointer in OperatorField, and decltype lets one macro write members of different types. The cast
// doesn't check anything, so low and high must fit the member.
#define FIELD(key, member, low, high)                                                              \
    {                                                                                              \
        key,                                                                                       \
        {                                                                                          \
            {low, high}, [](InstrumentOperator& op, int v) {                                       \
                op.member = static_cast<decltype(op.member)>(v);                                   \
            }                                                                                      \
        }                                                                                          \
    }

const std::map<std::string, OperatorField> kOperatorFields = {
    FIELD("mult", multiplier, 0, 255),
    FIELD("qt", quarterTones, 0, 24),
    FIELD("fine", fineTune, -100, 100),
    FIELD("vol", volume, 0, 99),
    FIELD("delay", envDelay, 0, 70),
    FIELD("init", envInitialLevel, 0, 99),
    FIELD("atk", envAttack, 0, 99),
    FIELD("hold", envHold, 0, 80),
    FIELD("dec", envDecay, 0, 99),
    FIELD("sus", envSustain, 0, 99),
    FIELD("rel", envRelease, -99, 99),
    FIELD("kls", keyboardLevelScale, -128, 127),
    FIELD("kas", keyboardAttackScale, -128, 127),
    FIELD("kds", keyboardDecayScale, -128, 127),
    FIELD("vel", velocitySensitivity, -99, 99),
    FIELD("lfofm", lfoFm, 0, 99),
    FIELD("lfoam", lfoAm, 0, 99),
    FIELD("wave", waveform, 0, 7),
    FIELD("fixed", fixedFrequency, 0, 1),
    FIELD("center", keyboardCenter, 0, 127),
    FIELD("kps", keyboardPitchScale, -128, 127),
    FIELD("pinit", pitchInitial, -99, 99),
    FIELD("pdec", pitchDecay, 0, 99),
    FIELD("prel", pitchRelease, -99, 99),
    FIELD("preltime", pitchReleaseTime, 0, 99),
    FIELD("loop", envelopeLoop, 0, 1),
    FIELD("mute", muted, 0, 1),
    FIELD("phase", phaseOffset, 0, 31),
};

#undef FIELD

struct HeaderField {
    Range range;
    void (*set)(Instrument&, int);
};

// Changes one bit and leaves the others alone, since several header settings share the flags.
void setFlag(Instrument& ins, uint8_t flag, int on)
{
    ins.flags = static_cast<uint8_t>(on ? ins.flags | flag : ins.flags & ~flag);
}

// The ranges apply to the number as written, and a setter may still convert it: fbsource counts
// operators from 1 in the text and from 0 in the record, so 1..6 is stored as 0..5.
const std::map<std::string, HeaderField> kHeaderFields = {
    {"volume", {{0, 99}, [](Instrument& i, int v) { i.volume = uint8_t(v); }}},
    {"feedback", {{0, 99}, [](Instrument& i, int v) { i.feedback = uint8_t(v); }}},
    {"fbsource", {{1, 6}, [](Instrument& i, int v) { i.feedbackSource = uint8_t(v - 1); }}},
    {"lfowave", {{0, 19}, [](Instrument& i, int v) { i.lfoWave = uint8_t(v); }}},
    {"lfospeed", {{0, 99}, [](Instrument& i, int v) { i.lfoSpeed = uint8_t(v); }}},
    {"lfodelay", {{0, 99}, [](Instrument& i, int v) { i.lfoDelay = uint8_t(v); }}},
    {"lfoattack", {{0, 99}, [](Instrument& i, int v) { i.lfoAttack = uint8_t(v); }}},
    {"lfooffset", {{0, 31}, [](Instrument& i, int v) { i.lfoOffset = uint8_t(v); }}},
    {"tuning", {{-100, 100}, [](Instrument& i, int v) { i.tuning = int8_t(v); }}},
    {"transpose", {{-12, 12}, [](Instrument& i, int v) { i.transpose = int8_t(v); }}},
    {"resetenv", {{0, 1}, [](Instrument& i, int v) { i.resetEnvelope = uint8_t(v); }}},
    {"resetphase", {{0, 1}, [](Instrument& i, int v) { i.resetPhase = uint8_t(v); }}},
    {"resetlfo", {{0, 1}, [](Instrument& i, int v) { setFlag(i, kFlagResetLfo, v); }}},
    {"smooth", {{0, 1}, [](Instrument& i, int v) { setFlag(i, kFlagSmoothTransition, v); }}},
    {"transposable", {{0, 1}, [](Instrument& i, int v) { setFlag(i, kFlagTransposable, v); }}},
};

// Works on the caller's list directly, so patches read before a failure stay in it. The current
// patch is looked up with back() on each line instead of being kept, because push_back may move
// the elements.
class Parser {
  public:
    Parser(std::vector<Patch>& patches, PatchError& error) : m_patches(patches), m_error(error) {}

    bool line(int number, std::string text)
    {
        m_line = number;
        // A # cuts the line wherever it stands, so no value can contain one, not even a name.
        // Cutting before trim() also removes the blanks in front of the comment.
        if (const size_t hash = text.find('#'); hash != std::string::npos)
            text.resize(hash);
        text = trim(text);
        if (text.empty())
            return true;
        if (text.front() == '[') {
            if (text.back() != ']' || text.size() < 3)
                return fail("a patch header is [path]");
            const std::string path = trim(text.substr(1, text.size() - 2));
            for (const Patch& p : m_patches)
                if (p.path == path)
                    return fail("patch " + path + " is defined twice");
            // The new patch has no notes yet; they must come from a notes line or through base, or
            // parsePatches() refuses the patch at the end.
            m_patches.push_back({path, freshInstrument(), PatchClass::Sustained, 0, {}, true});
            return true;
        }
        if (m_patches.empty())
            return fail("a setting before the first [path]");
        const size_t eq = text.find('=');
        if (eq == std::string::npos)
            return fail("expected key = value");
        const std::string key = trim(text.substr(0, eq));
        const std::string value = trim(text.substr(eq + 1));
        Patch& patch = m_patches.back();
        // Only op1 to op6 match and are passed on as index 0..5. A key like op7 falls through to
        // headerLine() and is reported as an unknown setting.
        if (key.size() == 3 && key.compare(0, 2, "op") == 0 && key[2] >= '1' && key[2] <= '6')
            return operatorLine(patch.instrument, key[2] - '1', value);
        return headerLine(patch, key, value);
    }

  private:
    bool fail(const std::string& message)
    {
        m_error = {m_line, message};
        return false;
    }

    // out is written before the range test and may hold a refused value when this returns false,
    // so callers use it only after success.
    bool number(const std::string& text, Range range, int& out)
    {
        if (!toInt(text, out))
            return fail("not a number: " + text);
        if (out < range.low || out > range.high)
            return fail(text + " is outside " + std::to_string(range.low) + ".." +
                        std::to_string(range.high));
        return true;
    }

    bool headerLine(Patch& patch, const std::string& key, const std::string& value)
    {
        Instrument& ins = patch.instrument;
        if (key == "name") {
            if (value.empty() || value.size() > 23)
                return fail("a name has 1 to 23 characters");
            // The zero fill removes the tail of a longer name taken over from a base; without it,
            // Bell over Marimba would leave Bellmba.
            std::memset(ins.name, 0, sizeof ins.name);
            std::memcpy(ins.name, value.data(), value.size());
            return true;
        }
        if (key == "base") {
            // Copies the complete earlier patch, notes and class included, over the current one.
            // Whatever was set above the base line is lost, so base belongs directly under the
            // header. The current patch is skipped in the search, so a patch that names itself
            // gets an error.
            for (const Patch& p : m_patches)
                if (&p != &patch && p.path == value) {
                    // The assignment overwrites the path too; without putting it back, the list
                    // would hold two patches under the base's path.
                    const std::string path = patch.path;
                    patch = p;
                    patch.path = path;
                    return true;
                }
            return fail("no earlier patch " + value);
        }
        if (key == "class")
            return classLine(patch, value);
        if (key == "pitched") {
            int v;
            if (!number(value, {0, 1}, v))
                return false;
            patch.pitched = v != 0;
            return true;
        }
        if (key == "notes") {
            // A new list replaces one inherited from a base instead of adding to it.
            patch.notes.clear();
            for (const std::string& w : words(value)) {
                int n;
                if (!number(w, {0, 127}, n))
                    return false;
                patch.notes.push_back(n);
            }
            return !patch.notes.empty() || fail("notes needs at least one note");
        }
        if (key == "temperament") {
            const std::vector<std::string> w = words(value);
            if (w.size() != 12)
                return fail("temperament has 12 numbers");
            for (int k = 0; k < 12; ++k) {
                int v;
                if (!number(w[k], {-100, 100}, v))
                    return false;
                ins.temperament[k] = int8_t(v);
            }
            return true;
        }
        const auto it = kHeaderFields.find(key);
        if (it == kHeaderFields.end())
            return fail("unknown setting " + key);
        int v;
        if (!number(value, it->second.range, v))
            return false;
        it->second.set(ins, v);
        return true;
    }

    // The word count is part of the match: sustained takes no length and the other two need one,
    // so "percussive" alone or "sustained 2" ends at the last message.
    bool classLine(Patch& patch, const std::string& value)
    {
        const std::vector<std::string> w = words(value);
        if (w.size() == 1 && w[0] == "sustained") {
            patch.kind = PatchClass::Sustained;
            patch.naturalSeconds = 0;
            return true;
        }
        if (w.size() == 2 && (w[0] == "percussive" || w[0] == "drum")) {
            patch.kind = w[0] == "drum" ? PatchClass::Drum : PatchClass::Percussive;
            if (patch.kind == PatchClass::Drum)
                patch.pitched = false;
            if (!toFloat(w[1], patch.naturalSeconds) || patch.naturalSeconds <= 0)
                return fail("the natural length is a number of seconds");
            return true;
        }
        return fail("class is sustained, percussive <seconds> or drum <seconds>");
    }

    // Tokens change only what they name, so a second line for the same operator builds on the
    // first. k counts from 0 while targets in the text count from 1. Tokens are split at blanks,
    // so key=value must be written without spaces.
    bool operatorLine(Instrument& ins, int k, const std::string& value)
    {
        InstrumentOperator& op = ins.operators[k];
        for (const std::string& token : words(value)) {
            if (token == "out") {
                op.mixSource = int8_t(k);
                continue;
            }
            if (token == "mute") {
                op.muted = 1;
                continue;
            }
            // The link is stored at the target, not at this operator. For "op1 = >2,3" index 0
            // goes into operators[1] and operators[2], in modulatorA if that is negative, meaning
            // free, and otherwise in modulatorB. The order of the lines thus decides which input a
            // modulator gets, and inputs filled by a base stay taken.
            if (token.front() == '>') {
                std::istringstream targets(token.substr(1));
                for (std::string t; std::getline(targets, t, ',');) {
                    int target;
                    if (!number(t, {1, 6}, target))
                        return false;
                    if (target - 1 == k)
                        return fail("an operator cannot modulate itself (use feedback)");
                    InstrumentOperator& to = ins.operators[target - 1];
                    if (to.modulatorA < 0)
                        to.modulatorA = int8_t(k);
                    else if (to.modulatorB < 0)
                        to.modulatorB = int8_t(k);
                    else
                        return fail("operator " + t + " already has two modulators");
                }
                continue;
            }
            const size_t eq = token.find('=');
            if (eq == std::string::npos)
                return fail("expected key=value, out or >N: " + token);
            const auto it = kOperatorFields.find(token.substr(0, eq));
            if (it == kOperatorFields.end())
                return fail("unknown operator setting " + token.substr(0, eq));
            int v;
            if (!number(token.substr(eq + 1), it->second.range, v))
                return false;
            it->second.set(op, v);
        }
        return true;
    }

    std::vector<Patch>& m_patches;
    PatchError& m_error;
    int m_line = 0;
};

} // namespace

// patches is appended to, not cleared, and the closing checks cover everything in it. They can't
// be made line by line, since out and notes may come anywhere in a patch, so their errors carry
// the number of the last line read.
bool parsePatches(const std::string& text, std::vector<Patch>& patches, PatchError& error)
{
    Parser parser(patches, error);
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);)
        if (!parser.line(++number, line))
            return false;
    for (const Patch& p : patches) {
        bool heard = false;
        for (const InstrumentOperator& op : p.instrument.operators)
            heard = heard || op.mixSource >= 0;
        if (!heard) {
            error = {number, p.path + " has no operator marked out"};
            return false;
        }
        if (p.notes.empty()) {
            error = {number, p.path + " has no notes"};
            return false;
        }
    }
    return true;
}

} // namespace quorvel::tools

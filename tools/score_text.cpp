/*
 * Reads a score line by line into a Score and stops at the first error, giving its line and
 * message. parseScore feeds one Parser and then calls finish, which must come last because it
 * completes work that no further line would trigger. A channel line is not parsed when met: it
 * waits in m_pending so that "+" lines can extend it, and the next header, setting or channel line
 * flushes it into the cells of the current part. Settings go straight into the Score, so after a
 * failure it holds whatever was read before.
 */
#include "score_text.h"

#include <cctype>
#include <charconv>
#include <sstream>

namespace quorvel::tools {

namespace {

// The set includes "\r", so text with CRLF line ends reads the same. Blanks alone give an empty
// string, returned before the subtraction could use npos.
std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The whole string must be the number: from_chars takes a prefix, so "12x" parses as 12 and is
// then rejected because p stops short of end. Leading blanks and "+" are refused, a minus sign is
// not.
bool toInt(const std::string& s, int& out, int base = 10)
{
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out, base);
    return !s.empty() && ec == std::errc() && p == end;
}

bool toFloat(const std::string& s, float& out)
{
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, out);
    return !s.empty() && ec == std::errc() && p == end;
}

// "C4" = 60, "C#4" = 61, "Bb2" = 46.
bool noteNumber(const std::string& s, int& note)
{
    static const int base[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (s.size() < 2 || s[0] < 'A' || s[0] > 'G')
        return false;
    int n = base[s[0] - 'A'];
    size_t i = 1;
    if (s[i] == '#')
        ++n, ++i;
    else if (s[i] == 'b')
        --n, ++i;
    int octave;
    if (!toInt(s.substr(i), octave))
        return false;
    // Octave -1 starts at note 0. For "Bb2" this is 11 - 1 + 3 * 12 = 46. The accidental counts
    // before the range test, so "G9" gives 127 and passes while "G#9" gives 128 and fails.
    note = n + (octave + 1) * 12;
    return note >= 0 && note <= 127;
}

class Parser {
  public:
    explicit Parser(Score& score) : m_score(score) {}

    bool line(int number, const std::string& raw, ScoreError& error)
    {
        m_line = number;
        m_error = &error;
        // "#" starts a comment at the start of a line or after a space; elsewhere it is a sharp.
        std::string text = raw;
        for (size_t k = 0; k < text.size(); ++k)
            if (text[k] == '#' && (k == 0 || text[k - 1] == ' ' || text[k - 1] == '\t')) {
                text.resize(k);
                break;
            }
        text = trim(text);
        // Blank and comment lines return before the flush, so they may stand between a channel
        // line and its continuations.
        if (text.empty())
            return true;
        if (text[0] == '+') {
            if (m_pending.empty())
                return fail("a continuation without a channel line");
            m_pending.push_back(' ');
            m_pending += text.substr(1);
            return true;
        }
        // Done before a header or setting takes effect, since the waiting line belongs to the part
        // and row count in force until now.
        if (!flush())
            return false;
        if (text[0] == '[') {
            if (text.back() != ']')
                return fail("a part header is [name]");
            if (m_part && !checkPart())
                return false;
            m_score.parts.push_back({trim(text.substr(1, text.size() - 2)), 0, {}});
            // Taken afresh after each push_back, which may move the vector's elements and leave
            // the earlier pointer dangling.
            m_part = &m_score.parts.back();
            return true;
        }
        if (isChannelLine(text)) {
            if (!m_part || m_part->rows == 0)
                return fail("a channel line outside a part, or before its rows");
            m_pending = text;
            m_pendingLine = number;
            return true;
        }
        const size_t eq = text.find('=');
        if (eq == std::string::npos)
            return fail("expected key = value");
        return setting(trim(text.substr(0, eq)), trim(text.substr(eq + 1)));
    }

    // Flushes the last channel line, which has no successor to do it, and checks the last part.
    // The order can be checked only here, because it is a song setting and so is read before the
    // first part header.
    bool finish(ScoreError& error)
    {
        m_error = &error;
        if (!flush() || (m_part && !checkPart()))
            return false;
        if (m_score.order.empty())
            return fail("no order");
        for (const std::string& name : m_score.order) {
            bool found = false;
            for (const ScorePart& p : m_score.parts)
                found = found || p.name == name;
            if (!found)
                return fail("order names an unknown part " + name);
        }
        return true;
    }

  private:
    // The "i" must come before the first colon and no "=" may precede that colon. Without any "=",
    // find returns npos, which is greater than the colon's position, so the test still holds.
    static bool isChannelLine(const std::string& text)
    {
        // "12 i3: ..." - a channel number, an instrument and a colon.
        const size_t colon = text.find(':');
        if (colon == std::string::npos || text.empty() ||
            !std::isdigit(static_cast<unsigned char>(text[0])))
            return false;
        return text.substr(0, colon).find('i') != std::string::npos && text.find('=') > colon;
    }

    bool fail(const std::string& message)
    {
        *m_error = {m_line, message};
        return false;
    }

    // Both bounds are allowed values. On failure `out` may already hold the rejected number, so it
    // counts only when the result is true.
    bool number(const std::string& s, int low, int high, int& out)
    {
        if (!toInt(s, out) || out < low || out > high)
            return fail("expected a number " + std::to_string(low) + ".." + std::to_string(high) +
                        ": " + s);
        return true;
    }

    bool setting(const std::string& key, const std::string& value)
    {
        // m_part is never set back to null, so all song settings must come before the first part
        // header.
        if (m_part) {
            if (key == "rows") {
                if (!number(value, 1, kMaxRows, m_part->rows))
                    return false;
                m_part->cells.assign(size_t(m_part->rows) * kChannelCount, PatternCell{});
                return true;
            }
            return fail("only rows and channel lines belong to a part");
        }
        if (key == "title" || key == "author") {
            if (value.size() > 63)
                return fail(key + " has at most 63 characters");
            (key == "title" ? m_score.title : m_score.author) = value;
            return true;
        }
        if (key == "comments") {
            if (!m_score.comments.empty())
                m_score.comments += '\n';
            m_score.comments += value;
            return m_score.comments.size() <= 255 || fail("comments have at most 255 characters");
        }
        if (key == "tempo")
            return number(value, 1, 255, m_score.tempo);
        if (key == "rowsperbeat")
            return number(value, 1, 32, m_score.rowsPerBeat);
        if (key == "globalvolume")
            return number(value, 0, 99, m_score.globalVolume);
        if (key == "transpose")
            return number(value, -12, 12, m_score.transpose);
        if (key == "reverb" || key == "room") {
            float& f = key == "reverb" ? m_score.reverb : m_score.room;
            // A value such as "nan" parses but fails f >= 0, so it is rejected too.
            return (toFloat(value, f) && f >= 0 && f <= 1.59f) || fail(key + " is 0..1.59");
        }
        if (key == "order") {
            std::istringstream in(value);
            for (std::string w; in >> w;)
                m_score.order.push_back(w);
            return true;
        }
        std::istringstream words(key);
        std::string kind, index;
        words >> kind >> index;
        int n;
        if (kind == "instrument") {
            if (!number(index, 0, 254, n))
                return false;
            // Slots may come in any order. Naming slot 5 first makes six entries, with 0 to 4 left
            // as empty paths and volume -1 until their own lines fill them; buildSong refuses a
            // slot that is still empty.
            if (size_t(n) >= m_score.instruments.size()) {
                m_score.instruments.resize(size_t(n) + 1);
                m_score.instrumentVolumes.resize(size_t(n) + 1, -1);
            }
            std::istringstream in(value);
            std::string path, word, volume;
            in >> path >> word >> volume;
            int v = -1;
            if (!word.empty() && (word != "volume" || !number(volume, 0, 99, v)))
                return false;
            m_score.instruments[size_t(n)] = path;
            m_score.instrumentVolumes[size_t(n)] = v;
            return true;
        }
        if (kind == "channel") {
            if (!number(index, 0, kChannelCount - 1, n))
                return false;
            std::istringstream in(value);
            std::string name, v;
            while (in >> name >> v) {
                int x;
                if (name == "pan" && number(v, 0, 255, x))
                    m_score.channels[n].pan = x;
                else if (name == "volume" && number(v, 0, 99, x))
                    m_score.channels[n].volume = x;
                else if (name == "reverb" && number(v, 0, 99, x))
                    m_score.channels[n].reverb = x;
                else
                    return fail("channel settings are pan, volume and reverb");
            }
            return true;
        }
        return fail("unknown setting " + key);
    }

    // Expands "( ... )*N" groups into a flat list of events.
    bool expand(std::istringstream& in, std::vector<std::string>& out, int depth)
    {
        // Each call reads one nesting level. The stream is shared, so the caller goes on right
        // after the ")" that ended the inner call. "( C4 ( . ) *2 ) *3" gives "C4 . ." three
        // times, nine events.
        for (std::string w; in >> w;) {
            if (w == "(") {
                std::vector<std::string> group;
                if (!expand(in, group, depth + 1))
                    return false;
                std::string times;
                if (!(in >> times) || times.size() < 2 || times[0] != '*')
                    return fail("a group ends with ) *N");
                int n;
                if (!number(times.substr(1), 1, 256, n))
                    return false;
                for (int k = 0; k < n; ++k)
                    out.insert(out.end(), group.begin(), group.end());
                continue;
            }
            if (w == ")")
                return depth > 0 || fail("an unmatched )");
            out.push_back(w);
        }
        return depth == 0 || fail("an unclosed (");
    }

    // Parses the waiting channel line, if there is one. Meanwhile m_line is the line where it
    // began, so that errors name that one and not the later line that caused the flush; success
    // puts the newer number back.
    bool flush()
    {
        if (m_pending.empty())
            return true;
        const int line = m_line;
        m_line = m_pendingLine;
        const std::string text = m_pending;
        m_pending.clear();
        // The first colon ends the head; later ones belong to volumes such as "C4:60".
        const size_t colon = text.find(':');
        std::istringstream head(text.substr(0, colon));
        std::string ch, ins;
        head >> ch >> ins;
        int channel, instrument;
        if (!number(ch, 0, kChannelCount - 1, channel) || ins.size() < 2 || ins[0] != 'i' ||
            !number(ins.substr(1), 0, 254, instrument))
            return fail("a channel line starts with \"channel iN:\"");
        // ")*3" may be written as one word.
        std::string eventsText;
        for (size_t k = colon + 1; k < text.size(); ++k) {
            eventsText.push_back(text[k]);
            if (text[k] == ')' && k + 1 < text.size() && text[k + 1] == '*')
                eventsText.push_back(' ');
        }
        std::istringstream body(eventsText);
        std::vector<std::string> events;
        if (!expand(body, events, 0))
            return false;
        int row = 0;
        std::string bars; // the rows at each bar line, for the message when the count is off
        // Runs of empty rows may pass the end of the part inside this loop; the comparison after
        // it catches that, so a line that returns true fills the part exactly.
        for (const std::string& e : events) {
            if (e == "|") {
                bars.push_back(' ');
                bars += std::to_string(row);
                continue;
            }
            if (e[0] == '.') {
                int n = 1;
                if (e.size() > 1 && !number(e.substr(1), 1, kMaxRows, n))
                    return false;
                row += n;
                continue;
            }
            if (row >= m_part->rows)
                return fail("more events than the part's " + std::to_string(m_part->rows) +
                            " rows (bar lines at rows" + bars + ")");
            // With 24 channels, row 2 of channel 3 is cell 2 * 24 + 3 = 51. A second line for the
            // same channel may fill rows the first left empty, but not a cell that already has a
            // note, volume or effect.
            PatternCell& cell = m_part->cells[size_t(row) * kChannelCount + size_t(channel)];
            if (cell.note != kEmpty || cell.volume != kEmpty || cell.effect != kEmpty)
                return fail("channel " + ch + " row " + std::to_string(row) + " is written twice");
            if (!event(e, uint8_t(instrument), cell))
                return false;
            ++row;
        }
        if (row != m_part->rows)
            return fail("channel " + ch + " fills " + std::to_string(row) + " rows of " +
                        std::to_string(m_part->rows) + " (bar lines at rows" + bars + ")");
        m_line = line;
        return true;
    }

    // Splits the word at ':', '!' and '@'. The text before the first mark is a note, "^" or
    // nothing, and each mark owns the text up to the next one. "C#4:60!A0F" gives note 61, volume
    // 60 and effect 'A' with value 15. With nothing in front, as in ":60", note and instrument are
    // left alone.
    bool event(const std::string& e, uint8_t instrument, PatternCell& cell)
    {
        size_t i = 0;
        while (i < e.size() && e[i] != ':' && e[i] != '!' && e[i] != '@')
            ++i;
        const std::string head = e.substr(0, i);
        if (head == "^") {
            cell.note = kNoteOff;
        } else if (!head.empty()) {
            int note;
            if (!noteNumber(head, note))
                return fail("not a note: " + head);
            cell.note = uint8_t(note);
            cell.instrument = instrument;
        }
        while (i < e.size()) {
            const char kind = e[i++];
            size_t j = i;
            while (j < e.size() && e[j] != ':' && e[j] != '!' && e[j] != '@')
                ++j;
            const std::string arg = e.substr(i, j - i);
            i = j;
            if (kind == '@') {
                int v;
                // The line's instrument is already in the cell at this point, and the suffix
                // replaces it.
                if (cell.note >= kNoteOff || !number(arg, 0, 254, v))
                    return fail("@N follows a note: " + e);
                cell.instrument = uint8_t(v);
            } else if (kind == ':') {
                int v;
                if (!number(arg, 0, 99, v))
                    return false;
                cell.volume = uint8_t(v);
            } else {
                int v;
                if (arg.size() != 3 || arg[0] < 'A' || arg[0] > 'Y' || !toInt(arg.substr(1), v, 16))
                    return fail("an effect is !L followed by two hexadecimal digits: " + arg);
                cell.effect = uint8_t(arg[0]);
                cell.effectValue = uint8_t(v);
            }
        }
        return true;
    }

    bool checkPart() { return m_part->rows > 0 || fail("part " + m_part->name + " has no rows"); }

    Score& m_score;
    // Points into m_score.parts, and is null until the first header.
    ScorePart* m_part = nullptr;
    ScoreError* m_error = nullptr;
    std::string m_pending;
    int m_pendingLine = 0;
    int m_line = 0;
};

} // namespace

// Lines count from 1. Parts and order entries are appended and settings not mentioned keep their
// values, so the caller should pass a freshly made Score.
bool parseScore(const std::string& text, Score& score, ScoreError& error)
{
    Parser parser(score);
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);)
        if (!parser.line(++number, line, error))
            return false;
    return parser.finish(error);
}

} // namespace quorvel::tools

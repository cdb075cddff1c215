#include "config/ini_document.h"

// Bytes are kept as they are in the file (no UTF-8 validation, no wide characters): the narrow
// document needs none of the library's converters.
#define SI_NO_CONVERSION
#include "platform/file_access.h"

#include <SimpleIni.h>
#include <climits>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace quorvel {

namespace {

// Ini files are small; anything far larger is not one of ours and is refused before it is read.
constexpr size_t kIniSizeLimit = 16u << 20;

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + fileErrorText(errno);
}

void configure(CSimpleIniA& ini)
{
    ini.SetUnicode(false);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    ini.SetQuotes(false);
    ini.SetSpaces(true);
}

// A line that opens a section and never closes it leaves the library's section name running into
// the lines after it: their keys would land in a section whose name holds line breaks, and every
// save would write those lines again. Such a line is kept as a comment instead. A NUL byte would
// end the library's reading early and becomes a space; comments start in column 1.
std::string withUnclosedSectionsAsComments(std::string_view raw)
{
    std::string text(raw);
    for (char& c : text)
        if (c == '\0')
            c = ' ';
    std::string out;
    out.reserve(text.size() + 16);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = std::string_view(text).substr(start, end - start);
        const size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == '[' &&
            line.find(']', first) == std::string_view::npos)
            out += ';';
        // The library reads a comment's continuation lines only from the first column.
        if (first != std::string_view::npos && (line[first] == ';' || line[first] == '#'))
            out.append(line.substr(first));
        else
            out.append(line);
        while (end < text.size() && (text[end] == '\r' || text[end] == '\n'))
            out += text[end++];
        start = end;
    }
    return out;
}

enum class LineKind { Blank, Comment, Entry, Other };

// How the library reads a line: a comment, a section header or a key with a value (an entry), or
// something it skips.
LineKind lineKind(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return LineKind::Blank;
    const char c = line[first];
    if (c == ';' || c == '#')
        return LineKind::Comment;
    if (c == '[')
        return line.find(']', first) != std::string_view::npos ? LineKind::Entry : LineKind::Other;
    const size_t equals = line.find('=', first);
    return equals != std::string_view::npos && equals > first ? LineKind::Entry : LineKind::Other;
}

// The library keeps a comment only with the entry that follows it (or at the very top of the
// file), so comments after the last entry would be lost on the next save. They are kept here
// and written after everything else.
std::string trailingComments(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    size_t from = 0;
    while (from < lines.size() && lineKind(lines[from]) == LineKind::Comment)
        ++from; // the file's own comment
    for (size_t i = lines.size(); i > from; --i)
        if (lineKind(lines[i - 1]) == LineKind::Entry) {
            from = i;
            break;
        }
    std::string trailer;
    for (size_t i = from; i < lines.size(); ++i)
        if (lineKind(lines[i]) == LineKind::Comment) {
            trailer.append(lines[i]);
            trailer += "\r\n";
        }
    return trailer;
}

} // namespace

struct IniDocument::Impl {
    CSimpleIniA ini;
    std::string trailer; // comment lines after the last entry, CR LF ended
    Impl() { configure(ini); }
};

IniDocument::IniDocument() : m_impl(std::make_unique<Impl>()) {}
IniDocument::~IniDocument() = default;
IniDocument::IniDocument(IniDocument&&) noexcept = default;
IniDocument& IniDocument::operator=(IniDocument&&) noexcept = default;

void IniDocument::clear()
{
    m_impl->ini.Reset();
    m_impl->trailer.clear();
}

IniResult IniDocument::loadText(std::string_view text)
{
    clear();
    if (text.empty())
        return {true, {}};
    const std::string safe = withUnclosedSectionsAsComments(text);
    const SI_Error rc = m_impl->ini.LoadData(safe.data(), safe.size());
    if (rc < 0) {
        clear();
        return {false, rc == SI_NOMEM ? "out of memory" : "not an ini file"};
    }
    m_impl->trailer = trailingComments(safe);
    return {true, {}};
}

IniResult IniDocument::loadFile(const std::string& path)
{
    clear();
    std::string bytes;
    IniResult read = readWholeFile(path, bytes, kIniSizeLimit);
    if (!read.ok)
        return read;
    return loadText(bytes);
}

std::string IniDocument::value(std::string_view section, std::string_view key,
                               std::string_view fallback) const
{
    const std::string s(section), k(key);
    const char* v = m_impl->ini.GetValue(s.c_str(), k.c_str(), nullptr);
    return v ? std::string(v) : std::string(fallback);
}

int IniDocument::integer(std::string_view section, std::string_view key,
                         std::string_view fallback) const
{
    return parseDecimal(value(section, key, fallback));
}

bool IniDocument::has(std::string_view section, std::string_view key) const
{
    const std::string s(section), k(key);
    return m_impl->ini.GetValue(s.c_str(), k.c_str(), nullptr) != nullptr;
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n')
            c = ' ';
    const std::string s(section), k(key);
    m_impl->ini.SetValue(s.c_str(), k.c_str(), v.c_str());
}

void IniDocument::setInteger(std::string_view section, std::string_view key, int value)
{
    setValue(section, key, std::to_string(value));
}

std::string IniDocument::text() const
{
    std::string raw;
    if (m_impl->ini.Save(raw, false) < 0)
        return {};
    // The library ends lines with the host's "\n"; the file keeps CR LF on every line, including
    // comments that were loaded with either ending.
    std::string out;
    out.reserve(raw.size() + raw.size() / 16);
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out + m_impl->trailer;
}

IniResult IniDocument::saveFile(const std::string& path) const
{
    return writeFileAtomically(path, text());
}

int parseDecimal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

IniResult readWholeFile(const std::string& path, std::string& out, size_t limit)
{
    out.clear();
    int error = 0;
    const int fd = openRegularFile(path, &error);
    if (fd < 0)
        return {false, fileErrorText(error), error};
    auto failed = [&](IniResult result) {
        ::close(fd);
        out.clear();
        return result;
    };
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed({false, errnoText("read error"), errno});
        if (got == 0)
            break;
        if (out.size() + size_t(got) > limit)
            return failed({false, "file too large (over 16 MB)", EFBIG});
        out.append(chunk, size_t(got));
    }
    ::close(fd);
    return {true, {}};
}

IniResult writeFileAtomically(const std::string& path, std::string_view bytes)
{
    int error = 0;
    if (!replaceFileContents(path, bytes.data(), bytes.size(), &error))
        return {false, fileErrorText(error), error};
    return {true, {}};
}

} // namespace quorvel

// A small reader of the resource ini files for the tests: sections and "key = value" lines, with
// ";" comments, as the program's settings store reads them (case-insensitive names, the last of
// repeated keys wins). Kept independent of the program's store, so the files are checked on
// their own terms.
#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::test {

struct IniFile {
    // Lower-cased section -> (lower-cased key -> value), and each section's keys in file order.
    std::map<std::string, std::map<std::string, std::string>> values;
    std::map<std::string, std::vector<std::string>> order;
    int duplicateKeys = 0;

    const std::string* find(const std::string& section, const std::string& key) const
    {
        const auto s = values.find(lower(section));
        if (s == values.end())
            return nullptr;
        const auto k = s->second.find(lower(key));
        return k == s->second.end() ? nullptr : &k->second;
    }

    static std::string lower(std::string s)
    {
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return s;
    }
};

inline std::string trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

inline IniFile parseIni(const std::string& text)
{
    IniFile ini;
    std::istringstream in(text);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[' && line.back() == ']') {
            section = IniFile::lower(trimmed(line.substr(1, line.size() - 2)));
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = IniFile::lower(trimmed(line.substr(0, eq)));
        auto& keys = ini.values[section];
        if (keys.count(key))
            ++ini.duplicateKeys;
        else
            ini.order[section].push_back(key);
        keys[key] = trimmed(line.substr(eq + 1));
    }
    return ini;
}

} // namespace quorvel::test

// A tiny Standard MIDI file writer and a fake instrument library for the MIDI tests.
#pragma once

#include "exchange/midi_import.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace quorvel::test {

// Builds the body of one track chunk; smf adds the chunk header and its length. Calls append and
// can be chained, and each takes the ticks since the previous event, not an absolute time.
struct SmfTrack {
    std::vector<uint8_t> bytes;

    SmfTrack& delta(uint32_t ticks)
    {
        // Five groups of 7 bits hold any 32-bit value. The loop collects them lowest first, then
        // they are written highest first with the top bit set on all but the last: 480 gives 0x83
        // 0x60.
        uint8_t b[5];
        int n = 0;
        do {
            b[n++] = ticks & 0x7F;
            ticks >>= 7;
        } while (ticks);
        while (n > 1)
            bytes.push_back(b[--n] | 0x80);
        bytes.push_back(b[0]);
        return *this;
    }
    SmfTrack& event(uint32_t ticks, std::initializer_list<uint8_t> data)
    {
        delta(ticks);
        bytes.insert(bytes.end(), data);
        return *this;
    }
    SmfTrack& text(uint32_t ticks, uint8_t type, const std::string& s)
    {
        delta(ticks);
        // The length goes out as a single byte, so texts must stay below 128 characters.
        bytes.insert(bytes.end(), {0xFF, type, static_cast<uint8_t>(s.size())});
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    SmfTrack& tempo(uint32_t ticks, uint32_t us)
    {
        return event(ticks, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    }
    SmfTrack& end(uint32_t ticks = 0) { return event(ticks, {0xFF, 0x2F, 0x00}); }
};

inline void putBe(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Format and division are written as given, so tests can pass a division of 0 or an SMPTE value;
// the track count comes from the list.
inline std::vector<uint8_t> smf(int format, int division, const std::vector<SmfTrack>& tracks)
{
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    putBe(out, format, 2);
    putBe(out, static_cast<uint32_t>(tracks.size()), 2);
    putBe(out, division, 2);
    for (const SmfTrack& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        putBe(out, static_cast<uint32_t>(t.bytes.size()), 4);
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

inline std::vector<uint8_t> rmid(const std::vector<uint8_t>& midi)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // RIFF sizes are little-endian, unlike those putBe writes. This one counts what follows it:
    // RMID, data and the data size, 12 bytes, plus the MIDI file.
    const uint32_t size = static_cast<uint32_t>(midi.size() + 12);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    out.insert(out.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(midi.size() >> (8 * i)));
    out.insert(out.end(), midi.begin(), midi.end());
    return out;
}

// gmlist values are "lib/" + section + key; only "keyboards/piano" exists as a file, and the
// loaded instruments carry their lookup in the name so the tests can tell them apart.
struct FakeLibrary : GmLibrary {
    // Mutable because the lookups are recorded from a const method.
    mutable std::vector<std::string> lookups;
    std::string gmListValue(bool percussion, const std::string& key) const override
    {
        lookups.push_back((percussion ? "percussion/" : "melodic/") + key);
        return "lib/" + lookups.back();
    }
    bool loadLibraryInstrument(const std::string& name, Instrument& out) const override
    {
        // Values handed out by gmListValue load as well; other names fail and leave out untouched.
        if (name != "keyboards/piano" && name.rfind("lib/", 0) != 0)
            return false;
        out = Instrument{};
        std::strncpy(out.name, name.c_str(), sizeof out.name - 1);
        // A marker by which a test can tell that an instrument was loaded from here.
        out.volume = 77;
        return true;
    }
};

} // namespace quorvel::test

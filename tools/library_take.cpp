/*
 * Renders a patch's note to a mono sound ready for measuring, and parses the table of reference
 * figures that such measurements are compared with. The two meet only in the caller: measureNote
 * picks the note, renderAtVelocity plays it, and readReferenceFigures works on text already
 * loaded.
 */
#include "library_take.h"

#include "patch_audition.h"

#include "exchange/midi_velocity.h"

#include <sstream>

namespace quorvel::tools {

int measureNote(const Patch& patch, bool percussion)
{
    if (percussion || patch.notes.empty())
        return 60;
    // The middle by position in the list, not by pitch; of four notes it is the third.
    return patch.notes[patch.notes.size() / 2];
}

Sound renderAtVelocity(const Patch& patch, int note, int velocity)
{
    const Take take = renderPatch(patch.instrument, {note}, midiNoteVolume(velocity, 99),
                                  kMeasureHoldSeconds, kMeasureTailSeconds);
    Sound s;
    s.rate = kAuditionRate;
    s.releaseFrame = take.releaseFrame;
    s.samples.resize(take.left.size());
    // Averages the channels and brings the 16-bit scale to 1.0: 16384 in both gives 0.5.
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = 0.5f * (take.left[i] + take.right[i]) / 32768.f;
    return s;
}

std::vector<ReferenceFigures> readReferenceFigures(const std::string& text)
{
    std::vector<ReferenceFigures> all;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string entry;
        ReferenceFigures r;
        // The first word is a letter and a number, so "d36" is drum note 36 and "p" marks a
        // program. The path is read as one word and can't hold spaces.
        fields >> entry >> r.path >> r.centroidHz >> r.attackSeconds >> r.releaseSeconds >>
            r.balanceDb >> r.v64Db >> r.v32Db >> r.onsetDb >> r.level05Db >> r.level15Db;
        if (!fields || entry.size() < 2 || (entry[0] != 'd' && entry[0] != 'p'))
            continue;
        r.percussion = entry[0] == 'd';
        r.number = std::atoi(entry.c_str() + 1);
        bool complete = true;
        for (ReferenceFigures::AtNote& n : r.notes) {
            char envelope = 0;
            fields >> n.centroidHz >> n.balanceDb >> n.onsetDb >> n.level15Db >> envelope;
            complete = complete && bool(fields);
            n.envelope = envelopeClassOfLetter(envelope);
        }
        // A row without a full set of per-note figures is still kept, so check hasNotes before
        // using notes.
        r.hasNotes = complete;
        all.push_back(r);
    }
    return all;
}

} // namespace quorvel::tools

// The readable description of a demo song: a score in text, turned into a song by the song
// generator and checked by the resource tests.
//
// Lines are "key = value" settings, "[part]" headers and channel lines; "#" at the start of a
// line or after a space starts a comment.
// Song settings: title, author, comments, tempo, rowsperbeat, globalvolume, transpose, reverb
// (room reverberation 0..1.59), room (room size 0..1.59), order (the parts in playing order,
// each becoming one pattern). "instrument N = path" loads library instrument <path> into slot N,
// "instrument N = path volume V" with its instrument volume set to V (0..99) for this song's mix;
// "channel N = pan P volume V reverb R" gives a channel's initial settings.
// Inside a part: "rows = N" (1..256), then channel lines "C iN: events" (channel 0..23, the
// instrument its notes carry) whose events fill exactly N rows:
//   .            an empty row            .N     N empty rows
//   C4 F#3 Bb2   a note (C4 = MIDI note 60), with the line's instrument
//   ^            note off
//   @N           suffix of a note: instrument N instead of the line's
//   :V           suffix or alone: the volume 0..99
//   !Lxx         suffix or alone: effect letter L with the value xx in hexadecimal
//   ( ... )*N    the events between the brackets N times
//   |            a bar line, for the reader only
// A line may continue on the next ones that start with "+".
#pragma once

#include "engine/pattern.h"

#include <string>
#include <vector>

namespace quorvel::tools {

struct ScoreChannel {
    int pan = 127, volume = 99, reverb = 0;
};

struct ScorePart {
    std::string name;
    int rows = 0;
    std::vector<PatternCell> cells; // rows x 24
};

struct Score {
    std::string title, author, comments;
    int tempo = 120, rowsPerBeat = 4, globalVolume = 60, transpose = 0;
    float reverb = 0.875f, room = 0.55f;
    std::vector<std::string> instruments; // library paths by slot
    std::vector<int> instrumentVolumes;   // by slot: the volume to give it, -1 the library's
    ScoreChannel channels[kChannelCount];
    std::vector<ScorePart> parts;
    std::vector<std::string> order;
};

struct ScoreError {
    int line = 0;
    std::string message;
};

bool parseScore(const std::string& text, Score& score, ScoreError& error);

} // namespace quorvel::tools

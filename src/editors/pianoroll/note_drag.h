// The piano roll's edits of the song: a note's pitch, its start and end moved in whole rows, a
// note turned into a note-off, and the position a scrub gives. Each works on the engine's cells
// directly (there is no undo on this screen) and refuses what would reorder a channel's notes.
#pragma once

#include "editors/pianoroll/song_timeline.h"

namespace quorvel {

struct FmEngine;

// Sets the note byte of the bar's start cell (clamped to 0..127). False when nothing changed.
bool setBarPitch(FmEngine& engine, const SongTimeline& timeline, NoteBar& bar, int note);

// Moves the bar's start to targetRow by exchanging its cell with the cell there. The start stays
// before the bar's end and does not pass the previous note byte of the channel; reaching a
// note-off that ended the previous note takes its row, and that note-off becomes empty. Returns
// the new start row (the old one when refused); the bar follows.
int moveBarStart(FmEngine& engine, const SongTimeline& timeline, NoteBar& bar, int targetRow);

// Moves the bar's end to targetRow, at least one row after the start. An end at a note-off moves
// by exchanging that cell with the cell at the new row, up to the row before the channel's next
// note byte; an end made by the next note or the row limit can only come earlier, by writing a
// note-off at the new row. Returns the new end row; the bar follows.
int moveBarEnd(FmEngine& engine, const SongTimeline& timeline, NoteBar& bar, int targetRow);

// The cell becomes a note-off (note byte 128, no instrument or volume, its effect kept): the note
// stops sounding and the previous note of the channel now ends here. False outside the song.
bool makeNoteOff(FmEngine& engine, const SongTimeline& timeline, int absoluteRow, int channel);

// A scrub: dragging right moves back in time. The row the position goes to (clamped into the
// song) and the fine shift 0..7 units inside it.
struct ScrubPosition {
    int row = 0;
    int offset = 0;
};
ScrubPosition scrubPosition(int startRow, int pressX, int mouseX, int totalRows);

} // namespace quorvel

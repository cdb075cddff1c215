# Sources of the editors' pianoroll folder, relative to it.
set(QUORVEL_EDITORS_pianoroll
    instrument_legend.cpp
    note_drag.cpp
    piano_keyboard.cpp
    pianoroll.cpp
    song_timeline.cpp
)

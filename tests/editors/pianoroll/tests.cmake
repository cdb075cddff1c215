# Tests of the editors' pianoroll folder, relative to it.
set(QUORVEL_EDITORS_TESTS_pianoroll
    note_drag_test.cpp
    pianoroll_test.cpp
    song_timeline_test.cpp
)

# Sources of the editors' undo folder, relative to it.
set(QUORVEL_EDITORS_undo
    history_remap.cpp
    pattern_edit.cpp
    row_snapshot.cpp
)

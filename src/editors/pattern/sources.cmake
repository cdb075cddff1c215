# Sources of the editors' pattern folder, relative to it.
set(QUORVEL_EDITORS_pattern
    block_move.cpp
    clipboard.cpp
    note_entry.cpp
    pattern_ops.cpp
    search_replace.cpp
    selection.cpp
    selection_ops.cpp
)

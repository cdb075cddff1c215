# Sources of the editors' pattern folder, relative to it.
set(QUORVEL_EDITORS_pattern
    block_move.cpp
    channel_header.cpp
    clipboard.cpp
    column_text.cpp
    effect_choice.cpp
    note_entry.cpp
    pattern_cursor.cpp
    pattern_geometry.cpp
    pattern_grid_view.cpp
    pattern_list_panel.cpp
    pattern_ops.cpp
    pattern_scroll.cpp
    search_replace.cpp
    selection.cpp
    selection_ops.cpp
)

# Tests of the editors' pattern folder, relative to it.
set(QUORVEL_EDITORS_TESTS_pattern
    block_move_test.cpp
    clipboard_test.cpp
    effect_choice_test.cpp
    note_entry_test.cpp
    pattern_editor_test.cpp
    pattern_keys_test.cpp
    pattern_ops_test.cpp
    pattern_popups_test.cpp
    pattern_screen_edit_test.cpp
    pattern_view_test.cpp
    search_replace_test.cpp
    selection_ops_test.cpp
    selection_test.cpp
)

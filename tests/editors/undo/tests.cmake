# Tests of the editors' undo folder, relative to it.
set(QUORVEL_EDITORS_TESTS_undo
    history_remap_test.cpp
    one_step_undo_test.cpp
    row_snapshot_test.cpp
    undo_history_test.cpp
)

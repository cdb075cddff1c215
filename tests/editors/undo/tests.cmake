# Tests of the editors' undo folder, relative to it.
set(QUORVEL_EDITORS_TESTS_undo
)

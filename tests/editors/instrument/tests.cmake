# Tests of the editors' instrument folder, relative to it.
set(QUORVEL_EDITORS_TESTS_instrument
    instr_editor_test.cpp
)

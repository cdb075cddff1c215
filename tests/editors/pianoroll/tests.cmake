# Tests of the editors' pianoroll folder, relative to it.
set(QUORVEL_EDITORS_TESTS_pianoroll
)

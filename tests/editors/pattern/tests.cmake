# Tests of the editors' pattern folder, relative to it.
set(QUORVEL_EDITORS_TESTS_pattern
)

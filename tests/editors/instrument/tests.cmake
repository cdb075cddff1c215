# Tests of the editors' instrument folder, relative to it.
set(QUORVEL_EDITORS_TESTS_instrument
)

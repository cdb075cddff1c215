# Tests of the editors' settings folder, relative to it.
set(QUORVEL_EDITORS_TESTS_settings
    settings_editor_test.cpp
)

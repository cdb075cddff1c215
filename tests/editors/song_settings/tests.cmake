# Tests of the editors' song_settings folder, relative to it.
set(QUORVEL_EDITORS_TESTS_song_settings
    song_settings_editor_test.cpp
)

# Sources of the editors' song_settings folder, relative to it.
set(QUORVEL_EDITORS_song_settings
    song_settings_editor.cpp
    song_settings.cpp
)

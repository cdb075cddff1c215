# Sources of the editors' song_settings folder, relative to it.
set(QUORVEL_EDITORS_song_settings
    general_editor.cpp
    song_settings.cpp
)

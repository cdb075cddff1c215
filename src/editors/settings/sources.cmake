# Sources of the editors' settings folder, relative to it.
set(QUORVEL_EDITORS_settings
    audio_device_panel.cpp
    settings_editor.cpp
    defaults_panel.cpp
    key_map_panel.cpp
    midi_panel.cpp
)

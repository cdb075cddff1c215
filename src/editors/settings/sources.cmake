# Sources of the editors' settings folder, relative to it.
set(QUORVEL_EDITORS_settings
)

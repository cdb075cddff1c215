# Sources of the editors' pattern folder, relative to it.
set(QUORVEL_EDITORS_pattern
)

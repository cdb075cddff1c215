# Sources of the editors' pianoroll folder, relative to it.
set(QUORVEL_EDITORS_pianoroll
)

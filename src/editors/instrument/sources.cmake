# Sources of the editors' instrument folder, relative to it.
set(QUORVEL_EDITORS_instrument
)

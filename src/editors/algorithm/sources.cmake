# Sources of the editors' algorithm folder, relative to it.
set(QUORVEL_EDITORS_algorithm
)

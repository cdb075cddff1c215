# Tests of the editors' algorithm folder, relative to it.
set(QUORVEL_EDITORS_TESTS_algorithm
    routing_graph_test.cpp
)

# Tests of the editors' algorithm folder, relative to it.
set(QUORVEL_EDITORS_TESTS_algorithm
    algorithm_diagram_test.cpp
    routing_graph_test.cpp
)

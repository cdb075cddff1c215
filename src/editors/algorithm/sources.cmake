# Sources of the editors' algorithm folder, relative to it.
set(QUORVEL_EDITORS_algorithm
    algorithm_diagram.cpp
    algorithm_presets.cpp
    diagram_layout.cpp
    routing_graph.cpp
)

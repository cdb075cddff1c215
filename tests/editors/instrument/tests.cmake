# Tests of the editors' instrument folder, relative to it.
set(QUORVEL_EDITORS_TESTS_instrument
    envelope_view_test.cpp
    instrument_editor_test.cpp
    instrument_history_test.cpp
    operator_panel_test.cpp
)

# Sources of the editors' instrument folder, relative to it.
set(QUORVEL_EDITORS_instrument
    dx7_bank_popup.cpp
    envelope_view.cpp
    global_controls.cpp
    instrument_editor.cpp
    instrument_editor_commands.cpp
    instrument_clipboard.cpp
    instrument_history.cpp
    instrument_list_ops.cpp
    operator_controls.cpp
    operator_panel.cpp
)

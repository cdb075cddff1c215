# Copies the data folders, the resource ini files and the packaged fonts beside the built program,
# where it looks for them. The copy runs at every build, so an edited theme or a regenerated
# library reaches the build folder without a new configure.
set(QUORVEL_RESOURCE_DIR ${PROJECT_BINARY_DIR})

set(copy_commands)
foreach(dir themes instruments songs)
    list(APPEND copy_commands COMMAND ${CMAKE_COMMAND} -E copy_directory
        ${PROJECT_SOURCE_DIR}/${dir} ${QUORVEL_RESOURCE_DIR}/${dir})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} DESTINATION share/quorvel)
endforeach()
foreach(ini gmlist.ini defaultkeyboards.ini)
    list(APPEND copy_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different
        ${PROJECT_SOURCE_DIR}/data/${ini} ${QUORVEL_RESOURCE_DIR}/${ini})
    install(FILES ${PROJECT_SOURCE_DIR}/data/${ini} DESTINATION share/quorvel)
endforeach()
add_custom_target(quorvel_resources ALL ${copy_commands}
    COMMENT "Copying the resources beside the program")

# Fonts come from Debian's packages at build time; they are not part of the repository.
set(QUORVEL_FONTS
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf|roboto.ttf"
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf|roboto_condensed.ttf"
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf|materialicons.ttf")
foreach(entry ${QUORVEL_FONTS})
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(NOT EXISTS ${from})
        message(FATAL_ERROR "Font not found: ${from} (scripts/install-deps.sh installs the font packages)")
    endif()
    configure_file(${from} ${QUORVEL_RESOURCE_DIR}/themes/${to} COPYONLY)
    install(FILES ${from} DESTINATION share/quorvel/themes RENAME ${to})
endforeach()

# What `make install` puts under the prefix besides the program and its data: the desktop entry,
# the icon at the sizes desktops ask for, the file types of songs and instruments, the man page.
set(QUORVEL_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/data/desktop)
set(QUORVEL_ICON_SIZES 16 22 24 32 48 64 128 256)

# The icons are drawn from the one SVG at every size; rsvg-convert comes from librsvg2-bin.
find_program(QUORVEL_RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_commands)
set(icon_files)
foreach(size ${QUORVEL_ICON_SIZES})
    set(dir ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps)
    list(APPEND icon_files ${dir}/quorvel.png)
    list(APPEND icon_commands
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${QUORVEL_RSVG_CONVERT} -w ${size} -h ${size} ${QUORVEL_DESKTOP_DIR}/quorvel.svg
                -o ${dir}/quorvel.png)
endforeach()
add_custom_command(OUTPUT ${icon_files} ${icon_commands}
    DEPENDS ${QUORVEL_DESKTOP_DIR}/quorvel.svg
    COMMENT "Drawing the program icon")
add_custom_target(quorvel_icons ALL DEPENDS ${icon_files})

configure_file(${QUORVEL_DESKTOP_DIR}/quorvel.1.in ${PROJECT_BINARY_DIR}/quorvel.1 @ONLY)

install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/ DESTINATION share/icons/hicolor)
install(FILES ${QUORVEL_DESKTOP_DIR}/quorvel.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${QUORVEL_DESKTOP_DIR}/quorvel.desktop DESTINATION share/applications)
install(FILES ${QUORVEL_DESKTOP_DIR}/quorvel-mime.xml DESTINATION share/mime/packages
    RENAME quorvel.xml)
install(FILES ${PROJECT_BINARY_DIR}/quorvel.1 DESTINATION share/man/man1)

# Installed into a live prefix (not staged with DESTDIR for a package), the desktop's caches are
# brought up to date so menus and file managers know the program at once. Each tool is optional.
install(CODE [[
    if("$ENV{DESTDIR}" STREQUAL "")
        set(share "${CMAKE_INSTALL_PREFIX}/share")
        foreach(step "update-mime-database|${share}/mime"
                     "update-desktop-database|-q;${share}/applications"
                     "gtk-update-icon-cache|-q;-t;-f;${share}/icons/hicolor")
            string(REPLACE "|" ";" parts "${step}")
            list(POP_FRONT parts tool)
            find_program(found ${tool})
            if(found)
                execute_process(COMMAND ${found} ${parts} RESULT_VARIABLE ignored OUTPUT_QUIET ERROR_QUIET)
            endif()
            unset(found CACHE)
        endforeach()
    endif()
]])

# Adds each listed folder that has a CMakeLists.txt, in the given order.
# Folders of later work may not exist yet; the list itself stays explicit.
function(xw_add_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# xw_app_files(<target> DEST <folder in the program folder> FILES <files...>)
# Copies data files (templates, help, simulated device set-up) into the program
# folder at build time, keeping their relative paths below the current source folder.
function(xw_app_files target)
    cmake_parse_arguments(A "" "DEST" "FILES" ${ARGN})
    set(outputs)
    foreach(f IN LISTS A_FILES)
        set(out ${XW_APP_DIR}/${A_DEST}/${f})
        add_custom_command(OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_CURRENT_SOURCE_DIR}/${f} ${out}
            DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${f}
            VERBATIM)
        list(APPEND outputs ${out})
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# xw_app_sqlite(<target> DEST <folder in the program folder> DB <file name> SQL <script> [OWNER_ONLY])
# Builds an SQLite database into the program folder from an SQL script below the
# current source folder, with the build tool xw_sqlscript; OWNER_ONLY for databases
# that hold credentials. The database is made again only when the script or the
# tool changes, so rows a program added to it stay until then.
function(xw_app_sqlite target)
    cmake_parse_arguments(A "OWNER_ONLY" "DEST;DB;SQL" "" ${ARGN})
    set(out ${XW_APP_DIR}/${A_DEST}/${A_DB})
    set(access)
    if(A_OWNER_ONLY)
        set(access --owner-only)
    endif()
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${XW_APP_DIR}/${A_DEST}
        COMMAND xw_sqlscript ${access} ${out} ${CMAKE_CURRENT_SOURCE_DIR}/${A_SQL}
        DEPENDS xw_sqlscript ${CMAKE_CURRENT_SOURCE_DIR}/${A_SQL}
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${out})
endfunction()

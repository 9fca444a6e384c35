include(GoogleTest)

set(XW_TEST_DIR ${CMAKE_BINARY_DIR}/tests)

# Every test runs through one small script that sets its environment: the
# offscreen platform for forms and a private fontconfig file that pins the CJK
# font so that forms render alike on every machine. Where the program folder
# and the test data are is built into the test support library. (Discovered tests cannot take list-valued
# properties such as ENVIRONMENT.) Run a test by hand the same way:
# build/tests/test-env build/tests/<test>
set(XW_TEST_ENV ${XW_TEST_DIR}/test-env)
file(WRITE ${XW_TEST_ENV} "#!/bin/sh
export QT_QPA_PLATFORM=offscreen
export FONTCONFIG_FILE='${PROJECT_SOURCE_DIR}/tests/support/fonts.conf'
exec \"$@\"
")
file(CHMOD ${XW_TEST_ENV} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# xw_add_test(<name> [GUI] [SANITIZE] SOURCES <files...> LIBS <targets...> [PROPERTIES <name value>...])
#   GUI         the test makes widgets: a QApplication on Qt's offscreen platform
#   SANITIZE    the test belongs to the thread-heavy set run under the sanitizer presets
#   PROPERTIES  further single-valued CTest properties of every case (a fixture the cases need)
function(xw_add_test name)
    cmake_parse_arguments(T "GUI;SANITIZE" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(T_GUI)
        target_link_libraries(${name} PRIVATE xw_test_main_gui)
    else()
        target_link_libraries(${name} PRIVATE xw_test_main)
    endif()
    target_link_libraries(${name} PRIVATE project_options xw_test_support GTest::gtest GTest::gmock ${T_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${XW_TEST_DIR})
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${XW_TEST_ENV})
    # One label a test: "sanitize" for the set the sanitizer presets run, else "unit".
    set(label unit)
    if(T_SANITIZE)
        set(label sanitize)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${label} TIMEOUT 300 ${T_PROPERTIES})
endfunction()

# xw_add_benchmark(<name> SOURCES <files...> LIBS <targets...>): built, never part of the test run.
function(xw_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE project_options benchmark::benchmark_main ${B_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

include(GoogleTest)

set(XW_TEST_DIR ${CMAKE_BINARY_DIR}/tests)

# xw_add_test(<name> [GUI] [SANITIZE] SOURCES <files...> LIBS <targets...> [PROPERTIES <test properties...>])
#   GUI         the test makes widgets: a QApplication on Qt's offscreen platform
#   SANITIZE    the test belongs to the thread-heavy set run under the sanitizer presets
#   PROPERTIES  further CTest properties of every case (a fixture the cases need)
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
    set(labels unit)
    if(T_SANITIZE)
        list(APPEND labels sanitize)
    endif()
    # Fonts are pinned to a private fontconfig file so that Chinese text renders
    # with the same font on every machine.
    set(environment "QT_QPA_PLATFORM=offscreen;XW_APP_TEMPLATE_DIR=${XW_APP_DIR};XW_SOURCE_DIR=${PROJECT_SOURCE_DIR};XW_SHARED_DATA_DIR=${PROJECT_SOURCE_DIR}/../shared/data;FONTCONFIG_FILE=${PROJECT_SOURCE_DIR}/tests/support/fonts.conf")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        TEST_LIST ${name}_TESTS)
    # gtest_discover_tests flattens list values in its PROPERTIES (the
    # environment, two labels) into stray name/value pairs, so the properties
    # are set by a script that CTest runs after the discovery, on the list of
    # the cases it found; bracket arguments keep the lists whole.
    set(extra "")
    foreach(item IN LISTS T_PROPERTIES)
        string(APPEND extra " [==[${item}]==]")
    endforeach()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${script}
        "if(${name}_TESTS)\n"
        "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS [==[${labels}]==] TIMEOUT 300 ENVIRONMENT [==[${environment}]==]${extra})\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# xw_add_benchmark(<name> SOURCES <files...> LIBS <targets...>): built, never part of the test run.
function(xw_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE project_options benchmark::benchmark_main ${B_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# One target carries the options every target of ours builds with.
add_library(project_options INTERFACE)
target_compile_features(project_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

target_compile_options(project_options INTERFACE
    -Wall -Wextra -Wshadow
    $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual>)
target_compile_definitions(project_options INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)

option(XW_WERROR "Treat warnings as errors" OFF)
if(XW_WERROR)
    target_compile_options(project_options INTERFACE -Werror)
endif()

# XW_SANITIZE: empty, "address,undefined" or "thread".
set(XW_SANITIZE "" CACHE STRING "Sanitizers to build with")
if(XW_SANITIZE)
    target_compile_options(project_options INTERFACE -fsanitize=${XW_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(project_options INTERFACE -fsanitize=${XW_SANITIZE})
    if(XW_SANITIZE MATCHES "undefined")
        target_compile_options(project_options INTERFACE -fno-sanitize-recover=undefined)
    endif()
endif()

# Fuzzing (a clang build: the fuzz preset): every target of ours carries
# libFuzzer's coverage instrumentation; the harnesses link the fuzzer itself
# (fuzz/CMakeLists.txt).
option(XW_FUZZ "Build the harnesses of fuzz/ as libFuzzer fuzzers (clang)" OFF)
if(XW_FUZZ)
    target_compile_options(project_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

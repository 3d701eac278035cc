# pelto_test(<executable> [GLOB <pattern>] LIBS <libraries...> [PCH <headers...>] [MAIN <file>]): one test executable
# of the files matching <pattern> (default *.cpp) anywhere under the calling folder, except under a
# "programs" folder (helper programs the tests start), with tests/ on the include path, its cases
# registered with CTest one by one, each with a time limit that only a hang reaches. Without PCH it
# shares the JSON and GoogleTest precompiled header of every other test executable; a module whose
# tests lean on Qt names its own, which Qt needs anyway: it makes the code position-independent,
# unlike the shared header. MAIN names a source with the executable's own main() (the interface tests
# set up a headless Qt application there) in place of GoogleTest's.
# Test files are compiled in batches (PELTO_UNITY_BUILD), so each keeps its helpers and cases in a
# namespace named after the file (GridBandsTest.cpp: `gridbandstest`) rather than an anonymous one,
# which a batch shares: two files may then both have a `Fixture` or a `red`.
function(pelto_test name)
    cmake_parse_arguments(ARG "" "GLOB;MAIN" "LIBS;PCH" ${ARGN})
    if(NOT ARG_GLOB)
        set(ARG_GLOB "*.cpp")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_GLOB})
    list(FILTER sources EXCLUDE REGEX "/programs/")
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pelto_warnings GTest::gtest)
    if(ARG_MAIN)
        target_sources(${name} PRIVATE ${ARG_MAIN})
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    if(ARG_PCH)
        target_precompile_headers(${name} PRIVATE ${ARG_PCH})
    else()
        target_precompile_headers(${name} REUSE_FROM pelto_test_pch)
    endif()
    # A case that hangs fails with its name after 15 minutes instead of holding the run to its end.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endfunction()

# The precompiled header every test executable shares.
add_library(pelto_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/TestPch.cpp)
target_link_libraries(pelto_test_pch PRIVATE nlohmann_json::nlohmann_json GTest::gtest pelto_warnings)
target_precompile_headers(pelto_test_pch PRIVATE <nlohmann/json.hpp> <gtest/gtest.h>)

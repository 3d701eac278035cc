# pelto_test(<executable> [GLOB <pattern>] LIBS <libraries...> [PCH <headers...> | PCH_FROM <target>] [MAIN <file>]):
# one test executable
# of the files matching <pattern> (default *.cpp) anywhere under the calling folder, except under a
# "programs" folder (helper programs the tests start), with tests/ on the include path, its cases
# registered with CTest one by one, each with a time limit that only a hang reaches. Without PCH it
# shares the JSON and GoogleTest precompiled header of every other test executable; PCH_FROM names one
# of the shared Qt headers below; PCH gives the executable a header of its own. MAIN names a source with the executable's own main() (the interface tests
# set up a headless Qt application there) in place of GoogleTest's.
# Test files are compiled in batches (PELTO_UNITY_BUILD), so each keeps its helpers and cases in a
# namespace named after the file (GridBandsTest.cpp: `gridbandstest`) rather than an anonymous one,
# which a batch shares: two files may then both have a `Fixture` or a `red`.
# The tests' own code (their cases, fixtures and precompiled headers) is compiled at -Og in the optimised
# builds: at -O2 a batch of test files cost nearly twice as long to compile, and test files are most
# of what the test command compiles, while the code under test keeps the build's own flags.
set(PELTO_TEST_CODE_OPTIMIZATION "-Og" CACHE STRING
    "Optimisation of the test files in Release builds (empty: the build's own)")
add_library(pelto_test_code INTERFACE)
if(PELTO_TEST_CODE_OPTIMIZATION)
    target_compile_options(pelto_test_code INTERFACE $<$<CONFIG:Release>:${PELTO_TEST_CODE_OPTIMIZATION}>)
endif()

function(pelto_test name)
    cmake_parse_arguments(ARG "" "GLOB;MAIN;PCH_FROM" "LIBS;PCH" ${ARGN})
    if(NOT ARG_GLOB)
        set(ARG_GLOB "*.cpp")
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_GLOB})
    list(FILTER sources EXCLUDE REGEX "/programs/")
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pelto_warnings pelto_test_code GTest::gtest)
    if(ARG_MAIN)
        target_sources(${name} PRIVATE ${ARG_MAIN})
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    if(ARG_PCH_FROM)
        # The donor's definitions and Qt modules come along: the compiler takes a precompiled header
        # only where every macro it tested is defined as it was when the header was built.
        target_link_libraries(${name} PRIVATE ${ARG_PCH_FROM})
        target_precompile_headers(${name} REUSE_FROM ${ARG_PCH_FROM})
    elseif(ARG_PCH)
        target_precompile_headers(${name} PRIVATE ${ARG_PCH})
    else()
        target_precompile_headers(${name} REUSE_FROM pelto_test_pch)
    endif()
    # A case that hangs fails with its name after 15 minutes instead of holding the run to its end.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endfunction()

# pelto_test_costs(<executable> <case> <seconds> [<case> <seconds>...]): the cases of <executable> that
# take longest, each with about how many seconds it takes on a two-core machine. ctest starts the
# costliest tests first, but a fresh build folder has no record of earlier runs, so without a cost it
# starts the cases in the order they were listed, and a long case listed late runs on alone after all
# others have ended. <case> is the start of the names: every row of a parameterised case shares its cost.
function(pelto_test_costs name)
    set(text "foreach(_t IN LISTS ${name}_TESTS)\n")
    while(ARGN)
        list(POP_FRONT ARGN case seconds)
        string(APPEND text "  string(FIND \"\${_t}\" [=[${case}]=] _at)\n"
            "  if(_at EQUAL 0)\n    set_tests_properties(\"\${_t}\" PROPERTIES COST ${seconds})\n  endif()\n")
    endwhile()
    string(APPEND text "endforeach()\n")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_costs.cmake "${text}")
    # After the include file that lists the cases, which gtest_discover_tests appended before.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_costs.cmake)
endfunction()

# The precompiled header every test executable shares.
add_library(pelto_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/TestPch.cpp)
target_link_libraries(pelto_test_pch PRIVATE nlohmann_json::nlohmann_json GTest::gtest pelto_warnings pelto_test_code)
target_precompile_headers(pelto_test_pch PRIVATE <nlohmann/json.hpp> <gtest/gtest.h>)

# Precompiled headers shared by the test executables that lean on Qt. Each is about 150 to 200 MB and
# takes seconds to build, so one per kind instead of one per executable keeps a cold build and its disk
# small. Users must be compiled with the flags the header was built with: the compiler refuses (and
# -Winvalid-pch fails the build) a header whose tested macros differ, so a donor's definitions and Qt
# modules are public and reach its users through pelto_test's PCH_FROM.
function(pelto_shared_test_pch name)
    cmake_parse_arguments(ARG "" "" "HEADERS;LIBS;DEFINES" ${ARGN})
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/tests/TestPch.cpp)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} GTest::gtest pelto_test_code PRIVATE pelto_warnings)
    target_compile_definitions(${name} PUBLIC QT_NO_KEYWORDS ${ARG_DEFINES})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

find_package(Qt6 REQUIRED COMPONENTS Core Network Widgets Test)
# Models, commands and services: Qt's object model, JSON and GoogleTest.
pelto_shared_test_pch(pelto_qt_test_pch LIBS Qt6::Core nlohmann_json::nlohmann_json
    HEADERS <QObject> <gtest/gtest.h> <nlohmann/json.hpp>)
# Windows and canvases on the offscreen platform, without QTest, whose headers test the folder a test
# executable was made in (the interface tests share their own, made in their one folder).
pelto_shared_test_pch(pelto_app_test_pch LIBS Qt6::Widgets
    HEADERS <QApplication> <QWidget> <QPainter> <QImage> <gtest/gtest.h>)

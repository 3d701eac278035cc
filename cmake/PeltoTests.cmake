# pelto_test(<executable> LIBS <libraries...>): one test executable of every .cpp under the calling
# folder (except those under a "programs" folder: helper programs the tests start), with tests/ on the
# include path, its cases registered with CTest one by one. QT: the libraries bring Qt, which makes the
# code position-independent, so the executable precompiles its own header instead of the shared one.
function(pelto_test name)
    cmake_parse_arguments(ARG "QT" "" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/programs/")
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pelto_warnings GTest::gtest GTest::gtest_main)
    if(ARG_QT)
        target_precompile_headers(${name} PRIVATE <nlohmann/json.hpp> <gtest/gtest.h> <QObject>)
    else()
        target_precompile_headers(${name} REUSE_FROM pelto_test_pch)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

# The precompiled header every test executable shares.
add_library(pelto_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/TestPch.cpp)
target_link_libraries(pelto_test_pch PRIVATE nlohmann_json::nlohmann_json GTest::gtest pelto_warnings)
target_precompile_headers(pelto_test_pch PRIVATE <nlohmann/json.hpp> <gtest/gtest.h>)

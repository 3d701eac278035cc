# Libraries made from the module table in src/modules.txt: `pelto_module()` in a folder's
# CMakeLists.txt makes that folder's static library from every .cpp under it and links it, publicly,
# with the libraries of the folders the table says it uses. An include of a folder the table does not
# name then fails the include check and, where it needs code, fails to link.

set(PELTO_MODULE_TABLE ${PROJECT_SOURCE_DIR}/src/modules.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PELTO_MODULE_TABLE})
file(STRINGS ${PELTO_MODULE_TABLE} _pelto_module_lines)
foreach(_line IN LISTS _pelto_module_lines)
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "" OR _line MATCHES "^#")
        continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" _fields "${_line}")
    list(POP_FRONT _fields _folder _target)
    set_property(GLOBAL PROPERTY PELTO_MODULE_TARGET_${_folder} ${_target})
    set_property(GLOBAL PROPERTY PELTO_MODULE_USES_${_folder} "${_fields}")
endforeach()

# pelto_module([PRIVATE libraries...])
function(pelto_module)
    cmake_parse_arguments(ARG "" "" "PRIVATE" ${ARGN})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
    get_property(target GLOBAL PROPERTY PELTO_MODULE_TARGET_${folder})
    if(NOT target)
        message(FATAL_ERROR "src/${folder} is not in the module table src/modules.txt")
    endif()
    get_property(uses GLOBAL PROPERTY PELTO_MODULE_USES_${folder})
    set(used_targets)
    foreach(used IN LISTS uses)
        get_property(used_target GLOBAL PROPERTY PELTO_MODULE_TARGET_${used})
        if(NOT used_target)
            message(FATAL_ERROR "src/${folder} uses ${used}, which is not in the module table")
        endif()
        list(APPEND used_targets ${used_target})
    endforeach()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${used_targets} PRIVATE pelto_warnings ${ARG_PRIVATE})
endfunction()

# The widget libraries share one precompiled header of Qt's widget headers and the standard library:
# about 140 MB and several seconds each, built once instead of once per library. Their flags must match
# the header's, which the libraries' own Qt modules do not touch (Qt's widget headers test none of them).
function(pelto_use_widget_pch target)
    if(NOT TARGET pelto_widget_pch)
        # The header needs one source to be built from; it is no module's, so it lives in the build.
        set(source ${CMAKE_BINARY_DIR}/WidgetPch.cpp)
        file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the precompiled header the widget libraries share.\n")
        add_library(pelto_widget_pch OBJECT ${source})
        target_link_libraries(pelto_widget_pch PUBLIC Qt6::Widgets PRIVATE pelto_warnings)
        target_compile_definitions(pelto_widget_pch PUBLIC QT_NO_KEYWORDS)
        target_precompile_headers(pelto_widget_pch PRIVATE <QWidget> <QApplication> <QDialog> <QPainter>
            <QString> <QTimer> <QPointer> <QEvent> <QImage> <string> <vector> <map> <set> <unordered_map>
            <memory> <functional> <optional> <filesystem>)
    endif()
    target_link_libraries(${target} PRIVATE pelto_widget_pch)
    target_precompile_headers(${target} REUSE_FROM pelto_widget_pch)
endfunction()

# Writes what the build knows of itself: the build number (the count of commits), the commit, the
# branch and whether tracked files differ from the commit. The about panel shows them and the updater
# compares releases with the number. Run as a script at every build
# (cmake -DSOURCE=<tree> -DOUTPUT=<file.cpp> [-DNUMBER=<n>] -P BuildInfo.cmake); the file is rewritten
# only when a value changed, so an unchanged tree rebuilds nothing. Outside a git checkout every value
# is unknown. NUMBER, when given, is the build number instead of the commit count: a release built
# from a source archive or a shallow clone has no full history to count.
find_program(GIT git)

function(git_value name)
    set(${name} "" PARENT_SCOPE)
    if(NOT GIT)
        return()
    endif()
    execute_process(COMMAND ${GIT} -C ${SOURCE} ${ARGN} OUTPUT_VARIABLE out RESULT_VARIABLE failed
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT failed)
        set(${name} "${out}" PARENT_SCOPE)
    endif()
endfunction()

if(NUMBER MATCHES "^[0-9]+$")
    set(number "${NUMBER}")
else()
    git_value(number rev-list --count HEAD)
endif()
git_value(commit rev-parse HEAD)
git_value(branch rev-parse --abbrev-ref HEAD)
if(branch STREQUAL "HEAD")
    set(branch "detached")
endif()

# Raw literals carry the values as they are: a branch name may hold quotes.
set(lines "")
foreach(pair "version=number" "commit=commit" "branch=branch")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 member)
    list(GET pair 1 variable)
    if(NOT "${${variable}}" STREQUAL "")
        string(APPEND lines "    info.${member} = R\"pelto(${${variable}})pelto\";\n")
    endif()
endforeach()
if(NOT commit STREQUAL "")
    execute_process(COMMAND ${GIT} -C ${SOURCE} status --porcelain --untracked-files=no
        OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
        if(changes STREQUAL "")
            string(APPEND lines "    info.uncommitted = false;\n")
        else()
            string(APPEND lines "    info.uncommitted = true;\n")
        endif()
    endif()
endif()

set(text "// Written by cmake/BuildInfo.cmake at every build; do not edit.\n#include \"app/shell/BuildInfo.h\"\n\nnamespace pelto {\n\nBuildInfo BuildInfo::current() {\n    BuildInfo info;\n${lines}    return info;\n}\n\n} // namespace pelto\n")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
    file(WRITE ${OUTPUT} "${text}")
endif()

# Fails on an include that runs against the layering of the sources:
#   cmake -DSOURCE_DIR=<repository root> -P CheckLayers.cmake
#
# The core's folders, lowest first. A folder may include itself and the folders before it,
# never one after it.
set(core_layers platform util foundation link protocol settings measure blocks shell)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckLayers: pass -DSOURCE_DIR=<repository root>")
endif()

set(violations "")

function(report file what rule)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
    set(violations "${violations}${rel}: ${what}: ${rule}\n" PARENT_SCOPE)
endfunction()

# The quoted includes of a file, one list entry each.
function(quoted_includes file out)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    set(found "")
    foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" include "${line}")
        list(APPEND found "${include}")
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(sources_under dir out)
    file(GLOB_RECURSE found ${dir}/*.h ${dir}/*.cpp)
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The core: only standard C++ and its own lower folders.
sources_under(${SOURCE_DIR}/src/core core_sources)
foreach(file ${core_sources})
    file(RELATIVE_PATH rel ${SOURCE_DIR}/src/core ${file})
    string(REGEX REPLACE "/.*$" "" folder "${rel}")
    list(FIND core_layers "${folder}" own_rank)
    file(STRINGS ${file} qt_lines REGEX "^[ \t]*#[ \t]*include[ \t]*<Q")
    foreach(line ${qt_lines})
        string(REGEX REPLACE "^[^<]*(<[^>]*>).*$" "\\1" header "${line}")
        report(${file} "includes ${header}" "the core stays standard C++ and includes no Qt")
    endforeach()
    quoted_includes(${file} includes)
    foreach(include ${includes})
        if(include MATCHES "^core/([^/]+)/")
            set(target "${CMAKE_MATCH_1}")
            list(FIND core_layers "${target}" target_rank)
            if(own_rank EQUAL -1)
                report(${file} "includes ${include}" "core/${folder} is no layer of the core; add it to the list")
            elseif(target_rank EQUAL -1)
                report(${file} "includes ${include}" "core/${target} is no layer of the core")
            elseif(target_rank GREATER own_rank)
                report(${file} "includes ${include}"
                       "core/${folder} may not include core/${target}, which lies above it")
            endif()
        else()
            report(${file} "includes ${include}" "the core includes only core/<layer>/... by its full path")
        endif()
    endforeach()
endforeach()

# The simulator stands apart from the configurator: it shares the protocol's constants and the
# settings image with the core and nothing else, so that it builds on its own. The list of block
# kinds (core/settings/block_kinds.h) is of the settings image and header-only: what it pulls in
# from the protocol is constants too.
set(sim_may_include core/foundation/line_constants.h core/settings/)
sources_under(${SOURCE_DIR}/sim sim_sources)
foreach(file ${sim_sources})
    quoted_includes(${file} includes)
    foreach(include ${includes})
        if(include MATCHES "^(app|cli)/")
            report(${file} "includes ${include}" "the simulator includes nothing of the front ends")
        elseif(include MATCHES "^core/")
            set(allowed FALSE)
            foreach(prefix ${sim_may_include})
                string(FIND "${include}" "${prefix}" at)
                if(at EQUAL 0)
                    set(allowed TRUE)
                endif()
            endforeach()
            if(NOT allowed)
                report(${file} "includes ${include}"
                       "the simulator takes from the core only: ${sim_may_include}")
            endif()
        endif()
    endforeach()
endforeach()

# The front ends stand on the core. The command-line tool borrows the Qt port, clock and
# settings store of app/platform, never the configurator's windows; neither front end
# includes the other or the simulator.
sources_under(${SOURCE_DIR}/src/cli cli_sources)
foreach(file ${cli_sources})
    quoted_includes(${file} includes)
    foreach(include ${includes})
        if(include MATCHES "^app/" AND NOT include MATCHES "^app/platform/")
            report(${file} "includes ${include}" "the command-line tool takes only app/platform from the configurator")
        elseif(NOT include MATCHES "^(core|cli|app)/")
            report(${file} "includes ${include}" "the command-line tool includes core/, cli/ or app/platform/ only")
        endif()
    endforeach()
endforeach()
sources_under(${SOURCE_DIR}/src/app app_sources)
foreach(file ${app_sources})
    quoted_includes(${file} includes)
    foreach(include ${includes})
        if(NOT include MATCHES "^(core|app)/")
            report(${file} "includes ${include}" "the configurator includes core/ or app/ only")
        endif()
    endforeach()
endforeach()

# A header is known by its name alone wherever an include is read by its last part: two
# headers of one name under src/, sim/ and the tests' fakes blur which one a file means.
file(GLOB_RECURSE headers ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/sim/*.h ${SOURCE_DIR}/tests/fakes/*.h)
foreach(header ${headers})
    get_filename_component(name ${header} NAME)
    string(MAKE_C_IDENTIFIER "${name}" key)
    if(DEFINED first_${key})
        file(RELATIVE_PATH other ${SOURCE_DIR} ${first_${key}})
        report(${header} "its name" "is also ${other}'s; give one of them a name of its own")
    else()
        set(first_${key} ${header})
    endif()
endforeach()

if(violations)
    string(REGEX MATCHALL "\n" lines "${violations}")
    list(LENGTH lines count)
    message(FATAL_ERROR "${count} finding(s) against the layers of the sources:\n${violations}")
endif()
message(STATUS "Includes follow the layers: ${core_layers}")

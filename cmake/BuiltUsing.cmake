# hl_built_using(OUT ARCHIVE...) sets OUT to the Debian Built-Using field of
# a program linked statically with the given archives: the source package
# and version of each installed package that holds one of them, in order,
# each once ("gcc-12 (= 12.2.0-14), glibc (= 2.36-9+deb12u4), ...").
# Archives no package holds (or a host without dpkg) add nothing.
function(hl_built_using out)
    find_program(HL_DPKG_QUERY dpkg-query)
    set(sources)
    if(HL_DPKG_QUERY)
        foreach(archive ${ARGN})
            file(REAL_PATH "${archive}" path)
            execute_process(COMMAND ${HL_DPKG_QUERY} -S "${path}" OUTPUT_VARIABLE owner
                            ERROR_QUIET RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(NOT rc EQUAL 0)
                continue()
            endif()
            string(REGEX REPLACE ":.*" "" package "${owner}") # "libc6-dev:amd64: /usr/..."
            execute_process(COMMAND ${HL_DPKG_QUERY} -W "-f=\${source:Package} (= \${source:Version})"
                                    "${package}"
                            OUTPUT_VARIABLE source ERROR_QUIET RESULT_VARIABLE rc
                            OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(rc EQUAL 0 AND source)
                list(APPEND sources "${source}")
            endif()
        endforeach()
    endif()
    list(REMOVE_DUPLICATES sources)
    list(JOIN sources ", " field)
    set(${out} "${field}" PARENT_SCOPE)
endfunction()

# The archives the static commands embed: the C and C++ runtimes, the
# compiler's support library and SQLite.
function(hl_static_archives out)
    set(archives)
    foreach(name libc.a libstdc++.a libgcc.a libgcc_eh.a libm.a)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
            list(APPEND archives "${path}")
        endif()
    endforeach()
    list(APPEND archives ${HL_SQLITE_ARCHIVE})
    set(${out} ${archives} PARENT_SCOPE)
endfunction()

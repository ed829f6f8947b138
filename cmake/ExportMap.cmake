# hl_export_map(NAMES NODE OUTPUT) writes to OUTPUT the linker's version
# script of the shared library: every symbol that NAMES lists goes into the
# version node NODE, every other symbol stays local.
#
# NAMES holds one name a line ("#" starts a comment line): a routine, a
# variable or a class of the global namespace. A name stands for every
# symbol the demangled form of which begins with it: the variable or the
# routine itself (each of its overloads), the members of the class
# (N::...), the locals of a routine's statics, and the class's vtable and
# type information. The script is written again when NAMES changes (CMake
# configures again then); the install test checks that the shared library
# exports exactly the names listed.
function(hl_export_map names node output)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${names})
    file(STRINGS ${names} lines)
    set(patterns)
    foreach(line ${lines})
        if(line MATCHES "^#" OR line STREQUAL "")
            continue()
        endif()
        if(NOT line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
            message(FATAL_ERROR "${names}: \"${line}\" is not a name")
        endif()
        string(APPEND patterns "      ${line}*;\n"
                               "      \"vtable for ${line}\";\n"
                               "      \"typeinfo for ${line}\";\n"
                               "      \"typeinfo name for ${line}\";\n")
    endforeach()
    if(patterns STREQUAL "")
        message(FATAL_ERROR "${names} lists no name")
    endif()
    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${names})
    file(CONFIGURE OUTPUT ${output} @ONLY CONTENT
"/* The exports of the shared library, made by cmake/ExportMap.cmake from
   the names ${source} lists. */
${node} {
  global:
    extern \"C++\" {
${patterns}    };
  local:
    *;
};
")
endfunction()

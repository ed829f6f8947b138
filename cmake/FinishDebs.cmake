# CPack's post-build script (CPACK_POST_BUILD_SCRIPTS): finishes the Debian
# packages CPack made where CPack has no setting for what Debian asks, and
# builds each package it changes again, its files owned by root as CPack
# made them:
#   hl_<version>_<arch>.deb       gets the field Built-Using
#                                 (CPACK_HL_BUILT_USING), when that is set
#   libhl<N>_<version>_<arch>.deb gets its symbols file, which dpkg-gensymbols
#                                 writes from the library and the template
#                                 CPACK_HL_SYMBOLS_TEMPLATE; it fails, and
#                                 with it cpack, when the library exports a
#                                 symbol the template does not list or lacks
#                                 one it lists (tools/update-symbols writes
#                                 the template again). It loses the
#                                 maintainer scripts postinst and postrm,
#                                 which CPack writes to run ldconfig: the
#                                 package's trigger (activate-noawait
#                                 ldconfig) has dpkg do that.
find_program(HL_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb ${CPACK_PACKAGE_FILES})
    get_filename_component(name "${deb}" NAME)
    if(name MATCHES "^hl_.*[.]deb$" AND CPACK_HL_BUILT_USING)
        set(edit built-using)
    elseif(name MATCHES "^(libhl[0-9]+)_.*[.]deb$")
        set(edit library)
        set(package ${CMAKE_MATCH_1})
    else()
        continue()
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND ${HL_DPKG_DEB} -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    if(edit STREQUAL built-using)
        file(READ "${tree}/DEBIAN/control" control)
        string(STRIP "${control}" control)
        file(WRITE "${tree}/DEBIAN/control" "${control}\nBuilt-Using: ${CPACK_HL_BUILT_USING}\n")
    else()
        find_program(HL_DPKG_GENSYMBOLS dpkg-gensymbols REQUIRED)
        # -c4: any symbol or library more or less than the template lists
        # fails. The version is the package's own, with its revision: given
        # the upstream version alone, dpkg-gensymbols lets a symbol the
        # template gives that version go missing without notice.
        set(version ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
        execute_process(COMMAND ${HL_DPKG_GENSYMBOLS} -v${version} -p${package}
                                -P${tree} -I${CPACK_HL_SYMBOLS_TEMPLATE}
                                -O${tree}/DEBIAN/symbols -c4
                        RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(failed)
            message(FATAL_ERROR "${name}: the library's symbols are not those "
                                "${CPACK_HL_SYMBOLS_TEMPLATE} lists (tools/update-symbols "
                                "writes it from the library):\n${out}")
        endif()
        file(CHMOD "${tree}/DEBIAN/symbols" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
                                                        WORLD_READ)
        foreach(script postinst postrm)
            set(path "${tree}/DEBIAN/${script}")
            if(NOT EXISTS "${path}")
                continue()
            endif()
            # Only a script that does nothing but run ldconfig goes.
            file(READ "${path}" text)
            string(REGEX REPLACE "#![^\n]*|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]"
                   "" rest "${text}")
            if(NOT rest STREQUAL "")
                message(FATAL_ERROR "${name}: ${script} does more than run ldconfig:\n${text}")
            endif()
            file(REMOVE "${path}")
        endforeach()
    endif()
    execute_process(COMMAND ${HL_DPKG_DEB} --root-owner-group -Zgzip -b "${tree}" "${deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()

# CPack's post-build script (CPACK_POST_BUILD_SCRIPTS): adds the field
# Built-Using (CPACK_HL_BUILT_USING) to the control file of the command's
# package hl_<version>_<arch>.deb and builds that package again, with its
# files owned by root as CPack made them.
find_program(HL_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb ${CPACK_PACKAGE_FILES})
    get_filename_component(name "${deb}" NAME)
    if(NOT name MATCHES "^hl_.*[.]deb$")
        continue()
    endif()
    set(tree "${deb}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND ${HL_DPKG_DEB} -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${tree}/DEBIAN/control" control)
    string(STRIP "${control}" control)
    file(WRITE "${tree}/DEBIAN/control" "${control}\nBuilt-Using: ${CPACK_HL_BUILT_USING}\n")
    execute_process(COMMAND ${HL_DPKG_DEB} --root-owner-group -Zgzip -b "${tree}" "${deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${tree}")
endforeach()

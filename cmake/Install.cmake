# Installation and packaging.
#
# `cmake --install` puts in place two components:
#   Runtime      bin/hl and its manual page, share/man/man1/hl.1.gz
#   Development  the support library as one static archive, lib/libhl.a; its
#                public headers under include/hl/ (one a folder:
#                include/hl/text/cstring.h ...); a CMake package,
#                lib/cmake/hl/ (find_package(hl) gives the imported target
#                hl::hl, which brings SQLite along); a pkg-config file,
#                lib/pkgconfig/hl.pc
# Consumers put include/hl on the include path and write
# #include <hl/text/cstring.h>, as the library's own sources do.
#
# `cpack -G DEB` makes one Debian package a component: "hl" (the command) and
# "libhl-dev" (the library).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The library folders, lowest first; command/ stays private to the command.
set(HL_LIBRARY_FOLDERS platform text time errors console files desktop)
set(HL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/hl)
set(HL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/hl)
set(HL_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# --- The one static library: the objects of every library folder ------------
set(hl_objects)
foreach(folder ${HL_LIBRARY_FOLDERS})
    get_target_property(type hl_${folder} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
        list(APPEND hl_objects $<TARGET_OBJECTS:hl_${folder}>)
    endif()
endforeach()
add_library(libhl STATIC ${hl_objects})
set_target_properties(libhl PROPERTIES OUTPUT_NAME hl EXPORT_NAME hl LINKER_LANGUAGE CXX)
target_include_directories(libhl INTERFACE $<BUILD_INTERFACE:${HL_INCLUDE_ROOT}>
                                                 $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(libhl INTERFACE cxx_std_17)
target_link_libraries(libhl INTERFACE $<BUILD_INTERFACE:PkgConfig::SQLITE3>
                                           $<INSTALL_INTERFACE:SQLite::SQLite3>)
# With the overlapped directory search the library needs liburing, too
# (HL_PC_REQUIRES_PRIVATE and HL_DEV_DEPENDS are set beside its detection).
if(HL_LIBURING_FOUND)
    target_link_libraries(libhl INTERFACE $<BUILD_INTERFACE:PkgConfig::LIBURING>
                                          $<INSTALL_INTERFACE:uring>)
endif()

# --- Runtime: the command and its manual page --------------------------------
install(TARGETS hl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)

# The copyright file Debian asks of every package.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/hl COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libhl-dev COMPONENT Development)

# Manual pages are installed compressed, as Debian expects.
set(hl_man_source ${PROJECT_SOURCE_DIR}/man/hl.1)
set(hl_man_build ${PROJECT_BINARY_DIR}/man/hl.1)
find_program(HL_GZIP gzip)
if(HL_GZIP)
    add_custom_command(OUTPUT ${hl_man_build}.gz
                       COMMAND ${CMAKE_COMMAND} -E copy ${hl_man_source} ${hl_man_build}
                       COMMAND ${HL_GZIP} -9nf ${hl_man_build}
                       DEPENDS ${hl_man_source} VERBATIM)
    add_custom_target(hl_manual ALL DEPENDS ${hl_man_build}.gz)
    install(FILES ${hl_man_build}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
else()
    install(FILES ${hl_man_source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
endif()

# --- Development: library, public headers, CMake package, pkg-config ---------
install(TARGETS libhl EXPORT hlTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)

# One public header a folder; the folders' private headers stay behind.
install(FILES platform/os2.h DESTINATION ${HL_INSTALL_INCLUDEDIR}/platform COMPONENT Development)
install(FILES text/cstring.h DESTINATION ${HL_INSTALL_INCLUDEDIR}/text COMPONENT Development)
install(FILES time/datetime.h DESTINATION ${HL_INSTALL_INCLUDEDIR}/time COMPONENT Development)
install(FILES errors/errors.h DESTINATION ${HL_INSTALL_INCLUDEDIR}/errors COMPONENT Development)
install(FILES console/console.h DESTINATION ${HL_INSTALL_INCLUDEDIR}/console COMPONENT Development)
install(FILES files/files.h DESTINATION ${HL_INSTALL_INCLUDEDIR}/files COMPONENT Development)
install(FILES desktop/desktop.h DESTINATION ${HL_INSTALL_INCLUDEDIR}/desktop COMPONENT Development)

install(EXPORT hlTargets NAMESPACE hl:: DESTINATION ${HL_INSTALL_CMAKEDIR} COMPONENT Development)
file(WRITE ${PROJECT_BINARY_DIR}/hlConfig.cmake
     "# The hl support library: find_package(hl) gives the imported target hl::hl.\n"
     "include(CMakeFindDependencyMacro)\n"
     "find_dependency(SQLite3)\n"
     "include(\"\${CMAKE_CURRENT_LIST_DIR}/hlTargets.cmake\")\n")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/hlConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/hlConfig.cmake ${PROJECT_BINARY_DIR}/hlConfigVersion.cmake
        DESTINATION ${HL_INSTALL_CMAKEDIR} COMPONENT Development)

# hl.pc finds its prefix from its own place, so the tree may be installed or
# moved anywhere (cmake --install --prefix, the Debian package's /usr).
# SQLite (and liburing) are private requirements: link with
# `pkg-config --static --libs hl`.
file(RELATIVE_PATH hl_pc_to_prefix /prefix/${HL_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" hl_pc_to_prefix "${hl_pc_to_prefix}")
file(WRITE ${PROJECT_BINARY_DIR}/hl.pc
     "prefix=\${pcfiledir}/${hl_pc_to_prefix}\n"
     "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
     "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n"
     "\n"
     "Name: hl\n"
     "Description: Support library of hl: texts, paths, time, directory walk, error stream, "
     "desktop objects (C++17 or later)\n"
     "Version: ${PROJECT_VERSION}\n"
     "Requires.private: ${HL_PC_REQUIRES_PRIVATE}\n"
     "Cflags: -I\${includedir}\n"
     "Libs: -L\${libdir} -lhl\n")
install(FILES ${PROJECT_BINARY_DIR}/hl.pc DESTINATION ${HL_INSTALL_PKGCONFIGDIR}
        COMPONENT Development)

# --- Debian packages ---------------------------------------------------------
set(CPACK_PACKAGE_NAME hl)
set(CPACK_PACKAGE_VENDOR Brockmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each Debian package has a summary of its own, the first line of its
# description. CPack puts the package summary in front of every description
# unless that summary is its own default, so the default stays.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_CONTACT "Brockmere <${HL_CONTACT_ADDRESS}>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_IGNORE_FILES "/build" "/\\.git/" "/fuzz/out/" "/fuzz/corpus-work/")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME hl)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "Query a desktop object for its handle\n"
    "hl OBJECTID asks the desktop object store for the handle of the object\n"
    "with that object ID (such as <WP_DESKTOP>), prints it in decimal and ends\n"
    "with it as its exit status (its low byte), so that scripts can use it.\n"
    "The objects live in a per-user SQLite database.")
if(HL_STATIC)
    # The command is linked statically: it needs no other package.
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "")
else()
    find_program(HL_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(HL_DPKG_SHLIBDEPS)
        set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
    else()
        set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libsqlite3-0")
    endif()
endif()

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libhl-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The library is static: programs that link it link SQLite (and liburing
# when it was built with it), too. SQLite's pkg-config file asks for -lz in a
# static link (pkg-config --static).
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "${HL_DEV_DEPENDS}")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "Support library of hl (static library and headers)\n"
    "Texts and paths, date and time, a wildcard directory walk, an error\n"
    "stream with system messages, and desktop objects, on a host layer that\n"
    "offers OS/2-style services on POSIX and SQLite. Comes with a CMake\n"
    "package (find_package(hl), target hl::hl) and a pkg-config file (hl).")

include(CPack)

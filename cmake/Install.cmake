# Installation and packaging.
#
# `cmake --install` puts in place three components:
#   Runtime      bin/hl and bin/tw and their manual pages,
#                share/man/man1/hl.1.gz and tw.1.gz; their shell completion,
#                share/bash-completion/completions/{tw,hl} and
#                share/zsh/vendor-completions/_tw
#   Libraries    the support library as a shared object,
#                lib/<triplet>/libhl.so.1.0.0 with its SONAME link libhl.so.1
#   Development  the library's link name lib/<triplet>/libhl.so and its
#                static archive lib/<triplet>/libhl.a; its public headers,
#                one a folder, under include/hl/ (include/hl/text/cstring.h
#                ...); a CMake package, lib/<triplet>/cmake/hl/
#                (find_package(hl) gives the imported targets hl::hl, the
#                shared library, and hl::hl_static, the archive, which brings
#                SQLite along); a pkg-config file, lib/<triplet>/pkgconfig/hl.pc
# and with each its copyright file and changelogs in share/doc/<package>/.
# Consumers put <prefix>/include on the include path (the standard one for
# /usr) and write #include <hl/text/cstring.h>, as the library's own sources
# do.
#
# `cpack -G DEB` makes one Debian package a component: "hl" (the commands),
# "libhl1" (the shared library, named by its SONAME) and "libhl-dev" (what
# programs build with).
include(CMakePackageConfigHelpers)

# The library folders, lowest first; command/ stays private to the command.
set(HL_LIBRARY_FOLDERS platform text time errors console files desktop)
set(HL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/hl)
set(HL_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
# The shared library's package, named by its SONAME (libhl.so.1).
set(HL_LIB_PACKAGE libhl${PROJECT_VERSION_MAJOR})

# --- The library: one archive and one shared object of every library folder -
# Both are made of the same objects, compiled as position-independent code
# so that they may go into the shared object. -fno-semantic-interposition
# lets the compiler call and inline the library's own routines directly, as
# it does in code that is not PIC (a program's own definition of a public
# name does not take the library's own calls): the static commands, which
# link the same objects, run the code they ran before.
set(hl_objects)
foreach(folder ${HL_LIBRARY_FOLDERS})
    set_target_properties(hl_${folder} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(hl_${folder} PRIVATE -fno-semantic-interposition)
    list(APPEND hl_objects $<TARGET_OBJECTS:hl_${folder}>)
endforeach()
add_library(libhl STATIC ${hl_objects})
set_target_properties(libhl PROPERTIES OUTPUT_NAME hl EXPORT_NAME hl_static LINKER_LANGUAGE CXX)
add_library(libhl_shared SHARED ${hl_objects})
set_target_properties(libhl_shared PROPERTIES OUTPUT_NAME hl EXPORT_NAME hl LINKER_LANGUAGE CXX
                      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# The shared object exports the public names only, each in the version node
# HL_<major> (cmake/ExportMap.cmake writes the linker's version script from
# tests/install/public_symbols.txt); every other symbol, hl_internal's and
# the C++ runtime's instantiations, stays local to it. It needs SQLite and
# the C and C++ runtimes and names them (NEEDED); nothing else. Every symbol
# it uses comes from those (--no-undefined), but in the fuzz build, where
# only the fuzz programs link the runtime of the instrumentation.
include(${PROJECT_SOURCE_DIR}/cmake/ExportMap.cmake)
hl_export_map(${PROJECT_SOURCE_DIR}/tests/install/public_symbols.txt
              HL_${PROJECT_VERSION_MAJOR} ${PROJECT_BINARY_DIR}/libhl.map)
set_target_properties(libhl_shared PROPERTIES LINK_DEPENDS ${PROJECT_BINARY_DIR}/libhl.map)
target_link_options(libhl_shared PRIVATE "LINKER:--version-script=${PROJECT_BINARY_DIR}/libhl.map"
                    "LINKER:--as-needed" $<$<NOT:$<BOOL:${HL_FUZZ}>>:LINKER:--no-undefined>)
target_link_libraries(libhl_shared PRIVATE PkgConfig::SQLITE3 Threads::Threads)

# The public headers: one a folder, under the source root's hl/, so they
# install as they lie: include/hl/<folder>/<header>.h.
# The folders' private headers, the platform families' internal headers and
# their test seams (platform/<family>/testing.h) stay behind.
target_sources(libhl_shared PUBLIC FILE_SET HEADERS BASE_DIRS ${HL_INCLUDE_ROOT} FILES
               hl/platform/os2.h
               hl/text/cstring.h
               hl/time/datetime.h
               hl/errors/errors.h
               hl/console/console.h
               hl/files/files.h
               hl/desktop/desktop.h)
target_include_directories(libhl INTERFACE $<BUILD_INTERFACE:${HL_INCLUDE_ROOT}>
                                           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_compile_features(libhl INTERFACE cxx_std_17)
target_compile_features(libhl_shared INTERFACE cxx_std_17)
# A program linked with the archive links SQLite and the threads, too.
target_link_libraries(libhl INTERFACE $<BUILD_INTERFACE:PkgConfig::SQLITE3>
                                      $<INSTALL_INTERFACE:SQLite::SQLite3>)
# The walk's read-ahead runs threads (in the C library itself on current
# glibc; -pthread for the others).
target_link_libraries(libhl INTERFACE $<BUILD_INTERFACE:Threads::Threads>
                                      $<INSTALL_INTERFACE:-pthread>)

# --- Files made at build time ------------------------------------------------
# Manual pages carry the build's version and date; they and the changelogs
# are installed compressed, as Debian expects (gzip -9n: no name, no time).
find_program(HL_GZIP gzip REQUIRED)
set(hl_doc_build ${PROJECT_BINARY_DIR}/doc)
set(hl_gzipped)
function(hl_gzip_file source name)
    set(out ${hl_doc_build}/${name}.gz)
    add_custom_command(OUTPUT ${out}
                       COMMAND ${CMAKE_COMMAND} -E copy ${source} ${hl_doc_build}/${name}
                       COMMAND ${HL_GZIP} -9nf ${hl_doc_build}/${name}
                       DEPENDS ${source} VERBATIM)
    set(hl_gzipped ${hl_gzipped} ${out} PARENT_SCOPE)
endfunction()
file(MAKE_DIRECTORY ${hl_doc_build})
set(HL_MANUAL_PAGES hl tw)
foreach(page ${HL_MANUAL_PAGES})
    configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
    hl_gzip_file(${PROJECT_BINARY_DIR}/man/${page}.1 ${page}.1)
endforeach()
hl_gzip_file(${PROJECT_SOURCE_DIR}/packaging/changelog.Debian changelog.Debian)
hl_gzip_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md changelog)
add_custom_target(hl_documents ALL DEPENDS ${hl_gzipped})

# --- Runtime: the commands and their manual pages ----------------------------
install(TARGETS hl tw RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
foreach(page ${HL_MANUAL_PAGES})
    install(FILES ${hl_doc_build}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT Runtime)
endforeach()
# Each package's lintian overrides, with their reasons (see the files).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/hl.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME hl COMPONENT Runtime)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/libhl-dev.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME libhl-dev
        COMPONENT Development)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${HL_LIB_PACKAGE}.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${HL_LIB_PACKAGE}
        COMPONENT Libraries)

# The copyright file and the changelogs Debian asks of every package.
foreach(package_component hl:Runtime ${HL_LIB_PACKAGE}:Libraries libhl-dev:Development)
    string(REPLACE ":" ";" pair ${package_component})
    list(GET pair 0 package)
    list(GET pair 1 component)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${hl_doc_build}/changelog.Debian.gz
                  ${hl_doc_build}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()

# --- Runtime: shell completion of tw and hl ---------------------------------
# bash: the folder bash-completion's pkg-config file names (its lazy loader
# finds a command's file by the command's name there), with the prefix
# replaced by ours; zsh: Debian's folder for packages' functions.
find_package(PkgConfig QUIET)
pkg_get_variable(HL_BASH_COMPLETIONSDIR bash-completion completionsdir)
if(HL_BASH_COMPLETIONSDIR MATCHES "^/usr/(.*)$")
    set(HL_BASH_COMPLETIONSDIR ${CMAKE_MATCH_1})
else()
    set(HL_BASH_COMPLETIONSDIR ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions)
endif()
foreach(command tw hl)
    install(FILES ${PROJECT_SOURCE_DIR}/completion/tw.bash DESTINATION ${HL_BASH_COMPLETIONSDIR}
            RENAME ${command} COMPONENT Runtime)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/completion/_tw
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions COMPONENT Runtime)

# --- Libraries: the shared object and its SONAME link ------------------------
# --- Development: its link name, the archive, public headers, CMake package,
#     pkg-config
install(TARGETS libhl_shared libhl EXPORT hlTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Libraries
                NAMELINK_COMPONENT Development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
        FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

install(EXPORT hlTargets NAMESPACE hl:: DESTINATION ${HL_INSTALL_CMAKEDIR} COMPONENT Development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/hlConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/hlConfig.cmake
                              INSTALL_DESTINATION ${HL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/hlConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/hlConfig.cmake ${PROJECT_BINARY_DIR}/hlConfigVersion.cmake
        DESTINATION ${HL_INSTALL_CMAKEDIR} COMPONENT Development)

# hl.pc, written when it is installed: installed to /usr (the Debian
# package) it says prefix=/usr, so that pkg-config leaves out the system's
# include and library folders; installed anywhere else it finds its prefix
# from its own place, so the tree may be moved. `pkg-config --cflags --libs
# hl` links the shared library, which brings its own needs; `pkg-config
# --static --libs hl` adds what a link with the archive needs besides
# (SQLite, the threads): the linker takes libhl.a where it is told to take
# archives (-static, or -Wl,-Bstatic before the flags).
file(RELATIVE_PATH hl_pc_to_prefix /prefix/${HL_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" hl_pc_to_prefix "${hl_pc_to_prefix}")
set(hl_pc_relocatable "\\\${pcfiledir}/${hl_pc_to_prefix}")
file(WRITE ${PROJECT_BINARY_DIR}/hl.pc.in
     "prefix=@hl_pc_prefix@\n"
     "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
     "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n"
     "\n"
     "Name: hl\n"
     "Description: Support library of hl: texts, paths, time, directory walk, error stream, "
     "desktop objects (C++17 or later)\n"
     "Version: ${PROJECT_VERSION}\n"
     "Requires.private: ${HL_PC_REQUIRES}\n"
     "Cflags: -I\${includedir}\n"
     "Libs: -L\${libdir} -lhl\n"
     "Libs.private: -pthread\n")
install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        set(hl_pc_prefix /usr)
    else()
        set(hl_pc_prefix \"${hl_pc_relocatable}\")
    endif()
    configure_file(\"${PROJECT_BINARY_DIR}/hl.pc.in\" \"${PROJECT_BINARY_DIR}/pc/hl.pc\" @ONLY)"
    COMPONENT Development)
install(FILES ${PROJECT_BINARY_DIR}/pc/hl.pc DESTINATION ${HL_INSTALL_PKGCONFIGDIR}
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
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/[.]git/" "/fuzz/out/" "/fuzz/corpus-work/")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Libraries Development)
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
    "tw OBJECT SETUP changes the object's settings by handle or object ID.\n"
    "The objects live in a per-user SQLite database.")
# What a dynamically linked program of the packages needs: dpkg-shlibdeps
# finds it where it is installed (dpkg-dev).
find_program(HL_DPKG_SHLIBDEPS dpkg-shlibdeps)
set(HL_SHARED_DEPENDS "libc6, libgcc-s1, libstdc++6, libsqlite3-0")
# CPack's post-build script finishes the packages where CPack has no setting
# for what Debian asks (see the script).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/FinishDebs.cmake)
if(HL_STATIC)
    # The command is linked statically: it needs no other package, and its
    # package names the source packages whose code it embeds in Built-Using,
    # as Debian asks of static links.
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "")
    include(${PROJECT_SOURCE_DIR}/cmake/BuiltUsing.cmake)
    hl_static_archives(hl_archives)
    hl_built_using(CPACK_HL_BUILT_USING ${hl_archives})
elseif(HL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${HL_SHARED_DEPENDS}")
endif()

# libhl1: the shared object, named by its SONAME. Its control files: the
# shlibs file (CPack writes it: "libhl 1 libhl1 (>= version)"), the trigger
# that has dpkg run ldconfig, and the symbols file, which the post-build
# script writes with dpkg-gensymbols from the library and the template
# packaging/libhl1.symbols (tools/update-symbols writes that).
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME ${HL_LIB_PACKAGE})
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
if(HL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_LIBRARIES_PACKAGE_DEPENDS "${HL_SHARED_DEPENDS}")
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
configure_file(${PROJECT_SOURCE_DIR}/packaging/${HL_LIB_PACKAGE}.triggers
               ${PROJECT_BINARY_DIR}/debian/${HL_LIB_PACKAGE}/triggers COPYONLY)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/debian/${HL_LIB_PACKAGE}/triggers)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_HL_SYMBOLS_TEMPLATE ${PROJECT_SOURCE_DIR}/packaging/${HL_LIB_PACKAGE}.symbols)
string(CONCAT CPACK_DEBIAN_LIBRARIES_DESCRIPTION
    "Support library of hl (shared library)\n"
    "Texts and paths, date and time, a wildcard directory walk, an error\n"
    "stream with system messages, and desktop objects, on a host layer that\n"
    "offers OS/2-style services on POSIX and SQLite.\n"
    "This package holds the shared library that programs built with\n"
    "libhl-dev run with.")

# libhl-dev: what programs build with. It brings the shared library of the
# same version along and, for programs that link the archive, SQLite's
# development files (SQLite's pkg-config file asks for -lz in a static link).
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libhl-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${HL_LIB_PACKAGE} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}), ${HL_DEV_DEPENDS}")
string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "Support library of hl (development files)\n"
    "Texts and paths, date and time, a wildcard directory walk, an error\n"
    "stream with system messages, and desktop objects, on a host layer that\n"
    "offers OS/2-style services on POSIX and SQLite. Holds the headers, the\n"
    "shared library's link name and the static library, a CMake package\n"
    "(find_package(hl): targets hl::hl and hl::hl_static) and a pkg-config\n"
    "file (hl).")

include(CPack)

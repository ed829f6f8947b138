# SQLite for the static release commands: built here from Debian's source of
# the installed version when tools/install-deps has fetched it
# (.deps/sqlite3/sqlite3.c), else Debian's own archive, libsqlite3.a.
#
# The own build is Debian's SQLite, of the same version and with its patches,
# with what a short-lived single-threaded command does not use left out, so
# that starting it costs less: no mutexes (THREADSAFE=0: the commands run one
# thread), no memory statistics, no bulk page-cache allocation at each open,
# no lookaside (as Debian's), and none of the full-text, R-tree, JSON,
# session, statistics-table or loadable-extension modules that Debian's
# registers on every open. What reaches the store's file behaves as with
# Debian's build: secure delete, URI file names, the schema retries, the
# variable limit and the LIKE rules are Debian's settings.
#
# Sets HL_SQLITE_LIBRARY: the target hl_sqlite or the path of Debian's
# archive. Code that calls SQLite compiles against Debian's sqlite3.h, the
# same version's.
set(HL_SQLITE_SOURCE "${PROJECT_SOURCE_DIR}/.deps/sqlite3" CACHE PATH
    "Folder of SQLite's sqlite3.c and sqlite3.h for the static commands (tools/install-deps)")
option(HL_OWN_SQLITE "Build SQLite for the static commands when its source is there" ON)

set(hl_own_sqlite OFF)
if(HL_OWN_SQLITE AND EXISTS "${HL_SQLITE_SOURCE}/sqlite3.c" AND EXISTS "${HL_SQLITE_SOURCE}/sqlite3.h")
    file(STRINGS "${HL_SQLITE_SOURCE}/sqlite3.h" hl_sqlite_version_line
         REGEX "^#define SQLITE_VERSION +\"[0-9.]+\"")
    string(REGEX MATCH "[0-9.]+" hl_sqlite_version "${hl_sqlite_version_line}")
    if(hl_sqlite_version STREQUAL SQLITE3_VERSION)
        set(hl_own_sqlite ON)
    else()
        message(STATUS "SQLite source ${hl_sqlite_version} is not Debian's ${SQLITE3_VERSION}: "
                       "the static commands use Debian's libsqlite3 (run tools/install-deps)")
    endif()
elseif(HL_OWN_SQLITE)
    message(STATUS "No SQLite source in ${HL_SQLITE_SOURCE}: the static commands use "
                   "Debian's libsqlite3 (run tools/install-deps)")
endif()

if(hl_own_sqlite)
    message(STATUS "The static commands build SQLite ${hl_sqlite_version} from ${HL_SQLITE_SOURCE}")
    add_library(hl_sqlite STATIC "${HL_SQLITE_SOURCE}/sqlite3.c")
    # -O2 as Debian builds it: as fast here as -O3, with less code to map.
    target_compile_options(hl_sqlite PRIVATE -O2 -w -fno-strict-aliasing)
    target_compile_definitions(hl_sqlite PRIVATE
        # Debian's settings that reach the file or the SQL.
        SQLITE_SECURE_DELETE SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_USE_URI=1
        SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_MAX_VARIABLE_NUMBER=250000
        SQLITE_ALLOW_ROWID_IN_VIEW SQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 SQLITE_OMIT_LOOKASIDE=1
        # What a short-lived single-threaded command does not use.
        SQLITE_THREADSAFE=0 SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_DEFAULT_PCACHE_INITSZ=0
        SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_DEPRECATED SQLITE_OMIT_SHARED_CACHE
        SQLITE_OMIT_PROGRESS_CALLBACK SQLITE_OMIT_DECLTYPE SQLITE_OMIT_JSON
        # What configure finds on a Debian system (usleep: sqlite3_sleep in
        # milliseconds, not whole seconds).
        HAVE_USLEEP=1 HAVE_FDATASYNC=1 HAVE_LOCALTIME_R=1 HAVE_GMTIME_R=1 HAVE_ISNAN=1
        HAVE_POSIX_FALLOCATE=1 HAVE_STRCHRNUL=1 HAVE_UNISTD_H=1 HAVE_STDINT_H=1
        HAVE_INTTYPES_H=1)
    set(HL_SQLITE_LIBRARY hl_sqlite)
else()
    find_library(SQLITE3_ARCHIVE NAMES libsqlite3.a REQUIRED)
    set(HL_SQLITE_LIBRARY ${SQLITE3_ARCHIVE})
endif()

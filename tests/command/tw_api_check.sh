#!/bin/sh
# tw is built on the library's installed interfaces only: its objects ask
# the library for no routine of the namespace hl_internal (the command
# folder's own usage screen and describer aside), and its sources include
# no header of the library that is not installed. Its main alone reaches the
# process family for the settings of a command's short life, which are the
# command's, not the library's: the objects of tw's own library (ARCHIVE)
# are checked, and tw_main.cpp may include that family's header.
#   tw_api_check.sh NM ARCHIVE SOURCE_DIR
set -eu
nm=$1 archive=$2 source=$3
status=0
internal=$("$nm" --undefined-only --demangle "$archive" |
    sed -n 's/^ *U //p' | grep 'hl_internal::' | grep -v '^hl_internal::command::' | sort -u || true)
if [ -n "$internal" ]; then
    echo "tw's objects use internal routines of the library:"
    echo "$internal"
    status=1
fi
installed="hl/platform/os2.h hl/text/cstring.h hl/time/datetime.h hl/errors/errors.h
hl/console/console.h hl/files/files.h hl/desktop/desktop.h"
for file in "$source"/hl/command/tw*.cpp "$source"/hl/command/tw.h; do
    for header in $(sed -n 's/^#include <\(hl\/[^>]*\)>.*/\1/p' "$file"); do
        case " $(echo $installed) " in *" $header "*) continue ;; esac
        case $header in hl/command/command.h | hl/command/tw.h) continue ;; esac
        case $file:$header in */tw_main.cpp:hl/platform/process/process.h) continue ;; esac
        echo "$file includes $header, which is not installed"
        status=1
    done
done
[ $status -eq 0 ] && echo "tw uses the installed interfaces only"
exit $status

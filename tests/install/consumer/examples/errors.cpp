// Errors: system message texts and the process-wide error stream.
#include <cstdio>
#include <ostream>

#include <hl/errors/errors.h>

void ErrorsExample() {
    char text[FATAL_MESSAGE_SIZE];
    OS2ErrorText(2, text, "a.txt", sizeof text);
    std::printf("%s", text); // "OS2 Error 2: SYS0002: The file a.txt cannot be found.\n"

    // The error stream goes where ERROR_OUTPUT says (a new file, CON or NUL);
    // unset, to the console, or to "\DETACHED.ERR" in the root of the current
    // drive for a process without a terminal. Lines end in "\r\n".
    GetErrorStream() << "could not open a.txt" << std::endl;

    // FatalError(2, "a.txt", nullptr) would write the message there and end
    // the process with status 2.
}

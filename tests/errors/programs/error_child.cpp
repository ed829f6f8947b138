// A process that uses the error stream and the fatal exits as its arguments
// say, one action after another, and reports on standard output.
//   open | state | same | flush | full | atexit | brokenerr | close FD
//   write TEXT | writenull | stdout TEXT | setenv NAME VALUE | size HOSTPATH
//   fatal CODE TEXT DETAIL | os2fatal CODE TEXT INSERTION | dosexit CODE
//   exitwriter: an exit handler that writes "late\n" to the error stream
//   staticwriter: a static object (built before main) writes "static\n" to
//                 the error stream when it is destroyed
// "@null" as a TEXT, DETAIL or INSERTION passes a null pointer.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <hl/errors/errors.h>
#include <hl/platform/os2.h>

namespace {

const char* Text(const char* arg) {
    return std::strcmp(arg, "@null") == 0 ? nullptr : arg;
}

uint32_t Code(const char* arg) {
    return static_cast<uint32_t>(std::strtoul(arg, nullptr, 0));
}

void SayExitHandler() {
    std::cout << "exit handler ran\n";
}

void WriteLate() {
    WriteError("late\n");
}

// Built before main, so destroyed after every exit handler registered in it.
struct StaticWriter {
    bool armed = false;
    ~StaticWriter() {
        if (armed) GetErrorStream() << "static\n";
    }
} g_staticWriter;

const char* State(const std::ostream& s) {
    if (s.good()) return "good";
    return s.bad() ? "bad" : "fail";
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string action = argv[i];
        auto arg = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::cerr << "missing argument for " << action;
                std::exit(100);
            }
            return argv[++i];
        };
        if (action == "open") {
            OpenErrorStream();
        } else if (action == "state") {
            std::cout << State(GetErrorStream()) << "\n";
        } else if (action == "same") {
            std::ostream* a = &GetErrorStream();
            std::cout << (a == &OpenErrorStream() && a == &GetErrorStream() ? "same" : "differ")
                      << "\n";
        } else if (action == "flush") {
            GetErrorStream().flush();
        } else if (action == "full") {
            int fd = open("/dev/full", O_WRONLY);
            if (fd < 0 || dup2(fd, 2) < 0) return 101;
        } else if (action == "brokenerr") {
            // Standard error becomes a pipe whose reader is gone.
            int fds[2];
            if (pipe(fds) != 0 || close(fds[0]) != 0 || dup2(fds[1], 2) < 0) return 101;
            close(fds[1]);
        } else if (action == "close") {
            close(static_cast<int>(Code(arg())));
        } else if (action == "exitwriter") {
            std::atexit(WriteLate);
        } else if (action == "staticwriter") {
            g_staticWriter.armed = true;
        } else if (action == "atexit") {
            std::atexit(SayExitHandler);
        } else if (action == "write") {
            const char* text = arg();
            std::cout << "write=" << WriteError(text) << "\n";
        } else if (action == "writenull") {
            std::cout << "write=" << WriteError(nullptr) << "\n";
        } else if (action == "stdout") {
            std::cout << arg();
        } else if (action == "setenv") {
            const char* name = arg();
            setenv(name, arg(), 1);
        } else if (action == "size") {
            struct stat st;
            std::cout << (stat(arg(), &st) == 0 ? static_cast<long>(st.st_size) : -1L) << "\n";
        } else if (action == "fatal") {
            uint32_t code = Code(arg());
            const char* text = Text(arg());
            FatalError(code, text, Text(arg()));
        } else if (action == "os2fatal") {
            uint32_t code = Code(arg());
            const char* text = Text(arg());
            const char* insertion = Text(arg());
            int returned = FatalOS2Error(code, text, insertion);
            std::cout << "returned=" << returned << "\n";
        } else if (action == "dosexit") {
            DosExit(EXIT_PROCESS, Code(arg()));
        } else {
            std::cerr << "unknown action " << action;
            return 100;
        }
    }
    return 0;
}

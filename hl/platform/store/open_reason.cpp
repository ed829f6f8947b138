// Why SQLite could not open the store's file, in the host's own words.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <hl/platform/store/connection.h>

std::string hl_internal::store::WhyNotOpened(const std::string& file, bool writing) {
    const int fd =
        open(file.c_str(), (writing ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "SQLite cannot open it";
}

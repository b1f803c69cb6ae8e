#include "interpreter/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::string ReadWholeFile(const std::string& path) {
    // Opened without blocking, so a pipe by that name is refused at once
    // instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string text;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // Read in chunks rather than trusting the size taken up front: the
        // file may change while it is read.
        char chunk[65536];
        for (;;) {
            const ssize_t count = ::read(fd, chunk, sizeof chunk);
            if (count > 0) {
                text.append(chunk, static_cast<size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

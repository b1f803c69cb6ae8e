#include "interpreter/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::optional<std::string> ReadFileBytes(const std::string& path) {
    // Opened without blocking, so a pipe by that name is refused at once
    // instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        // Read straight into the text, the size taken up front only as a
        // first guess: the file may change while it is read.
        text.emplace(static_cast<size_t>(status.st_size) + 1, '\0');
        size_t length = 0;
        for (;;) {
            if (length == text->size()) {
                text->resize(text->size() * 2);
            }
            const ssize_t count = ::read(fd, text->data() + length, text->size() - length);
            if (count > 0) {
                length += static_cast<size_t>(count);
            } else if (count == 0) {
                text->resize(length);
                break;
            } else if (errno != EINTR) {
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

std::string ReadWholeFile(const std::string& path) { return ReadFileBytes(path).value_or(std::string()); }

std::optional<std::string> ReadScriptBytes(const std::string& path) {
    std::optional<std::string> text = ReadFileBytes(path);
    if (text && text->compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text->erase(0, 3);
    }
    return text;
}

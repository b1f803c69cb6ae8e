#pragma once
// A script writing to a pipe whose reader is gone, or past the file-size
// limit, must see the write fail, not end the process with a signal.

#include <csignal>

inline void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

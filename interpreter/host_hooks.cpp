/*
 * Defines the process-wide hooks, stop flag and include folder.
 */
#include "interpreter/host_hooks.h"

std::atomic<OutputHookFunction> OutputHook{nullptr};
std::atomic<RequestHookFunction> RequestHook{nullptr};
std::atomic<bool> StopFlag{false};
std::string IncludeFolder;

#pragma once
// What the current run has printed and the host's notices about it: written
// by every thread that evaluates for the run and by the GUI operations, read
// by the runner when the run ends.

#include <mutex>
#include <string>

// Guards HostErrorText, OutputCapture and the text it points to. Never held
// while a script runs or while a thread waits for another.
extern std::mutex HostTextLock;

// The current run's host notices; emptied when a run starts and added to the
// run's error text when it ends.
extern std::string HostErrorText;

// The current run's output text while a run is under way, null otherwise.
extern std::string* OutputCapture;

/*
 * Defines the run-text globals. OutputCapture starts null, so nothing is captured before a run
 * sets it.
 */
#include "bridge/text_capture.h"

std::mutex HostTextLock;
std::string HostErrorText;
std::string* OutputCapture = nullptr;

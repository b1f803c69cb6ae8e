#pragma once
// HttpRequest: one HTTP exchange for a script, synchronous, or with a
// "callback" on a detached thread whose reply reaches the callback on the UI
// thread while the run that asked is still active.

#include <string>

#include "interpreter/value.h"

// Performs the request DICT's exchange on this thread and answers the
// response DICT: "url", "method", "status", "header", and one of "body",
// "file_path" and "error". Never throws for a failed exchange.
Value PerformHttpRequest(Value request);

// Adds one response header to the header DICT; a repeated name joins its
// values with ", ". An empty name adds nothing.
void AddResponseHeader(Value& headers, const std::string& name, const std::string& value);

// Replies still on their way are dropped: called by every reset, so that a
// reply never reaches a run that has ended or been stopped.
void DropPendingHttpReplies();

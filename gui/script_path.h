#pragma once
// File paths that GUI requests name: a request's "path", relative to its
// "curdir" when it has one, and free names for copies.

#include <filesystem>

#include "interpreter/value.h"

// The request's "path" joined to its "curdir" when it is relative, then made
// weakly canonical. Empty when the request is no DICT or holds no "path".
// Both keys are only looked up: nothing is added to the request.
std::filesystem::path ResolveScriptPath(const Value& request);

// `folder`/`name` when that does not exist yet, else the first free
// `folder`/stem_N.ext for N from 2 to 9999, else `folder`/`name` itself.
// Throws std::filesystem::filesystem_error when a candidate's status cannot
// be read.
std::filesystem::path MakeUniqueFileName(const std::filesystem::path& folder, const std::filesystem::path& name);

/*
 * Resolves the file path named in a GUI request DICT and picks free names for copies. Keys are
 * read with find on the dict's pairs, so the request is never changed, and any non-STRING value
 * reads as empty text.
 */
#include "gui/script_path.h"

#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The text under `key`, or nothing when the key is absent; a value that is
// not a STRING reads as "".
const Value* LookUp(const Value& request, const char* key) {
    const auto found = request.dict()->pairs.find(Value(key));
    return found == request.dict()->pairs.end() ? nullptr : &found->second;
}

std::string TextOf(const Value& value) { return value.type == ValueType::String ? value.text() : std::string(); }

}  // namespace

fs::path ResolveScriptPath(const Value& request) {
    if (request.type != ValueType::Dict || !request.dict()) return {};
    const Value* pathValue = LookUp(request, "path");
    if (!pathValue) return {};
    fs::path path = TextOf(*pathValue);
    // A relative "data/in.txt" with curdir "/home/u/s" becomes "/home/u/s/data/in.txt"; an absent
    // or empty curdir leaves the path relative.
    if (!path.is_absolute()) {
        if (const Value* curdir = LookUp(request, "curdir")) {
            const std::string folder = TextOf(*curdir);
            if (!folder.empty()) path = fs::path(folder) / path;
        }
    }
    if (path.empty()) return path;
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    // On an error the joined path is returned as it stands, not emptied.
    return error ? path : canonical;
}

fs::path MakeUniqueFileName(const fs::path& folder, const fs::path& name) {
    const fs::path first = folder / name;
    if (!fs::exists(first)) return first;
    // For "archive.tar.gz" the stem is "archive.tar" and the extension ".gz", so the first
    // candidate is "archive.tar_2.gz"; a name with no extension such as "README" gives "README_2".
    const std::string stem = name.stem().string();
    const std::string extension = name.extension().string();
    for (int number = 2; number <= 9999; ++number) {
        const fs::path candidate = folder / (stem + "_" + std::to_string(number) + extension);
        if (!fs::exists(candidate)) return candidate;
    }
    return first;
}

/*
 * Fetches a JSON catalogue of script apps and installs, finds and removes those apps on disk.
 * Every download goes through DownloadUrlToMemory, which applies size, time, stall and cancel
 * checks. An install saves the package in a private work folder, checks every archive entry before
 * expanding it, unwraps a lone top folder, and copies the regular files into the app's folder.
 * ScriptMarketAppFolder picks that folder by reading the owner file that ClaimScriptMarketFolder
 * writes, so install, lookup and uninstall agree on one folder per id once the claim is made.
 * FindMainScript then picks the script to run from the copied tree.
 */
#include "host/market.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "host/runner.h"
#include "bridge/text_conversion.h"
#include "platform/http_client.h"

#ifndef NERL_SCRIPT_MARKET_FEED_URL
// When the build defines no address, this one is used; ScriptMarketFeedUrl converts it once.
#define NERL_SCRIPT_MARKET_FEED_URL "https://market.nerl.example.org/static/nerl_market.json"
#endif

namespace fs = std::filesystem;

namespace {

// Deeper folder trees than this are not walked (a package cannot make one,
// and a hand-made loop of folders must not hang the editor).
constexpr int MaxFolderDepth = 64;

// Inside an installed app's folder: the id of the app that owns it. A
// package cannot bring or replace it, since no dot-file is copied.
constexpr const char* OwnerFileName = ".nerl-market-id";

std::u16string Text(const char* ascii) { return Utf8ToWide(ascii); }

// Any error is dropped, so a missing folder shows only when something later tries to use it.
void CreateFoldersQuietly(const fs::path& folder) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
}

// Used on cleanup paths, where a missing path or a failed removal is ignored so the error already
// being reported is kept.
void RemoveQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// A package path with '\' read as a separator, as packages made on Windows use it.
std::u16string WithForwardSlashes(std::u16string text) {
    // Example: "scripts\\main.ne" becomes "scripts/main.ne", so SafeEntryPath and FindMainScript
    // can split it on '/' alone.
    std::replace(text.begin(), text.end(), u'\\', u'/');
    return text;
}

// The entry names of `folder` without dot-names; an error ends the listing.
std::vector<fs::path> ListFolder(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // The error-code form of increment never throws; the first error stops the loop and the
    // entries gathered so far are returned.
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        if (!IsDotName(it->path())) {
            entries.push_back(it->path());
        }
    }
    return entries;
}

// Each call handles one path. Symbolic links are skipped without being followed, and regular files
// are kept when their extension is ".ne" in any case. Folders recurse with depth + 1, and a folder
// reached at MaxFolderDepth is not listed.
void CollectScriptFilesAt(const fs::path& path, std::vector<fs::path>& files, int depth) {
    std::error_code error;
    // symlink_status reads the link itself, so a link to a folder outside the tree is never
    // entered.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::exists(status) || fs::is_symlink(status)) {
        return;
    }
    if (fs::is_regular_file(status)) {
        std::u16string extension = path.extension().u16string();
        // Lowercased unit by unit, so "Main.NE" matches as well.
        for (char16_t& unit : extension) {
            unit = static_cast<char16_t>(std::towlower(unit));
        }
        if (extension == u".ne") {
            files.push_back(path);
        }
        return;
    }
    if (!fs::is_directory(status) || depth >= MaxFolderDepth) {
        return;
    }
    std::vector<fs::path> entries = ListFolder(path);
    // Sorting each folder's entries fixes the order: "b.ne" and "A.ne" are collected as "A.ne",
    // then "b.ne". FindMainScript relies on this when it takes the first match.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return LessIgnoringCase(a.u16string(), b.u16string()); });
    for (const fs::path& entry : entries) {
        CollectScriptFilesAt(entry, files, depth + 1);
    }
}

// `inner` lies inside `folder` once both are resolved.
bool StaysInside(const fs::path& folder, const fs::path& inner) {
    std::error_code error;
    // weakly_canonical resolves the existing part of a path, including symbolic links, and
    // normalises the rest. A path that leaves the folder through a link is caught as well as one
    // that uses "..".
    const fs::path base = fs::weakly_canonical(folder, error);
    if (error) {
        return false;
    }
    const fs::path resolved = fs::weakly_canonical(inner, error);
    if (error) {
        return false;
    }
    // Example: for folder "/apps/x", "/apps/x/s/a.ne" gives "s/a.ne" (inside), "/apps/y.ne" gives
    // "../y.ne" (outside), and the folder itself gives "." (not inside). Paths with differing
    // roots give an empty result (not inside).
    const fs::path relative = resolved.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// Missing or null fields give empty text, and numbers and booleans give their text form. An array
// or object clears `usable`, and ParseScriptMarketFeed then drops the whole entry. The flag is
// only ever set to false here, so one flag can be shared by all fields of an entry.
std::string JsonFieldText(const Json::Value& entry, const char* key, bool& usable) {
    const Json::Value& value = entry[key];
    switch (value.type()) {
        case Json::nullValue:
            return {};
        case Json::stringValue:
            return value.asString();
        case Json::booleanValue:
            return value.asBool() ? "true" : "false";
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            return value.asString();
        default:
            usable = false;
            return {};  // arrays and objects have no text
    }
}

// A file opened for writing, truncated; a symbolic link in its place is
// not followed, so the open fails instead.
class OutputFile {
public:
    // O_NOFOLLOW makes the open fail when the last path element is a symbolic link, and O_TRUNC
    // empties an existing file. The mode 0644 is reduced by the process umask. The descriptor is
    // -1 on failure, which IsOpen reports.
    explicit OutputFile(const fs::path& path)
        : descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)) {}
    // The destructor closes without reporting; a caller that must know the data reached the file
    // calls Close and checks its result.
    ~OutputFile() { Close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool IsOpen() const { return descriptor >= 0; }
    // Loops because write may store only part of the buffer. EINTR retries, while an error or a
    // zero-byte write returns false. After Close the descriptor is -1, so Write returns false.
    bool Write(const char* data, std::size_t size) {
        while (size > 0 && descriptor >= 0) {
            const ssize_t written = ::write(descriptor, data, size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                return false;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return descriptor >= 0;
    }
    // A second Close returns the first close's result. A file that never opened reports false,
    // because `closed` starts false.
    bool Close() {
        if (descriptor < 0) {
            return closed;
        }
        closed = ::close(descriptor) == 0;
        descriptor = -1;
        return closed;
    }

private:
    int descriptor;
    bool closed = false;
};

struct ZipArchiveCloser {
    // zip_discard closes the archive without writing any changes back; archives here are opened
    // read-only.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Every archive error shares this wording, with the library's or filesystem's detail in the
// middle.
std::u16string ExpandError(const std::string& detail) {
    return Utf8ToWide("Unable to expand the downloaded Script Market package: " + detail + ".");
}

// The entry's path below the destination (empty for the root itself), or
// nothing when it is absolute or climbs out with "..".
std::optional<fs::path> SafeEntryPath(const std::string& name) {
    const std::u16string text = WithForwardSlashes(Utf8ToWide(name));
    // Absolute forms are refused before splitting: a leading '/' (a leading '\' too, after
    // conversion) and any name whose second character is ':', such as "C:x". An empty name is
    // refused as well.
    if (text.empty() || text.front() == u'/' || (text.size() >= 2 && text[1] == u':')) {
        return std::nullopt;
    }
    fs::path relative;
    std::size_t start = 0;
    // Walks the '/'-separated elements. `<=` lets the element after the last '/' be read, and a
    // trailing '/' yields one empty element that is skipped. Example: "pkg//./a.ne" gives
    // "pkg/a.ne", "./" gives the empty path (the root), and "pkg/../x" is refused.
    while (start <= text.size()) {
        std::size_t end = text.find(u'/', start);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        const std::u16string element = text.substr(start, end - start);
        if (element == u"..") {
            return std::nullopt;
        }
        if (!element.empty() && element != u".") {
            relative /= fs::path(element);
        }
        start = end + 1;
    }
    return relative;
}

// ZIP entries made on Unix keep the file mode in the upper 16 bits of the external attributes, and
// only those entries are checked. An entry whose attributes cannot be read counts as no link.
bool IsSymbolicLinkEntry(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

}  // namespace

const std::u16string& ScriptMarketFeedUrl() {
    // The static local is built on the first call and then reused; the language makes that first
    // initialisation thread-safe.
    static const std::u16string url = Text(NERL_SCRIPT_MARKET_FEED_URL);
    return url;
}

fs::path GetScriptMarketAppsFolder() {
    // Runs each time a default folder set is made, so the folder is recreated if it was deleted in
    // the meantime.
    fs::path folder = GetExecutableFolder() / "ScriptMarketApps";
    CreateFoldersQuietly(folder);
    return folder;
}

fs::path GetScriptMarketWorkFolder() {
    std::error_code error;
    // temp_directory_path fails or gives nothing when no temporary folder is known; the
    // executable's folder is then used.
    fs::path temporary = fs::temp_directory_path(error);
    if (error || temporary.empty()) {
        temporary = GetExecutableFolder();
    }
    return temporary;
}

ScriptMarketFolders DefaultScriptMarketFolders() { return {GetScriptMarketAppsFolder(), GetScriptMarketWorkFolder()}; }

// Fetches through PerformHttpRequest, whose progress callback applies the transfer's limits by
// returning false to stop. `bytes` is cleared first, so it is empty on any failure; `error` is set
// only on failure.
bool DownloadUrlToMemory(const std::u16string& url, std::string& bytes, std::u16string& error, std::size_t maxBytes,
                         const ScriptMarketTransfer& transfer) {
    using Clock = std::chrono::steady_clock;
    bytes.clear();
    HttpRequestOptions options;
    options.url = WideToUtf8(url);
    options.userAgent = "NerlRunMFC-ScriptMarket";
    options.maxBodyBytes = maxBytes;
    options.stallTimeout = std::chrono::seconds{0};  // the stall limit below replaces it
    const Clock::time_point start = Clock::now();
    // lastByte starts at the start time, so a stall limit also counts the wait for the first byte.
    Clock::time_point lastByte = start;
    std::uint64_t received = 0;
    const char* ended = nullptr;
    // The lambda captures locals by reference and is only called while PerformHttpRequest runs. It
    // checks cancel first, then total time, then stall.
    options.progress = [&](std::uint64_t now, std::uint64_t expected) {
        const Clock::time_point time = Clock::now();
        // A progress count that did not grow leaves the stall clock running. Example: with a 30 s
        // stall limit and no new byte for 30 s, the next call stops the transfer as stalled.
        if (now != received) {
            received = now;
            lastByte = time;
        }
        if (transfer.progress) {
            transfer.progress(now, expected);
        }
        if (transfer.cancel && transfer.cancel->load()) {
            ended = " was cancelled.";
        } else if (transfer.totalLimit.count() > 0 && time - start >= transfer.totalLimit) {
            ended = " took too long.";
        } else if (transfer.stallLimit.count() > 0 && time - lastByte >= transfer.stallLimit) {
            ended = " stalled.";
        }
        return ended == nullptr;
    };
    HttpResponse response;
    std::string failure;
    if (!PerformHttpRequest(options, response, failure)) {
        // When the callback stopped the request, its reason is reported with the address, as in
        // "The download from <url> was cancelled."; otherwise the client's own failure text is
        // used.
        error = ended ? u"The download from " + url + Text(ended) : Utf8ToWide(failure);
        return false;
    }
    // A status of 0 is not treated as an HTTP error. Any other status outside 200–299, such as
    // 404, fails with "HTTP 404 returned for <url>.".
    if (response.status != 0 && (response.status < 200 || response.status > 299)) {
        error = Utf8ToWide("HTTP " + std::to_string(response.status) + " returned for ") + url + u".";
        return false;
    }
    bytes = std::move(response.body);
    return true;
}

bool DownloadUrlToFile(const fs::path& target, const std::u16string& url, std::u16string& error,
                       const ScriptMarketTransfer& transfer) {
    std::string bytes;
    // The whole package is held in memory, up to MaxScriptMarketPackageBytes, before the file is
    // created, so a failed download leaves no partial file.
    if (!DownloadUrlToMemory(url, bytes, error, MaxScriptMarketPackageBytes, transfer)) {
        return false;
    }
    if (target.has_parent_path()) {
        CreateFoldersQuietly(target.parent_path());
    }
    OutputFile file(target);
    if (!file.IsOpen()) {
        error = u"Unable to create the download file.";
        return false;
    }
    // Close is checked too, since close itself can report a write error.
    if (!file.Write(bytes.data(), bytes.size()) || !file.Close()) {
        error = u"Unable to write the downloaded file.";
        return false;
    }
    return true;
}

// Each unit outside ASCII letters, digits, '-' and '_' becomes '-', and a run of them gives one
// '-'. Then '-', '_' and spaces are trimmed from both ends. Example: "My App!!" gives "My-App-",
// then "My-App"; "..." gives "-", then "", then "market-app".
std::u16string MakeMarketFolderName(const std::u16string& id) {
    std::u16string name;
    bool inRun = false;
    for (const char16_t unit : id) {
        const bool kept = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
                          (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_';
        if (kept) {
            name.push_back(unit);
            inRun = false;
        } else if (!inRun) {
            name.push_back(u'-');
            inRun = true;
        }
    }
    const auto trimmed = [](char16_t unit) { return unit == u'-' || unit == u'_' || unit == u' '; };
    const auto first = std::find_if_not(name.begin(), name.end(), trimmed);
    name.erase(name.begin(), first);
    while (!name.empty() && trimmed(name.back())) {
        name.pop_back();
    }
    return name.empty() ? std::u16string(u"market-app") : name;
}

// Candidates, in order, are the plain name, the name plus "-" and the id's hash, then that plus
// "-2", "-3" and so on. An existing folder whose owner file holds exactly this id is returned at
// once. The first nonexistent candidate is remembered, and once a candidate past the plain name is
// free, that first free one is returned. Example: plain name owned by another id, hashed name
// free: the hashed name is returned.
fs::path ScriptMarketAppFolder(const ScriptMarketItem& item, const fs::path& appsFolder) {
    const std::u16string name = MakeMarketFolderName(item.id);
    // These are the 32-bit FNV-1a offset basis and prime; each UTF-16 unit is folded in whole.
    std::uint32_t hash = 2166136261u;  // FNV-1a over the id's UTF-16 units
    for (const char16_t unit : item.id) {
        hash = (hash ^ unit) * 16777619u;
    }
    char digits[9];
    // Eight hex digits plus the terminating NUL fill the nine bytes.
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
    const std::u16string hashed = name + u"-" + Text(digits);
    const std::string owner = WideToUtf8(item.id);
    // The names are tried up to the first free one after the plain name (which
    // may have been freed by an uninstall since).
    std::optional<fs::path> free;
    // The loop ends only by a return, at the hashed name or at the first free or owned name after
    // it.
    for (unsigned tried = 0;; ++tried) {
        std::u16string candidate = tried == 0 ? name : hashed;
        if (tried > 1) {
            candidate += u"-" + Utf8ToWide(std::to_string(tried));
        }
        const fs::path folder = appsFolder / fs::path(candidate);
        std::error_code error;
        const fs::file_status status = fs::symlink_status(folder, error);
        // A free plain name does not return at once, so a folder this id owns under a later name
        // still wins.
        if (!fs::exists(status)) {
            if (!free) {
                free = folder;
            }
            if (tried > 0) {
                return *free;
            }
        } else if (fs::is_directory(status)) {
            std::ifstream file(folder / OwnerFileName, std::ios::binary);
            // One byte more than the id is read, so an owner file that merely begins with the id
            // does not match. For id "ab", a file holding "abc" reads as "abc" and is rejected.
            std::string text(owner.size() + 1, '\0');
            file.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<std::size_t>(file.gcount()));
            if (text == owner) {
                return folder;
            }
        }
    }
}

// Writes the id's UTF-8 bytes with no newline, the exact form ScriptMarketAppFolder compares. An
// existing owner file is truncated, and a link in its place makes the claim fail.
bool ClaimScriptMarketFolder(const fs::path& folder, const std::u16string& id) {
    const std::string owner = WideToUtf8(id);
    OutputFile file(folder / OwnerFileName);
    return file.IsOpen() && file.Write(owner.data(), owner.size()) && file.Close();
}

// Example: ".git" is a dot-name, while a path ending in '/' has an empty filename and is not one.
bool IsDotName(const fs::path& path) {
    const std::u16string name = path.filename().u16string();
    return !name.empty() && name.front() == u'.';
}

// Starts at depth 0, and `path` itself may be a single file as well as a folder.
void CollectScriptFiles(const fs::path& path, std::vector<fs::path>& files) { CollectScriptFilesAt(path, files, 0); }

bool LessIgnoringCase(const std::u16string& a, const std::u16string& b) {
    // Compares unit by unit after towlower, so "Alpha" sorts before "beta", and a prefix sorts
    // before the longer string.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return std::towlower(x) < std::towlower(y); });
}

fs::path FindMainScript(const ScriptMarketItem& item, const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return {};
    }
    if (!item.mainScript.empty()) {
        // Backslashes become '/', so "src\\main.ne" works. An absolute or drive-rooted value, or
        // one that leaves the folder through ".." or a link, falls through to the search.
        const fs::path relative(WithForwardSlashes(item.mainScript));
        const fs::path candidate = (folder / relative).lexically_normal();
        if (relative.is_relative() && !relative.has_root_name() && StaysInside(folder, candidate) &&
            fs::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    std::vector<fs::path> files;
    CollectScriptFiles(folder, files);
    // Collection is depth first in sorted order. With both "a/main.ne" and "main.ne" present,
    // "a/main.ne" wins, because "a" sorts before "main.ne".
    for (const fs::path& file : files) {
        std::u16string name = file.filename().u16string();
        for (char16_t& unit : name) {
            unit = static_cast<char16_t>(std::towlower(unit));
        }
        if (name == u"main.ne") {
            return file;
        }
    }
    return files.empty() ? fs::path() : files.front();
}

bool IsScriptMarketItemInstalled(const ScriptMarketItem& item, const fs::path& appsFolder) {
    // When the id owns no folder, ScriptMarketAppFolder gives a free name that does not exist, and
    // FindMainScript returns empty for it.
    return !FindMainScript(item, ScriptMarketAppFolder(item, appsFolder)).empty();
}

// Works in two passes. The first checks every entry's path, link flag and declared size and adds
// up the sizes. The second creates folders and writes files. A failure in the second pass returns
// and leaves the files written so far in `destination`.
bool ExpandPackage(const fs::path& zipPath, const fs::path& destination, std::u16string& error,
                   std::size_t maxExpandedBytes) {
    CreateFoldersQuietly(destination);
    int openError = 0;
    std::unique_ptr<zip_t, ZipArchiveCloser> archive(zip_open(zipPath.c_str(), ZIP_RDONLY, &openError));
    if (!archive) {
        zip_error_t details;
        zip_error_init_with_code(&details, openError);
        error = ExpandError(zip_error_strerror(&details));
        zip_error_fini(&details);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // zip_get_num_entries gives -1 for an invalid archive, which is refused with the same message.
    if (count < 0 || static_cast<std::size_t>(count) > MaxScriptMarketPackageEntries) {
        error = ExpandError("too many entries");
        return false;
    }
    const std::u16string tooLarge = ExpandError("the expanded package is too large");

    // Every entry is checked before anything is written.
    struct Entry {
        zip_uint64_t index;
        std::string name;
        fs::path relative;
        std::uint64_t size;  // as the archive declares it
    };
    std::vector<Entry> entries;
    std::uint64_t declared = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        const zip_uint64_t entry = static_cast<zip_uint64_t>(index);
        const char* rawName = zip_get_name(archive.get(), entry, ZIP_FL_ENC_GUESS);
        const std::string name = rawName ? rawName : "";
        const std::optional<fs::path> safe = SafeEntryPath(name);
        if (!safe) {
            error = Utf8ToWide("The downloaded Script Market package contains an unsafe path: " + name + ".");
            return false;
        }
        if (IsSymbolicLinkEntry(archive.get(), entry)) {
            error = Utf8ToWide("The downloaded Script Market package contains a symbolic link: " + name + ".");
            return false;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), entry, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
            error = ExpandError(zip_strerror(archive.get()));
            return false;
        }
        // Written as a subtraction so the sum cannot overflow: `declared` never passes the limit,
        // so the difference cannot wrap. Example with the 256 MiB limit: after 200 MiB declared, a
        // 60 MiB entry exceeds the remaining 56 MiB and is refused.
        if (stat.size > maxExpandedBytes - declared) {
            error = tooLarge;
            return false;
        }
        declared += stat.size;
        if (!safe->empty()) {  // the empty path is the archive's root itself
            entries.push_back({entry, name, *safe, stat.size});
        }
    }

    // One 64 KiB buffer is reused for every file.
    std::vector<char> buffer(64 * 1024);
    for (const Entry& entry : entries) {
        const fs::path target = destination / entry.relative;
        std::error_code fileError;
        // A name ending in a separator is a folder entry; the raw name is tested because the
        // cleaned relative path has no trailing separator.
        if (entry.name.back() == '/' || entry.name.back() == '\\') {
            fs::create_directories(target, fileError);
            if (fileError) {
                error = ExpandError(fileError.message());
                return false;
            }
            continue;
        }
        // Parents are created here because an archive may hold a file without a separate entry for
        // its folder.
        fs::create_directories(target.parent_path(), fileError);
        if (fileError) {
            error = ExpandError(fileError.message());
            return false;
        }
        std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive.get(), entry.index, 0));
        if (!file) {
            error = ExpandError(zip_strerror(archive.get()));
            return false;
        }
        // OutputFile truncates, so a later entry with the same path replaces an earlier one.
        OutputFile stream(target);
        if (!stream.IsOpen()) {
            error = ExpandError("cannot create " + entry.relative.generic_string());
            return false;
        }
        // Data beyond the declared size is refused before it is written.
        for (std::uint64_t written = 0;;) {
            const zip_int64_t read = zip_fread(file.get(), buffer.data(), buffer.size());
            if (read < 0) {
                error = ExpandError(zip_file_strerror(file.get()));
                return false;
            }
            if (read == 0) {
                break;
            }
            // The declared size bounds the real data. Example: declared 100 bytes, a first read of
            // 120 gives 120 > 100 - 0 and fails before anything is written.
            if (static_cast<std::uint64_t>(read) > entry.size - written) {
                error = tooLarge;
                return false;
            }
            written += static_cast<std::uint64_t>(read);
            if (!stream.Write(buffer.data(), static_cast<std::size_t>(read))) {
                error = ExpandError("cannot write " + entry.relative.generic_string());
                return false;
            }
        }
        // Each file is closed and checked before the next entry opens, so a write error is
        // reported for the entry that caused it.
        if (!stream.Close()) {
            error = ExpandError("cannot write " + entry.relative.generic_string());
            return false;
        }
    }
    return true;
}

fs::path UnwrapSingleFolder(const fs::path& folder) {
    const std::vector<fs::path> entries = ListFolder(folder);
    std::error_code error;
    // Example: an archive whose only top entry is "myapp/" gives "unzipped/myapp" as the source,
    // so its files land directly in the app folder. symlink_status keeps a link to a folder from
    // counting as a folder.
    if (entries.size() == 1 && fs::is_directory(fs::symlink_status(entries.front(), error))) {
        return entries.front();
    }
    return folder;
}

// Copies only folders and regular non-dot files, keeping their relative paths. Links and other
// special files are skipped.
bool CopyPackageTree(const fs::path& source, const fs::path& destination, std::u16string& error) {
    std::error_code failure;
    fs::create_directories(destination, failure);
    if (failure) {
        error = u"Unable to prepare the Script Market install folder.";
        return false;
    }
    // With a canonical base, every path the iterator yields sits below it lexically; an empty
    // result or one starting with ".." is refused.
    const fs::path base = fs::canonical(source, failure);
    if (failure) {
        error = u"Unable to normalize the downloaded Script Market package.";
        return false;
    }
    fs::recursive_directory_iterator it(base, failure);
    if (failure) {
        error = u"Unable to enumerate the downloaded Script Market package.";
        return false;
    }
    // recursive_directory_iterator does not follow folder links unless asked to. An error from
    // increment or from symlink_status breaks out and is reported after the loop.
    for (const fs::recursive_directory_iterator end; it != end; it.increment(failure)) {
        if (failure) {
            break;
        }
        const fs::path& path = it->path();
        const fs::path relative = path.lexically_relative(base);
        if (relative.empty() || *relative.begin() == "..") {
            error = u"Unable to normalize the downloaded Script Market package.";
            return false;
        }
        const fs::path target = destination / relative;
        const fs::file_status status = it->symlink_status(failure);
        if (failure) {
            break;
        }
        if (fs::is_directory(status)) {
            fs::create_directories(target, failure);
            if (failure) {
                error = u"Unable to create an install folder for the Script Market app.";
                return false;
            }
        } else if (fs::is_regular_file(status) && !IsDotName(path)) {
            fs::create_directories(target.parent_path(), failure);
            if (failure) {
                error = u"Unable to prepare a destination file for the Script Market app.";
                return false;
            }
            // overwrite_existing replaces a file of the same name already in the app folder.
            fs::copy_file(path, target, fs::copy_options::overwrite_existing, failure);
            if (failure) {
                error = u"Unable to copy a file from the downloaded Script Market package.";
                return false;
            }
        }
    }
    if (failure) {
        error = u"Unable to enumerate the downloaded Script Market package.";
        return false;
    }
    return true;
}

// The reader is built with every feature on, so comments in the document are accepted;
// collectComments is false. `items` is cleared only once the document has parsed and has a usable
// shape, so on failure the caller's list is unchanged.
bool ParseScriptMarketFeed(const std::string& bytes, std::vector<ScriptMarketItem>& items, std::u16string& error) {
    Json::Value root;
    Json::Reader reader(Json::Features::all());
    bool parsed = false;
    try {
        parsed = reader.parse(bytes.data(), bytes.data() + bytes.size(), root, false);
    } catch (const std::exception&) {
        // the reader throws on nesting deeper than its limit
    }
    if (!parsed) {
        error = u"Unable to parse the Script Market feed.";
        return false;
    }
    // A root object with "items" uses that member; anything else is taken as the list itself. A
    // bare array therefore works, while an object without "items" is refused as an unsupported
    // format.
    const Json::Value& list = root.isObject() && root.isMember("items") ? root["items"] : root;
    // A null list yields no items and still succeeds.
    if (!list.isArray() && !list.isNull()) {
        error = u"The Script Market feed has an unsupported format.";
        return false;
    }
    items.clear();
    // Entries that are not objects are skipped. An entry is kept only when no field is an array or
    // object and id, title and downloadURL are nonempty. Duplicate ids are kept as separate items.
    for (const Json::Value& entry : list) {
        if (!entry.isObject()) {
            continue;
        }
        bool usable = true;
        ScriptMarketItem item;
        item.id = Utf8ToWide(JsonFieldText(entry, "id", usable));
        item.title = Utf8ToWide(JsonFieldText(entry, "title", usable));
        item.summary = Utf8ToWide(JsonFieldText(entry, "summary", usable));
        item.downloadURL = Utf8ToWide(JsonFieldText(entry, "downloadURL", usable));
        item.mainScript = Utf8ToWide(JsonFieldText(entry, "mainScript", usable));
        item.author = Utf8ToWide(JsonFieldText(entry, "author", usable));
        item.version = Utf8ToWide(JsonFieldText(entry, "version", usable));
        if (usable && !item.id.empty() && !item.title.empty() && !item.downloadURL.empty()) {
            items.push_back(std::move(item));
        }
    }
    return true;
}

bool LoadScriptMarketFeed(const std::u16string& url, std::vector<ScriptMarketItem>& items, std::u16string& error,
                          const ScriptMarketTransfer& transfer) {
    std::string bytes;
    // The feed is capped at MaxScriptMarketFeedBytes and, with the default transfer, at its total
    // time limit.
    if (!DownloadUrlToMemory(url, bytes, error, MaxScriptMarketFeedBytes, transfer)) {
        return false;
    }
    return ParseScriptMarketFeed(bytes, items, error);
}

// The steps run in order: work folder, download, expand, unwrap, pick and empty the app folder,
// claim it, copy, find the main script. The work folder is removed on every return after it was
// made.
bool InstallScriptMarketItem(const ScriptMarketItem& item, const ScriptMarketFolders& folders, fs::path& mainScript,
                             std::u16string& error, const ScriptMarketTransfer& transfer) {
    // mkdtemp makes a new folder of mode 0700 under a random name; it fails
    // rather than reuse anything that is there already.
    std::string pattern = (folders.workRoot / "NerlScriptMarket-XXXXXX").string();
    std::error_code failure;
    // mkdtemp replaces the trailing XXXXXX in `pattern` in place, so afterwards `pattern` names
    // the created folder.
    if (!::mkdtemp(pattern.data())) {
        error = u"Unable to prepare a Script Market work folder.";
        return false;
    }
    const fs::path work = pattern;
    const fs::path zip = work / "download.zip";
    const fs::path unzipped = work / "unzipped";
    fs::create_directory(unzipped, failure);

    if (!DownloadUrlToFile(zip, item.downloadURL, error, transfer) || !ExpandPackage(zip, unzipped, error)) {
        RemoveQuietly(work);
        return false;
    }
    const fs::path source = UnwrapSingleFolder(unzipped);
    // The folder is chosen before it is emptied, so a reinstall reuses the folder the id already
    // owns.
    const fs::path app = ScriptMarketAppFolder(item, folders.apps);
    // Emptying first means files from the old version that the new package lacks do not remain.
    RemoveQuietly(app);
    fs::create_directories(app, failure);
    // The claim is written before the copy, so even a partly copied folder is found again by
    // ScriptMarketAppFolder and is replaced or removed by the next install or uninstall.
    if (failure || !ClaimScriptMarketFolder(app, item.id)) {
        RemoveQuietly(work);
        error = u"Unable to prepare the Script Market install directory.";
        return false;
    }
    if (!CopyPackageTree(source, app, error)) {
        RemoveQuietly(work);
        return false;
    }
    // When no script is found, the copied app stays in its claimed folder and only the error is
    // reported.
    mainScript = FindMainScript(item, app);
    RemoveQuietly(work);
    if (mainScript.empty()) {
        error = u"The downloaded app does not contain a runnable .ne script.";
        return false;
    }
    return true;
}

bool UninstallScriptMarketItem(const ScriptMarketItem& item, const fs::path& appsFolder) {
    std::error_code failure;
    // When the id owns no folder, the path is a free candidate that does not exist; remove_all on
    // it reports no error, so the result is true.
    fs::remove_all(ScriptMarketAppFolder(item, appsFolder), failure);
    return !failure;
}

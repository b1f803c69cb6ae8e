#pragma once
// The Script Market's non-visual half: the catalogue reader, the folder and
// naming rules, and installing, finding and removing script apps. Every
// function reports failure through a false result and an error text, never by
// an exception. The catalogue and packages are outside input: folder names
// are sanitised, archive entries cannot leave their folder, and downloads and
// expanded packages have size limits.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct ScriptMarketItem {
    std::u16string id;
    std::u16string title;
    std::u16string summary;
    std::u16string downloadURL;
    std::u16string mainScript;  // relative to the app folder
    std::u16string author;
    std::u16string version;
};

// The catalogue address, a build setting.
const std::u16string& ScriptMarketFeedUrl();

// Where apps are installed and where installs do their work.
struct ScriptMarketFolders {
    std::filesystem::path apps;      // one folder per app
    std::filesystem::path workRoot;  // one work folder per install
};

// "ScriptMarketApps" beside the executable, created when missing, and the
// temporary folder (the executable's folder when there is none). Each
// install makes its own private work folder there.
ScriptMarketFolders DefaultScriptMarketFolders();
std::filesystem::path GetScriptMarketAppsFolder();
std::filesystem::path GetScriptMarketWorkFolder();

// Limits on what the Script Market accepts from the network.
inline constexpr std::size_t MaxScriptMarketFeedBytes = 4u << 20;
inline constexpr std::size_t MaxScriptMarketPackageBytes = 64u << 20;
inline constexpr std::size_t MaxScriptMarketExpandedBytes = 256u << 20;
inline constexpr std::size_t MaxScriptMarketPackageEntries = 10000;

// How long a transfer may take, how another thread ends it early, and who
// hears how far it is.
struct ScriptMarketTransfer {
    std::chrono::milliseconds totalLimit{0};    // the whole transfer; 0: no limit
    std::chrono::milliseconds stallLimit{0};    // without a new byte (from the start); 0: no limit
    const std::atomic<bool>* cancel = nullptr;  // set to end the transfer
    // Called on the transfer's thread with the bytes received so far and the
    // length the server announced (0 while it is not known).
    std::function<void(std::uint64_t received, std::uint64_t total)> progress;
};

inline constexpr std::chrono::milliseconds ScriptMarketFeedTimeLimit{30000};
inline constexpr std::chrono::milliseconds ScriptMarketPackageStallLimit{30000};

// The catalogue must arrive whole within its time limit; a package may take
// as long as its bytes keep coming.
inline ScriptMarketTransfer FeedTransfer(const std::atomic<bool>* cancel = nullptr) {
    return {ScriptMarketFeedTimeLimit, std::chrono::milliseconds{0}, cancel, {}};
}
inline ScriptMarketTransfer PackageTransfer(const std::atomic<bool>* cancel = nullptr) {
    return {std::chrono::milliseconds{0}, ScriptMarketPackageStallLimit, cancel, {}};
}

bool DownloadUrlToMemory(const std::u16string& url, std::string& bytes, std::u16string& error,
                         std::size_t maxBytes = MaxScriptMarketPackageBytes,
                         const ScriptMarketTransfer& transfer = PackageTransfer());
bool DownloadUrlToFile(const std::filesystem::path& target, const std::u16string& url, std::u16string& error,
                       const ScriptMarketTransfer& transfer = PackageTransfer());

// A folder name made of ASCII letters, digits, '-' and '_' only, never empty.
// Different ids may give one name.
std::u16string MakeMarketFolderName(const std::u16string& id);
// The app's install folder inside `appsFolder`: the folder its id owns, else
// the first free one of its folder name, that name with a short hash of the
// id, and that with a number. An installed app's folder names its owner, and
// a folder that names no owner or another is never the app's.
std::filesystem::path ScriptMarketAppFolder(const ScriptMarketItem& item, const std::filesystem::path& appsFolder);
// Records `id` as the owner of `folder`.
bool ClaimScriptMarketFolder(const std::filesystem::path& folder, const std::u16string& id);

// The path's last element is not empty and begins with '.'.
bool IsDotName(const std::filesystem::path& path);
// The ".ne" files under `path`, depth first, each folder's entries in
// case-insensitive order; dot-names and symbolic links are left out.
void CollectScriptFiles(const std::filesystem::path& path, std::vector<std::filesystem::path>& files);
bool LessIgnoringCase(const std::u16string& a, const std::u16string& b);

// The app's main script inside `folder`: its mainScript when that names a
// file inside the folder, else the first "main.ne" (any case), else the first
// script; empty when there is none.
std::filesystem::path FindMainScript(const ScriptMarketItem& item, const std::filesystem::path& folder);
bool IsScriptMarketItemInstalled(const ScriptMarketItem& item, const std::filesystem::path& appsFolder);

// Expands the ZIP file into `destination`, refusing absolute paths, ".."
// elements and symbolic links, and packages beyond the size limits: by the
// sizes the archive declares before anything is written, and by the bytes
// really expanded while writing.
bool ExpandPackage(const std::filesystem::path& zip, const std::filesystem::path& destination, std::u16string& error,
                   std::size_t maxExpandedBytes = MaxScriptMarketExpandedBytes);
// The folder's only entry when that is a folder (dot-names not counted), else
// the folder itself.
std::filesystem::path UnwrapSingleFolder(const std::filesystem::path& folder);
bool CopyPackageTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                     std::u16string& error);

// Reads a catalogue document: the root's "items" array, or the root itself.
bool ParseScriptMarketFeed(const std::string& bytes, std::vector<ScriptMarketItem>& items, std::u16string& error);
bool LoadScriptMarketFeed(const std::u16string& url, std::vector<ScriptMarketItem>& items, std::u16string& error,
                          const ScriptMarketTransfer& transfer = FeedTransfer());

// Downloads, expands and copies the app into its folder, replacing an older
// installation only once the new package has been expanded. `mainScript` is
// the installed main script. The work is done in a new folder of
// `folders.workRoot` that only this user can enter, under a name no one can
// guess, and no link found in it is followed.
bool InstallScriptMarketItem(const ScriptMarketItem& item, const ScriptMarketFolders& folders,
                             std::filesystem::path& mainScript, std::u16string& error,
                             const ScriptMarketTransfer& transfer = PackageTransfer());
// Removes the app's folder with all its contents.
bool UninstallScriptMarketItem(const ScriptMarketItem& item, const std::filesystem::path& appsFolder);

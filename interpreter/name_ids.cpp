#include "interpreter/name_ids.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct NameTable {
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    NameTable() { ids.emplace("self", kSelfId); }
    std::mutex lock;
    std::unordered_map<std::string, int32_t, Hash, std::equal_to<>> ids;
};

// Never destroyed: threads still running at exit may look names up.
NameTable& Table() {
    static auto* table = new NameTable;
    return *table;
}

}  // namespace

InternedName InternName(std::string_view name) {
    NameTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.ids.find(name);
    if (found == table.ids.end()) {
        found = table.ids.emplace(std::string(name), static_cast<int32_t>(table.ids.size())).first;
    }
    // Keys of an unordered_map never move, and none is ever erased.
    return {found->second, found->first};
}

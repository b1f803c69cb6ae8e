/*
 * Builds a ZIP archive wholly in memory with libzip and returns its bytes. Entries become folders,
 * stored files, or files marked as Unix symbolic links. They are written into a growable buffer
 * source, which is then read back after the archive closes.
 */
#pragma once
// Builds ZIP packages in memory for the Script Market tests.

#include <zip.h>

#include <string>
#include <utility>
#include <vector>

struct PackageEntry {
    std::string name;  // a trailing '/' makes a folder entry
    std::string content;
    bool symbolicLink = false;
};

inline std::string MakeZipPackage(const std::vector<PackageEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    // zip_close would otherwise free the buffer source; the extra reference keeps it readable
    // afterwards until zip_source_free drops it.
    zip_source_keep(source);
    zip_t* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    for (const PackageEntry& entry : entries) {
        if (!entry.name.empty() && entry.name.back() == '/') {
            zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* data = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (entry.symbolicLink) {
            // The upper 16 bits carry the Unix mode: symbolic-link type with permissions 0777.
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             (0120777u) << 16);
        }
    }
    zip_close(archive);
    std::string bytes;
    zip_stat_t stat;
    zip_source_stat(source, &stat);
    bytes.resize(stat.size);
    zip_source_open(source);
    zip_source_read(source, bytes.data(), stat.size);
    zip_source_close(source);
    zip_source_free(source);
    zip_error_fini(&error);
    return bytes;
}

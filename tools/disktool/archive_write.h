// Writing archives: entry names, the archive image, and appending it to a host file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PackEntry {
    std::string name; // as stored in the directory, at most 12 characters
    std::vector<uint8_t> bytes;
};

// The entry name for a host path: its base name. Fatal when it is empty or longer than 12.
std::string pack_entry_name(const std::string &path);

// Data region, scrambled directory and trailer for `entries`, in this order; each entry LZSS-
// compressed where that is smaller, stored otherwise. Fatal for names that are equal apart from
// the case of A-Z (the reader could only ever find the first).
std::vector<uint8_t> pack_archive(const std::vector<PackEntry> &entries);

// Number of leading bytes of `host` that belong to the host itself: where an archive it carries
// begins, or its whole length. Fatal when the file cannot be read or carries a damaged archive.
int64_t pack_host_length(const char *host);

// Replaces whatever archive `host` carries by `archive`: the host's own bytes and the archive go
// to a temporary file beside it, which then takes the host's place and permissions.
void pack_write(const char *host, const std::vector<uint8_t> &archive);

// Writing the disk's song table (player/table.h), the archive entry the program reads at start.
#pragma once

#include <cstdint>
#include <vector>

struct DiskText;

// The table's bytes for DISK: its title, the song and hidden rows with their credits' titles and
// composers. Fatal ("table: ...") when something breaks the table's rules; a description
// disk_parse accepted keeps them.
std::vector<uint8_t> table_write(const DiskText &disk);

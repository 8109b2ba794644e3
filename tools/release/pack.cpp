// The downloads' archives, written byte for byte the same from the same files and time:
//
//   tar.gz  GNU tar: per entry a 512-byte header (name, octal mode/uid/gid/size/mtime, checksum,
//           type '0' file or '5' folder, magic "ustar  "), the data padded to 512; a name longer
//           than 100 bytes goes first as a ././@LongLink entry (type 'L'). Two zero blocks end it,
//           padded to a 10,240-byte record. Then gzip (RFC 1952) with no name and EPOCH as time.
//   zip     per entry a local header, the data; then the central directory and its end record
//           (no zip64: a download stays far below 4 GiB).
#include "tools/release/release.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>
#include <stdexcept>
#include <zlib.h>

namespace {

struct Entry {
    std::string name; // inside the archive, under the top folder; folders end in '/'
    bool folder;
    unsigned mode;
    const std::vector<uint8_t> *bytes; // files only
};

// The top folder, every folder a file lies in, and the files, in byte order of their paths.
std::vector<Entry> entries(const std::string &top, const std::vector<ReleaseFile> &files) {
    std::set<std::string> folders;
    std::vector<std::pair<std::string, const ReleaseFile *>> all;
    for (const ReleaseFile &f : files) {
        if (f.path.empty() || f.path.front() == '/' || f.path.back() == '/')
            throw std::runtime_error("release: a file without a plain path: '" + f.path + "'");
        for (size_t at = f.path.find('/'); at != std::string::npos; at = f.path.find('/', at + 1))
            folders.insert(f.path.substr(0, at));
        all.emplace_back(f.path, &f);
    }
    for (const std::string &d : folders) all.emplace_back(d, nullptr);
    std::sort(all.begin(), all.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Entry> out = {{top + "/", true, 0755, nullptr}};
    for (size_t i = 0; i < all.size(); i++) {
        if (i && all[i].first == all[i - 1].first)
            throw std::runtime_error("release: two files named " + all[i].first);
        const ReleaseFile *f = all[i].second;
        if (f)
            out.push_back({top + "/" + f->path, false, f->executable ? 0755u : 0644u, &f->bytes});
        else
            out.push_back({top + "/" + all[i].first + "/", true, 0755, nullptr});
    }
    return out;
}

// ---- tar ----

void octal(uint8_t *field, size_t width, uint64_t value) { // width - 1 digits and a NUL
    for (size_t i = width - 1; i-- > 0; value >>= 3) field[i] = uint8_t('0' + (value & 7));
    field[width - 1] = 0;
}

void tar_header(std::vector<uint8_t> &out, const std::string &name, char type, unsigned mode,
                uint64_t size, int64_t epoch) {
    uint8_t h[512] = {};
    std::memcpy(h, name.data(), std::min<size_t>(name.size(), 100));
    octal(h + 100, 8, mode);
    octal(h + 108, 8, 0); // uid
    octal(h + 116, 8, 0); // gid
    octal(h + 124, 12, size);
    octal(h + 136, 12, uint64_t(epoch));
    h[156] = uint8_t(type);
    std::memcpy(h + 257, "ustar  ", 8); // GNU magic and version
    octal(h + 329, 8, 0);               // device major and minor
    octal(h + 337, 8, 0);
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (uint8_t b : h) sum += b;
    octal(h + 148, 7, sum); // six digits, a NUL, and the space left in place
    out.insert(out.end(), h, h + 512);
}

void tar_data(std::vector<uint8_t> &out, const uint8_t *data, size_t size) {
    out.insert(out.end(), data, data + size);
    out.resize(out.size() + (512 - size % 512) % 512, 0);
}

std::vector<uint8_t> tar(const std::vector<Entry> &list, int64_t epoch) {
    std::vector<uint8_t> out;
    for (const Entry &e : list) {
        if (e.name.size() > 100) { // GNU's long name: the name, with its NUL, as the data
            tar_header(out, "././@LongLink", 'L', 0644, e.name.size() + 1, 0);
            std::string text = e.name + '\0';
            tar_data(out, reinterpret_cast<const uint8_t *>(text.data()), text.size());
        }
        uint64_t size = e.folder ? 0 : e.bytes->size();
        tar_header(out, e.name, e.folder ? '5' : '0', e.mode, size, epoch);
        if (!e.folder) tar_data(out, e.bytes->data(), e.bytes->size());
    }
    out.resize(out.size() + 1024, 0);
    out.resize((out.size() + 10239) / 10240 * 10240, 0);
    return out;
}

// Deflates DATA at level 9: raw (windowBits -15) or as gzip with HEADER (windowBits 31).
std::vector<uint8_t> deflate(const std::vector<uint8_t> &data, gz_header *header) {
    z_stream z = {};
    if (deflateInit2(&z, 9, Z_DEFLATED, header ? 31 : -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("release: zlib cannot start");
    if (header) deflateSetHeader(&z, header);
    std::vector<uint8_t> out(deflateBound(&z, uLong(data.size())) + 64);
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int got = ::deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (got != Z_STREAM_END) throw std::runtime_error("release: zlib could not compress");
    return out;
}

// ---- zip ----

void put16(std::vector<uint8_t> &out, unsigned v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// EPOCH as MS-DOS date and time (UTC, two-second steps), from 1980 on.
void dos_time(int64_t epoch, unsigned &date, unsigned &time) {
    std::time_t t = std::time_t(std::max<int64_t>(epoch, 315532800)); // 1980-01-01
    std::tm tm = {};
    gmtime_r(&t, &tm);
    date = unsigned((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    time = unsigned(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

} // namespace

std::vector<uint8_t> release_tar_gz(const std::string &top, const std::vector<ReleaseFile> &files,
                                    int64_t epoch) {
    epoch = std::max<int64_t>(epoch, 0);
    gz_header header = {};
    header.time = uLong(epoch);
    header.os = 255; // unknown: the same bytes whatever machine wrote them
    return deflate(tar(entries(top, files), epoch), &header);
}

std::vector<uint8_t> release_zip(const std::string &top, const std::vector<ReleaseFile> &files,
                                 int64_t epoch) {
    unsigned date, time;
    dos_time(epoch, date, time);
    std::vector<uint8_t> out, central;
    std::vector<Entry> list = entries(top, files);
    for (const Entry &e : list) {
        std::vector<uint8_t> packed;
        uint32_t crc = 0, size = 0;
        if (!e.folder) {
            size = uint32_t(e.bytes->size());
            crc = uint32_t(crc32(0, e.bytes->data(), uInt(e.bytes->size())));
            packed = deflate(*e.bytes, nullptr);
        }
        unsigned flags = 0;
        for (unsigned char c : e.name) flags |= c >= 0x80 ? 0x800 : 0; // a UTF-8 name
        unsigned method = e.folder ? 0 : 8;
        uint32_t offset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20); // version needed: deflate
        put16(out, flags);
        put16(out, method);
        put16(out, time);
        put16(out, date);
        put32(out, crc);
        put32(out, uint32_t(packed.size()));
        put32(out, size);
        put16(out, unsigned(e.name.size()));
        put16(out, 0); // no extra field
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), packed.begin(), packed.end());

        put32(central, 0x02014b50);
        put16(central, 3 << 8 | 20); // made by Unix, so the modes below are read
        put16(central, 20);
        put16(central, flags);
        put16(central, method);
        put16(central, time);
        put16(central, date);
        put32(central, crc);
        put32(central, uint32_t(packed.size()));
        put32(central, size);
        put16(central, unsigned(e.name.size()));
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        uint32_t unix_mode = e.mode | (e.folder ? 0040000u : 0100000u);
        put32(central, unix_mode << 16 | (e.folder ? 0x10 : 0)); // and MS-DOS's folder bit
        put32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
        if (out.size() > 0xFFFFFFF0u) throw std::runtime_error("release: a zip over 4 GiB");
    }
    uint32_t at = uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, unsigned(list.size()));
    put16(out, unsigned(list.size()));
    put32(out, uint32_t(central.size()));
    put32(out, at);
    put16(out, 0); // no comment
    return out;
}

/*
 * Reads dictd dictionaries: index lines of headword, offset and length separated by tabs, and gzip
 * data unpacked in memory. parseDictdIndex passes both numbers of a line to decodeDictdNumber and
 * counts the lines it cannot use instead of stopping at them. readGzipFile loads a file and hands
 * the bytes to gunzip, which yields the whole output or nothing.
 */
#include "lxpeng/dictd.h"

#include <zlib.h>

#include "lxpeng/book.h"

namespace lxpeng {

std::optional<std::uint64_t> decodeDictdNumber(std::string_view text) {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Eight digits of 6 bits make at most 48 bits, so the value cannot overflow. The first digit
    // weighs most: "BA" is 1 * 64 + 0 = 64.
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const std::size_t digit = alphabet.find(c);
        if (digit == std::string_view::npos) {
            return std::nullopt;
        }
        value = value * 64 + digit;
    }
    return value;
}

std::vector<DictdEntry> parseDictdIndex(std::string_view text, std::size_t* bad) {
    std::vector<DictdEntry> entries;
    std::size_t faults = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        // An empty line counts as a fault too, as does one with fewer than two tabs or an empty
        // headword.
        if (tab2 == std::string_view::npos || tab1 == 0) {
            ++faults;
            continue;
        }
        const auto offset = decodeDictdNumber(line.substr(tab1 + 1, tab2 - tab1 - 1));
        const auto length = decodeDictdNumber(line.substr(tab2 + 1));
        if (!offset || !length) {
            ++faults;
            continue;
        }
        entries.push_back({std::string(line.substr(0, tab1)), *offset, *length});
    }
    if (bad != nullptr) {
        *bad = faults;
    }
    return entries;
}

std::optional<std::string> gunzip(std::string_view data, std::size_t limit) {
    z_stream stream{};
    // 16 + window bits: gzip framing only.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    char chunk[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (true) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            break;
        }
        out.append(chunk, sizeof chunk - stream.avail_out);
        // Checked after each chunk, so out can pass the limit by up to 64 KiB before the call
        // fails; exactly limit bytes still succeed.
        if (out.size() > limit) {
            status = Z_MEM_ERROR;
            break;
        }
        // inflateReset keeps next_in and avail_in, so the next member is read from where this one
        // ended; trailing bytes that are not a gzip member fail the call.
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0) {
                break;
            }
            inflateReset(&stream);  // another gzip member follows
        } else if (stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_DATA_ERROR;  // truncated
            break;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> readGzipFile(const std::string& path) {
    const auto bytes = readFileBytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    return gunzip(*bytes, std::size_t{1} << 32);
}

}  // namespace lxpeng

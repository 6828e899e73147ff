#pragma once
// Reading dictd databases: the ".index" file (headword, tab, offset, tab, length; numbers in
// dictd's base 64, most significant digit first) and the gzip-compressed ".dict.dz" data.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lxpeng {

struct DictdEntry {
    std::string headword;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// nullopt for a text that is empty, holds a character outside the alphabet, or exceeds 2^48.
std::optional<std::uint64_t> decodeDictdNumber(std::string_view text);
// Lines that are not three tab-separated fields with valid numbers are reported in `bad`.
std::vector<DictdEntry> parseDictdIndex(std::string_view text, std::size_t* bad);
// The whole decompressed data; nullopt when the file cannot be read or is not gzip data.
std::optional<std::string> readGzipFile(const std::string& path);
// Decompresses gzip data held in memory (one or more members); nullopt for damaged data or when
// the result would pass `limit` bytes.
std::optional<std::string> gunzip(std::string_view data, std::size_t limit);

}  // namespace lxpeng

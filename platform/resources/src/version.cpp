/*
 * Finds a named section in a 64-bit little-endian ELF module and turns the JSON text stored in it
 * into translations and string tables. readVersionResource goes from the ELF header to the section
 * header table, from there to the table of section names and on to the matching section, whose
 * text parseVersionResource then checks and converts. Offsets and sizes taken from the module pass
 * through fits before readAt allocates or reads for them. VersionResource::value relies on parsing
 * having stored the table keys in lower case.
 */
#include "platform/resources/version.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/base/errors.h"
#include "platform/base/file_image.h"

namespace platform {
namespace {

// The fields of a 64-bit ELF file this reader uses (offsets of the ELF header and of one
// section header, both little-endian here).
constexpr std::size_t kElfHeaderBytes = 64;
constexpr std::size_t kSectionHeaderBytes = 64;
constexpr std::size_t kClassAt = 4;  // 2: 64-bit
constexpr std::size_t kDataAt = 5;   // 1: little-endian
constexpr std::size_t kSectionTableAt = 0x28;
constexpr std::size_t kSectionEntryBytesAt = 0x3A;
constexpr std::size_t kSectionCountAt = 0x3C;
constexpr std::size_t kNamesSectionAt = 0x3E;
constexpr std::size_t kSectionNameAt = 0x00;
constexpr std::size_t kSectionTypeAt = 0x04;
constexpr std::size_t kSectionOffsetAt = 0x18;
constexpr std::size_t kSectionSizeAt = 0x20;
// In ELF such a section occupies no bytes in the file, so its offset and size describe nothing
// that could be read.
constexpr std::uint32_t kSectionNoBits = 8;
// Section names of real modules are short; the table of them is small.
constexpr std::uint64_t kMaxNamesBytes = 1u << 20;

struct Section {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Reads `size` bytes at `offset`, which the caller checked against the file's size.
Expected<std::vector<std::uint8_t>, DWORD> readAt(const ReadOnlyFile& file, std::uint64_t offset,
                                                  std::uint64_t size) {
    // The whole size is allocated up front, so callers must bound it first. The section table, for
    // example, can reach 65535 * 64 bytes, about 4 MB.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t done = 0;
    // pread may deliver less than asked for, so the loop continues at offset + done until the
    // buffer is full.
    while (done < bytes.size()) {
        const ssize_t got = ::pread(file.descriptor(), bytes.data() + done, bytes.size() - done,
                                    static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // A result of 0 means the file ended early, for instance because it shrank after its size
        // was taken. That fails too, so a partly filled buffer is never returned.
        if (got <= 0) return Unexpected{ERROR_CANTREAD};
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

// Written as a subtraction because offset + size could wrap around in 64 bits. With a file of 100
// bytes, offset 90 and size 10 fit while size 11 does not; offset 101 fails the first test before
// the subtraction could wrap.
bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t file_size) {
    return offset <= file_size && size <= file_size - offset;
}

Section sectionAt(std::span<const std::uint8_t> table, std::size_t index) {
    const std::size_t at = index * kSectionHeaderBytes;
    return Section{u32At(table, at + kSectionNameAt), u32At(table, at + kSectionTypeAt),
                   loadLittle(table, at + kSectionOffsetAt, 8),
                   loadLittle(table, at + kSectionSizeAt, 8)};
}

// Takes exactly eight hexadecimal digits: "040904b0" yields 0x0409 from the high half and 0x04B0
// from the low half. A text such as "0x040904" has the right length but is refused, because the
// conversion stops at the x.
std::optional<LanguageCodePage> parseTranslation(std::string_view text) {
    std::uint32_t value = 0;
    if (text.size() != 8) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return LanguageCodePage{static_cast<WORD>(value >> 16), static_cast<WORD>(value & 0xFFFF)};
}

// Changes ASCII letters only, so the result does not depend on the process locale.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// The table is matched without regard to case, the name exactly. The pointer refers into this
// object's own map, so it must not outlive the object or the entry.
const std::string* VersionResource::value(std::string_view table, std::string_view name) const {
    const auto found_table = strings.find(lower(table));
    if (found_table == strings.end()) return nullptr;
    const auto found = found_table->second.find(std::string(name));
    return found == found_table->second.end() ? nullptr : &found->second;
}

Expected<VersionResource, DWORD> parseVersionResource(std::string_view text) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // line tests.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return Unexpected{ERROR_BAD_FORMAT};
    VersionResource resource;
    // Both sections are optional: an object with neither gives an empty resource. A section that
    // is present with the wrong type fails the whole parse.
    if (const auto it = json.find("translations"); it != json.end()) {
        if (!it->is_array()) return Unexpected{ERROR_BAD_FORMAT};
        for (const auto& entry : *it) {
            if (!entry.is_string()) return Unexpected{ERROR_BAD_FORMAT};
            const auto pair = parseTranslation(entry.get_ref<const std::string&>());
            if (!pair) return Unexpected{ERROR_BAD_FORMAT};
            resource.translations.push_back(*pair);
        }
    }
    if (const auto it = json.find("strings"); it != json.end()) {
        if (!it->is_object()) return Unexpected{ERROR_BAD_FORMAT};
        for (const auto& [table, values] : it->items()) {
            if (!parseTranslation(table) || !values.is_object())
                return Unexpected{ERROR_BAD_FORMAT};
            // Keys that differ only in case share one table here, and for a repeated name the
            // value handled last stays.
            auto& out = resource.strings[lower(table)];
            for (const auto& [name, value] : values.items()) {
                if (!value.is_string()) return Unexpected{ERROR_BAD_FORMAT};
                out[name] = value.get<std::string>();
            }
        }
    }
    return resource;
}

Expected<VersionResource, DWORD> readVersionResource(const std::filesystem::path& module) {
    auto file = ReadOnlyFile::open(module);
    if (!file) return Unexpected{ERROR_FILE_NOT_FOUND};
    const auto file_size = file->size();
    if (!file_size) return Unexpected{ERROR_CANTREAD};
    // The reads at fixed header offsets below rely on this minimum.
    if (*file_size < kElfHeaderBytes) return Unexpected{ERROR_BAD_FORMAT};
    const auto header = readAt(*file, 0, kElfHeaderBytes);
    if (!header) return Unexpected{header.error()};
    const std::span<const std::uint8_t> head(*header);
    // The magic is split into two literals because E is a hexadecimal digit and would otherwise be
    // taken into the \x7f escape.
    if (std::memcmp(head.data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        head[kClassAt] != 2 || head[kDataAt] != 1) {
        return Unexpected{ERROR_BAD_FORMAT};
    }
    const std::uint64_t table_at = loadLittle(head, kSectionTableAt, 8);
    const std::uint16_t entry_bytes = u16At(head, kSectionEntryBytesAt);
    const std::uint16_t count = u16At(head, kSectionCountAt);
    const std::uint16_t names_index = u16At(head, kNamesSectionAt);
    if (count == 0) return Unexpected{ERROR_RESOURCE_TYPE_NOT_FOUND};
    // Requiring 64-byte entries lets sectionAt step by a constant, and names_index < count keeps
    // its lookup inside the table.
    if (entry_bytes != kSectionHeaderBytes || names_index >= count ||
        !fits(table_at, std::uint64_t{count} * kSectionHeaderBytes, *file_size)) {
        return Unexpected{ERROR_BAD_FORMAT};
    }
    const auto table = readAt(*file, table_at, std::uint64_t{count} * kSectionHeaderBytes);
    if (!table) return Unexpected{table.error()};
    const Section names_section = sectionAt(*table, names_index);
    if (names_section.type == kSectionNoBits || names_section.size > kMaxNamesBytes ||
        !fits(names_section.offset, names_section.size, *file_size)) {
        return Unexpected{ERROR_BAD_FORMAT};
    }
    const auto names = readAt(*file, names_section.offset, names_section.size);
    if (!names) return Unexpected{names.error()};
    const std::string_view wanted(kVersionSectionName);
    for (std::size_t i = 0; i < count; ++i) {
        const Section section = sectionAt(*table, i);
        // The name must end inside the table, with its terminator.
        if (section.name >= names->size() || names->size() - section.name <= wanted.size())
            continue;
        const char* name = reinterpret_cast<const char*>(names->data()) + section.name;
        // Testing the terminator as well keeps a longer name that merely begins with the wanted
        // one from matching.
        if (std::memcmp(name, wanted.data(), wanted.size()) != 0 || name[wanted.size()] != '\0')
            continue;
        // Once the name matches, an unusable section ends the search with an error instead of
        // letting a later one of the same name be tried.
        if (section.type == kSectionNoBits || section.size > kMaxVersionResourceBytes ||
            !fits(section.offset, section.size, *file_size)) {
            return Unexpected{ERROR_BAD_FORMAT};
        }
        const auto bytes = readAt(*file, section.offset, section.size);
        if (!bytes) return Unexpected{bytes.error()};
        std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        // The build stores the text with its terminator.
        while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
        // The first match decides the result. A section holding nothing but terminators arrives
        // here as empty text and fails as ERROR_BAD_FORMAT.
        return parseVersionResource(text);
    }
    return Unexpected{ERROR_RESOURCE_TYPE_NOT_FOUND};
}

}  // namespace platform

/*
 * Reads a product's messaging settings out of a resource file and answers queries for them by name
 * or by application mode. The file is opened first, which also records its lower-case name;
 * loading then finds the stored block, deciphers it with a key that includes that name, and walks
 * its records into the value map and the mode table. Queries read only those tables, so before a
 * load they give empty texts and zeros. The cipher's fixed text is shared by the whole process
 * under a lock and has to be set before a load that depends on it.
 */
#include "product_data_module.h"

#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/base/byte_io.h"
#include "system_functions.h"

namespace {

constexpr const char* kBuiltInCipherText = "QMX-ProductData";

std::mutex g_cipher_lock;
std::string g_cipher_text = kBuiltInCipherText;

// Only A to Z change, whatever the locale, so the same file name gives the same cipher key on
// every machine.
std::string lowerAscii(std::string text) {
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return text;
}

// A NUL-padded text field: the bytes up to the first NUL, or all of them.
std::string paddedText(const std::uint8_t* field, std::size_t size) {
    // The search is bounded by the field size because a name that fills all its 128 bytes has no
    // NUL to stop at.
    const void* nul = std::memchr(field, 0, size);
    const std::size_t length =
        nul == nullptr ? size
                       : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - field);
    return std::string(reinterpret_cast<const char*>(field), length);
}

}  // namespace

// Null or empty text restores the built-in one. The change reaches only later cipher calls, and a
// block must be read under the same text it was enciphered with.
void SetModuleCipherText(const char* text) {
    const std::lock_guard lock(g_cipher_lock);
    g_cipher_text = (text == nullptr || *text == '\0') ? kBuiltInCipherText : text;
}

// A keystream from a 64-bit FNV-1a hash of the key, stepped by xorshift64*.
std::vector<std::uint8_t> CipherModuleBlock(std::span<const std::uint8_t> block,
                                            const std::string& module_name) {
    std::string key;
    {
        // The key is copied under the lock, so another thread changing the text cannot alter it
        // while it is being hashed.
        const std::lock_guard lock(g_cipher_lock);
        key = g_cipher_text + module_name;
    }
    std::uint64_t state = 1469598103934665603ull;
    for (char ch : key) {
        state ^= static_cast<std::uint8_t>(ch);
        state *= 1099511628211ull;
    }
    // Shifts and XORs never leave a zero state, and the keystream would then be all zeros and
    // leave the block unchanged.
    if (state == 0) state = 1;
    std::vector<std::uint8_t> out(block.begin(), block.end());
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // One keystream word serves eight bytes, lowest byte first: byte 10 uses the second word
        // shifted right by 16 bits.
        if (i % 8 == 0) {
            state ^= state >> 12;
            state ^= state << 25;
            state ^= state >> 27;
            word = state * 2685821657736338717ull;
        }
        out[i] ^= static_cast<std::uint8_t>(word >> (8 * (i % 8)));
    }
    return out;
}

// --- application modes -------------------------------------------------------------------------

WQMXAppModeDataIter::WQMXAppModeDataIter() {
    for (int i = 0; i < kAppModeCount; ++i) m_entries[i].index = static_cast<std::uint16_t>(i);
}

bool WQMXAppModeDataIter::Load(Blob blob) {
    if (!Attach(std::move(blob), kAppModeRecordType)) return false;
    bool any = false;
    while (HasRecord()) {
        const std::span<const std::uint8_t> entry(m_blob.data() + m_cursor, kAppModeEntrySize);
        m_cursor += kAppModeEntrySize;
        any = true;
        const std::uint16_t index = platform::u16At(entry, 0);
        // An entry with an index of 4 or more is skipped, yet it still counts as an entry for the
        // return value.
        if (index < kAppModeCount) m_entries[index].value = platform::u32At(entry, 2);
    }
    return any;
}

// A mode outside 0 to 3 gives 0, the same answer as a mode that no record has set.
std::uint32_t WQMXAppModeDataIter::GetValue(int mode) const {
    return (mode >= 0 && mode < kAppModeCount) ? m_entries[mode].value : 0;
}

namespace VTRQMX {

// --- module handlers ---------------------------------------------------------------------------

bool CResourceFileHandler::SetModule(std::unique_ptr<platform::RawDataFile> module) {
    // A null module is refused and leaves the one already held in place.
    if (!module) return false;
    m_module = std::move(module);
    return true;
}

bool CResourceFileHandler::FreeModule() {
    m_module.reset();
    return true;
}

bool CNLRFileHandler::Open(const char* path) {
    if (path == nullptr) return false;
    auto loaded = platform::RawDataFile::load(path);
    const bool opened =
        loaded && SetModule(std::make_unique<platform::RawDataFile>(std::move(*loaded)));
    // The name is recorded even when the load failed. It forms part of the cipher key, so renaming
    // a module file makes its block undecipherable, while a change of letter case does not.
    std::string name = std::filesystem::path(path).filename().string();
    if (name.size() >= kMaxPathBytes) name.resize(kMaxPathBytes - 1);
    m_module_name = lowerAscii(name).c_str();
    return opened;
}

void CNLRFileHandler::ParseHeader(std::span<const std::uint8_t> block) {
    if (block.size() < 10) return;
    m_product_code = paddedText(block.data(), 9).c_str();
}

bool CQMXNLRFileHandler::OpenEx(const char* path, const char* base_key) {
    m_base_key = base_key;
    return Open(path);
}

// Needs a successful open first. A false result can leave the tables partly filled, because
// records read before the failing one stay in them.
bool CQMXNLRFileHandler::Load() {
    if (!m_module) return false;
    const std::vector<std::uint8_t>* stored =
        m_module->find(kModuleResourceType, kModuleResourceId);
    if (stored == nullptr || stored->size() < kModuleHeaderSize) return false;
    const std::vector<std::uint8_t> block = CipherModuleBlock(*stored, m_module_name.c_str());
    ParseHeader(block);
    bool succeeded = true;
    std::size_t at = kModuleHeaderSize;
    std::size_t remaining = block.size() - kModuleHeaderSize;
    // Fewer than 18 bytes left over cannot hold a record header and are ignored without an error.
    while (succeeded && remaining >= kModuleRecordHeaderSize) {
        const std::uint32_t length = platform::u32At(block, at);
        const std::uint16_t type = platform::u16At(block, at + 4);
        at += kModuleRecordHeaderSize;
        remaining -= kModuleRecordHeaderSize;
        // This keeps every payload inside the block: with 82 bytes left after the header, a stated
        // length of 90 ends the load.
        if (length > remaining) return false;
        const std::uint8_t* payload = block.data() + at;
        switch (type) {
            case 2: {
                Blob blob(kBlobHeaderSize + length);
                const auto total = static_cast<std::uint32_t>(blob.size());
                // The blob opens with its own total size, header included, as four little-endian
                // bytes; the mode table is then loaded from it like any other blob.
                for (int i = 0; i < 4; ++i) blob[i] = static_cast<std::uint8_t>(total >> (8 * i));
                std::memcpy(blob.data() + kBlobHeaderSize, payload, length);
                succeeded = m_app_modes.Load(std::move(blob));
                break;
            }
            case 4:
                // Only whole entries are read: a payload of 800 bytes yields two and its last 32
                // bytes are ignored. A repeated name keeps the later value.
                for (std::size_t entry = 0; entry + kModuleValueEntrySize <= length;
                     entry += kModuleValueEntrySize) {
                    const std::string name = paddedText(payload + entry, kModuleValueNameSize);
                    const std::string value =
                        paddedText(payload + entry + kModuleValueNameSize,
                                   kModuleValueEntrySize - kModuleValueNameSize);
                    m_values[name] = value.c_str();
                }
                succeeded = length != 0;
                break;
            case 0:
            case 1:
            case 3:
            case 5:
                succeeded = true;
                break;
            default:
                succeeded = false;
                break;
        }
        at += length;
        remaining -= length;
    }
    return succeeded;
}

WStringEx CQMXNLRFileHandler::GetValue(const char* name) const {
    if (name == nullptr) return WStringEx();
    const auto found = m_values.find(name);
    return found == m_values.end() ? WStringEx() : found->second;
}

bool CQMXNLRFileHandler::GetValueToBuffer(const char* name, char* buffer, DWORD* size) const {
    const WStringEx value = GetValue(name);
    if (value.IsEmpty() || size == nullptr) return false;
    const auto length = static_cast<DWORD>(value.GetLength());
    // The size must exceed the text length to leave room for the NUL, so a five-character value
    // needs a buffer of at least six bytes.
    if (buffer != nullptr && *size > length) {
        std::memcpy(buffer, value.c_str(), length + 1);
        return true;
    }
    *size = length;
    return buffer == nullptr;
}

bool CQMXNLRFileHandler::InitResourceCenterSchedule(const char* registry_setting) {
    // The first four characters of the lower-case module name fill all three code fields, tying
    // the schedule to this module.
    const std::string name = m_module_name.Left(4).c_str();
    char codes[12];
    PackCodes(codes, name.c_str(), name.c_str(), name.c_str());
    const WStringEx base = (registry_setting != nullptr && *registry_setting != '\0')
                               ? WStringEx(registry_setting)
                               : m_base_key;
    m_resource_center.Init(MakeScheduleBlob(1, 0, 1, 0, 1),
                           JoinRegistryKey(base.c_str(), "ResourceCenter").c_str(), codes);
    return true;
}

}  // namespace VTRQMX

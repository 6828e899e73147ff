#include "platform/com/task_memory.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

constexpr int kGuidTextLength = 38;  // without the terminator

int hexValue(OLECHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at text[at]; false on any other character.
bool readHex(const OLECHAR* text, int at, int digits, std::uint64_t& out) {
    out = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = hexValue(text[at + i]);
        if (v < 0) return false;
        out = out << 4 | static_cast<unsigned>(v);
    }
    return true;
}

}  // namespace

// The live blocks of the allocator, so that a holder of a pointer can ask whether it may free it.
struct TaskBlocks {
    std::mutex mutex;
    std::unordered_set<const void*> live;
};

// Made in static storage, never on the heap, so that the first block's call cannot fail after its
// malloc; never destroyed, so that it outlives every static destructor that frees.
TaskBlocks& taskBlocks() {
    alignas(TaskBlocks) static unsigned char storage[sizeof(TaskBlocks)];
    static TaskBlocks* blocks = new (storage) TaskBlocks;
    return *blocks;
}

void* CoTaskMemAlloc(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    TaskBlocks& blocks = taskBlocks();
    const std::lock_guard lock(blocks.mutex);
    try {
        blocks.live.insert(block);
    } catch (const std::bad_alloc&) {
        // A block that could not be recorded could never be freed by its holder: no block.
        std::free(block);
        return nullptr;
    }
    return block;
}

void* CoTaskMemRealloc(void* block, std::size_t size) {
    if (block == nullptr) return CoTaskMemAlloc(size);
    TaskBlocks& blocks = taskBlocks();
    const std::lock_guard lock(blocks.mutex);
    // The old block's record is reused, so that recording the grown one needs no memory.
    auto record = blocks.live.extract(block);
    void* grown = std::realloc(block, size == 0 ? 1 : size);
    if (record.empty()) {
        if (grown != nullptr) blocks.live.insert(grown);
        return grown;
    }
    if (grown != nullptr) record.value() = grown;
    blocks.live.insert(std::move(record));
    return grown;
}

void CoTaskMemFree(void* block) {
    if (block == nullptr) return;
    {
        TaskBlocks& blocks = taskBlocks();
        const std::lock_guard lock(blocks.mutex);
        blocks.live.erase(block);
    }
    std::free(block);
}

int CoTaskMemDidAlloc(const void* block) {
    if (block == nullptr) return -1;
    TaskBlocks& blocks = taskBlocks();
    const std::lock_guard lock(blocks.mutex);
    return blocks.live.contains(block) ? 1 : 0;
}

int StringFromGUID2(REFIID guid, OLECHAR* text, int capacity) {
    if (text == nullptr || capacity <= kGuidTextLength) return 0;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    int at = 0;
    const auto put = [&](std::uint64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i) text[at++] = kDigits[(value >> (4 * i)) & 0xF];
    };
    text[at++] = u'{';
    put(guid.Data1, 8);
    text[at++] = u'-';
    put(guid.Data2, 4);
    text[at++] = u'-';
    put(guid.Data3, 4);
    text[at++] = u'-';
    put(guid.Data4[0], 2);
    put(guid.Data4[1], 2);
    text[at++] = u'-';
    for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
    text[at++] = u'}';
    text[at++] = 0;
    return at;
}

HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid) {
    if (text == nullptr || clsid == nullptr) return E_INVALIDARG;
    for (int i = 0; i < kGuidTextLength; ++i)
        if (text[i] == 0) return CO_E_CLASSSTRING;
    if (text[kGuidTextLength] != 0 || text[0] != u'{' || text[9] != u'-' || text[14] != u'-' ||
        text[19] != u'-' || text[24] != u'-' || text[37] != u'}')
        return CO_E_CLASSSTRING;
    GUID out{};
    std::uint64_t v = 0;
    if (!readHex(text, 1, 8, v)) return CO_E_CLASSSTRING;
    out.Data1 = static_cast<DWORD>(v);
    if (!readHex(text, 10, 4, v)) return CO_E_CLASSSTRING;
    out.Data2 = static_cast<WORD>(v);
    if (!readHex(text, 15, 4, v)) return CO_E_CLASSSTRING;
    out.Data3 = static_cast<WORD>(v);
    static constexpr int kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!readHex(text, kByteAt[i], 2, v)) return CO_E_CLASSSTRING;
        out.Data4[i] = static_cast<BYTE>(v);
    }
    *clsid = out;
    return S_OK;
}

HRESULT IIDFromString(const OLECHAR* text, IID* iid) { return CLSIDFromString(text, iid); }

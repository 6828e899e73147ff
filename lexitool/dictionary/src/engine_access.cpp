/*
 * Fetches strings and numbers from functions that "DAVOV.DLL" exports by name, and checks the
 * dialect's book against the size announced there. CallFunction does the loading and the two-step
 * call; BookPath and HomeUrl build on it. The library stays loaded between calls.
 */
#include "engine_access.h"

#include <new>
#include <vector>

namespace lexitool::dictionary {

std::optional<std::string> EngineAccess::CallFunction(const char* name, std::int32_t* result) {
    if (!m_library) {
        auto opened = platform::Library::open(m_folder / "DAVOV.DLL");
        if (!opened) {
            return std::nullopt;
        }
        m_library = std::move(opened.value());
    }
    const auto function = reinterpret_cast<DavovFunction>(m_library.symbol(name));
    if (function == nullptr) {
        return std::nullopt;
    }
    std::uint32_t size = 0;
    std::int32_t answer = function(nullptr, &size);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<char> buffer;
    try {
        buffer.assign(size, '\0');
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // A copy is handed over, since the function may write a different size into it.
    std::uint32_t given = size;
    answer = function(buffer.data(), &given);
    if (result != nullptr) {
        *result = answer;
    }
    // Whatever size the second call reports, only the buffer's own bytes are read.
    std::string text(buffer.data(), buffer.size());
    // Without a terminator `find` gives npos, and the minimum then keeps the whole buffer.
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}

std::optional<std::filesystem::path> EngineAccess::BookPath(bool ukDialect) {
    std::int32_t expected = 0;
    const auto name = CallFunction(ukDialect ? "GetUKUpmostBook" : "GetUSUpmostBook", &expected);
    if (!name || name->empty()) {
        return std::nullopt;
    }
    const std::filesystem::path path = m_folder / *name;
    // Taking an error code keeps these file queries from throwing; a file that cannot be measured
    // leaves `size` at 0.
    std::error_code error;
    long long size = 0;
    if (std::filesystem::is_regular_file(path, error)) {
        const auto bytes = std::filesystem::file_size(path, error);
        if (!error) size = static_cast<long long>(bytes);
    }
    if (size != expected) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> EngineAccess::HomeUrl() { return CallFunction("GetHomeURL", nullptr); }

}  // namespace lexitool::dictionary

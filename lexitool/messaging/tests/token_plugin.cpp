// A token plug-in built by the tests, once per answer set: PLUGIN_SHARED_VALUE names the value
// both plug-ins give "Shared"; the first also answers "Long" with a value that fills the whole
// capacity, and "Own" with PLUGIN_OWN_VALUE.
#include <cstdint>
#include <cstring>

extern "C" __attribute__((visibility("default"))) int GetTokenValue(const char* context,
                                                                    const char* name, char* buffer,
                                                                    std::int32_t* size) {
    if (std::strcmp(name, "Shared") == 0) {
        std::strncpy(buffer, PLUGIN_SHARED_VALUE, static_cast<std::size_t>(*size));
        return 1;
    }
    if (std::strcmp(name, "Own") == 0) {
        std::strncpy(buffer, PLUGIN_OWN_VALUE, static_cast<std::size_t>(*size));
        return 1;
    }
    if (std::strcmp(name, "Context") == 0) {
        std::strncpy(buffer, context, static_cast<std::size_t>(*size));
        return 1;
    }
    if (std::strcmp(name, "Long") == 0 && PLUGIN_FILLS_CAPACITY) {
        std::memset(buffer, 'x', static_cast<std::size_t>(*size));
        return 1;
    }
    return 0;
}

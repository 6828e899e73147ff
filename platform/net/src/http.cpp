/*
 * Hands requests to a separately loaded transfer module and reports whether the machine has a
 * network. Both sendRequest overloads reduce their stop source to a function and a context pointer
 * and meet in perform, which lets the module fill the response. The first call that needs the
 * module loads it, and that result, good or bad, serves all later calls.
 */
#include "platform/net/http.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdlib>

#include "platform/base/library.h"
#include "platform/base/paths.h"
#include "transfer.h"

namespace platform::net {
namespace {

// -1 means no override; 0 and 1 are forced answers.
std::atomic<int> g_connected_override{-1};

// The transfer module, loaded and started once for the process and never unloaded; null entry
// points when it cannot be used.
struct TransferModule {
    TransferFunction* transfer = nullptr;
    std::string error;
};

const TransferModule& transferModule() {
    // A local static is initialised once even when threads race, and a failed load is kept, not
    // retried.
    static const TransferModule module = [] {
        TransferModule loaded;
        // The function's own address identifies the binary it lives in, so the module is looked
        // for beside it.
        const auto folder = moduleFolder(reinterpret_cast<const void*>(&transferModule));
        // libcurl's own dependencies (TLS, name, directory and login libraries) bring thousands
        // of functions that a request never calls: they are bound when first called.
        auto library = Library::open(folder / kTransferModuleFile, Library::Binding::Lazy);
        if (!library) {
            loaded.error = library.error();
            return loaded;
        }
        auto* start = reinterpret_cast<StartupFunction*>(library->symbol(kStartupSymbol));
        auto* transfer = reinterpret_cast<TransferFunction*>(library->symbol(kTransferSymbol));
        if (start == nullptr || transfer == nullptr || !start()) {
            loaded.error = "the HTTP library did not start";
            return loaded;
        }
        // Done before the local library object goes away, so that the stored function pointer
        // stays valid.
        library->keepLoaded();
        loaded.transfer = transfer;
        return loaded;
    }();
    return module;
}

HttpResponse perform(const HttpRequest& request, StopCheck stop) {
    HttpResponse response;
    const TransferModule& module = transferModule();
    if (module.transfer == nullptr) {
        // The outcome keeps its default, Failed.
        response.error = module.error;
        return response;
    }
    module.transfer(request, stop, response);
    return response;
}

}  // namespace

bool startup() { return transferModule().transfer != nullptr; }

HttpResponse sendRequest(const HttpRequest& request, const std::atomic<bool>* abort) {
    const auto aborted = [](const void* flag) {
        // Without a flag the request is never stopped this way.
        return flag != nullptr && static_cast<const std::atomic<bool>*>(flag)->load();
    };
    return perform(request, {aborted, abort});
}

HttpResponse sendRequest(const HttpRequest& request, std::stop_token stop) {
    const auto stopped = [](const void* token) {
        return static_cast<const std::stop_token*>(token)->stop_requested();
    };
    // The address of the by-value parameter is enough, as perform returns before it ends.
    return perform(request, {stopped, &stop});
}

bool isNetworkConnected() {
    const int forced = g_connected_override.load();
    if (forced >= 0) return forced != 0;
    // An empty variable counts as unset.
    if (const char* given = std::getenv("FLARION_NETWORK_CONNECTED"); given && *given) {
        return given[0] == '1';
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
        // An interface may be listed without an address.
        if (!entry->ifa_addr) continue;
        const int family = entry->ifa_addr->sa_family;
        const unsigned flags = entry->ifa_flags;
        connected = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) &&
                    (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

void setNetworkConnectedForTests(std::optional<bool> connected) {
    g_connected_override.store(connected ? (*connected ? 1 : 0) : -1);
}

}  // namespace platform::net

/*
 * Finds the folders for runtime and configuration data and the file a piece of loaded code came
 * from. Both folder lookups take the first environment variable that is set, fall back to a
 * default, and hand the result to one check that creates the folder if needed and accepts it only
 * when it is private to the effective user.
 */
#include "platform/base/paths.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/unique_handle.h"

namespace platform {
namespace {

Unexpected<PathError> fail(DWORD code, const std::filesystem::path& folder, const char* why) {
    return Unexpected<PathError>{{code, folder.string() + ": " + why}};
}

std::filesystem::path fromEnvironment(const char* name) {
    // A variable set to an empty string counts as unset, so callers need only test for an empty
    // path.
    const char* value = std::getenv(name);
    return (value && *value) ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

void FdTraits::close(int fd) { ::close(fd); }
void MappingTraits::close(MappedRegion region) { ::munmap(region.base, region.length); }

Expected<std::filesystem::path, PathError> ensurePrivateFolder(
    const std::filesystem::path& folder) {
    if (folder.empty()) return fail(ERROR_PATH_NOT_FOUND, folder, "no folder given");
    // Parents are created with the umask's mode; only the folder itself must be private.
    if (folder.has_parent_path()) {
        std::error_code ec;
        // The error is dropped here because a parent that is still missing makes the mkdir below
        // fail, and that failure is reported.
        std::filesystem::create_directories(folder.parent_path(), ec);
    }
    // A folder that already exists is not an error: mkdir leaves its mode and owner alone, so the
    // checks below decide whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(ERROR_PATH_NOT_FOUND, folder, std::strerror(errno));

    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return fail(ERROR_PATH_NOT_FOUND, folder, std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return fail(ERROR_ACCESS_DENIED, folder, "not a folder");
    if (info.st_uid != ::geteuid())
        return fail(ERROR_ACCESS_DENIED, folder, "owned by another user");
    // Any group or other bit refuses the folder: 0750 & 077 leaves 050, while 0700 leaves 0.
    if ((info.st_mode & 077) != 0)
        return fail(ERROR_ACCESS_DENIED, folder, "open to group or other users");
    return folder;
}

Expected<std::filesystem::path, PathError> runtimeFolder() {
    auto folder = fromEnvironment("FLARION_RUNTIME_DIR");
    if (folder.empty()) {
        const auto xdg = fromEnvironment("XDG_RUNTIME_DIR");
        // The user id keeps users apart in the shared /tmp: id 1000 gets /tmp/flarion-1000.
        folder = xdg.empty() ? std::filesystem::path("/tmp/flarion-" + std::to_string(::geteuid()))
                             : xdg / "flarion";
    }
    return ensurePrivateFolder(folder);
}

Expected<std::filesystem::path, PathError> configFolder() {
    auto folder = fromEnvironment("FLARION_CONFIG_DIR");
    if (folder.empty()) {
        const auto xdg = fromEnvironment("XDG_CONFIG_HOME");
        if (!xdg.empty()) {
            folder = xdg / "flarion";
        } else {
            const auto home = fromEnvironment("HOME");
            if (home.empty()) return fail(ERROR_PATH_NOT_FOUND, folder, "no home folder");
            folder = home / ".config" / "flarion";
        }
    }
    return ensurePrivateFolder(folder);
}

std::filesystem::path modulePath(const void* address) {
    Dl_info info{};
    // An address that lies in no loaded module, or one without a file name, gives an empty path.
    if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0')
        return {};
    std::error_code ec;
    auto file = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) {
        // The main program may be reported by its bare name; /proc knows its real path.
        file = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return {};
    }
    return file;
}

std::filesystem::path moduleFolder(const void* address) {
    // An empty module path has an empty parent, so a failed lookup stays empty here too.
    return modulePath(address).parent_path();
}

}  // namespace platform

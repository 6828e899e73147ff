/*
 * Chooses the per-user folders and handles paths and files beneath them, reporting failures as a
 * PathError that names the path. The folder functions build on one another: the common folder lies
 * in the user's data folder, the temporary one in the runtime folder, and each result passes
 * through ensurePrivateFolder. resolveBeneath only checks a relative name and creates nothing. Of
 * the two writers, one replaces the whole file and the other adds to it in place.
 */
#include "platform/base/data_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/replacing_file.h"
#include "platform/base/unique_handle.h"
#include "write_all.h"

namespace platform {
namespace {

Unexpected<PathError> fail(DWORD code, const std::filesystem::path& path, const char* why) {
    return Unexpected<PathError>{{code, path.string() + ": " + why}};
}

// A variable set to nothing counts as unset, so the caller moves on to its next choice.
std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return (value && *value) ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

// The first variable that is set wins. FLARION_DATA_DIR is taken as it stands, while the others
// get a subfolder: XDG_DATA_HOME=/data gives /data/flarion.
Expected<std::filesystem::path, PathError> userDataFolder() {
    auto folder = fromEnvironment("FLARION_DATA_DIR");
    if (folder.empty()) {
        const auto xdg = fromEnvironment("XDG_DATA_HOME");
        if (!xdg.empty()) {
            folder = xdg / "flarion";
        } else {
            const auto home = fromEnvironment("HOME");
            if (home.empty()) return fail(ERROR_PATH_NOT_FOUND, folder, "no home folder");
            folder = home / ".local" / "share" / "flarion";
        }
    }
    return ensurePrivateFolder(folder);
}

Expected<std::filesystem::path, PathError> commonDataFolder() {
    auto base = userDataFolder();
    if (!base) return base;
    return ensurePrivateFolder(*base / "common");
}

Expected<std::filesystem::path, PathError> temporaryFolder() {
    auto base = runtimeFolder();
    if (!base) return base;
    return ensurePrivateFolder(*base / "tmp");
}

Expected<std::filesystem::path, PathError> createPrivateFolders(
    const std::filesystem::path& folder) {
    if (folder.empty()) return fail(ERROR_PATH_NOT_FOUND, folder, "no folder given");
    std::filesystem::path partial;
    // Builds the path one level at a time, as mkdir makes only the last: /a/b tries /a, then /a/b.
    // The root and the empty part after a trailing slash are skipped.
    for (const auto& part : folder) {
        partial /= part;
        if (part == partial.root_path() || part.empty()) continue;
        // EEXIST is no failure, so repeated calls work and two processes may create the same level
        // at once. Folders already there keep their mode here.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return fail(ERROR_PATH_NOT_FOUND, partial, std::strerror(errno));
        }
    }
    return ensurePrivateFolder(folder);
}

// Checks the text of the name first, then where its links lead.
Expected<std::filesystem::path, PathError> resolveBeneath(const std::filesystem::path& folder,
                                                          std::string_view relative) {
    const std::filesystem::path path(relative);
    // A zero byte would end the name early for the system, which would then open another path than
    // the one checked.
    if (relative.empty() || relative.find('\0') != std::string_view::npos)
        return fail(ERROR_ACCESS_DENIED, path, "empty path");
    if (path.has_root_path()) return fail(ERROR_ACCESS_DENIED, path, "absolute path");
    // Refused wherever it appears, even in "a/../b", which would stay inside.
    for (const auto& part : path) {
        if (part == "..") return fail(ERROR_ACCESS_DENIED, path, "leaves its folder");
    }
    std::error_code ec;
    // The weak form accepts a path whose last parts do not exist yet, so a file about to be
    // created can be checked too.
    const auto base = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return fail(ERROR_PATH_NOT_FOUND, folder, "folder cannot be resolved");
    const auto joined = folder / path;
    // Symbolic links that exist now are followed; the result must still lie under the folder.
    const auto resolved = std::filesystem::weakly_canonical(joined, ec);
    if (ec) return fail(ERROR_ACCESS_DENIED, joined, "cannot be resolved");
    auto b = base.begin();
    auto r = resolved.begin();
    // Compared part by part, not as text: /data/app2 begins with the letters of /data/app but does
    // not lie in it.
    for (; b != base.end(); ++b, ++r) {
        if (b->empty() && std::next(b) == base.end()) break;  // trailing separator
        if (r == resolved.end() || *b != *r) {
            return fail(ERROR_ACCESS_DENIED, joined, "leaves its folder through a link");
        }
    }
    // The caller gets the path as joined, with its links unresolved.
    return joined;
}

Expected<std::filesystem::path, PathError> writeFileReplacing(const std::filesystem::path& file,
                                                              std::string_view bytes) {
    // With false, the file ends up with mode 0600 less the umask, even if the one it replaces was
    // open to others.
    auto replacing = ReplacingFile::create(file, 0600, false);
    if (!replacing) return Unexpected{replacing.error()};
    if (!replacing->write(bytes) || !replacing->commit())
        return fail(ERROR_CANTWRITE, file, std::strerror(errno));
    return file;
}

Expected<std::filesystem::path, PathError> appendToFile(const std::filesystem::path& file,
                                                        std::string_view bytes) {
    // O_APPEND makes each write land at the current end, also when another process has added to
    // the file. O_NOFOLLOW refuses a link only at the last part of the path.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail(ERROR_ACCESS_DENIED, file, std::strerror(errno));
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the one written.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return fail(ERROR_ACCESS_DENIED, file, "not a regular file");
    if (!writeAll(fd.get(), bytes)) return fail(ERROR_CANTWRITE, file, std::strerror(errno));
    return file;
}

}  // namespace platform

#pragma once
// A file written in place of another: the bytes go to a temporary file beside the target, which
// is renamed over the target only when everything was written and flushed, and removed otherwise.
// Readers see the old file or the new one, never a part.
//
// One rule decides what may stand at a path that the system writes, for every file it makes:
//   - nothing, or a regular file, which is replaced;
//   - a symbolic link owned by the caller or by root, which is followed (through any further
//     links, each held to the same rule) to the regular file it names; that file is replaced and
//     the link keeps pointing at it;
//   - anything else is refused before a byte is written: a folder, a device, a FIFO or a socket
//     (renaming over one would swap a node or a pipe that others use for a plain file), a link
//     that names no file, and a link of another user, which could make the caller replace a file
//     of its own that it never named (the kernel's protected_symlinks refuses those only in
//     sticky folders, and only where it is switched on).
// The folders on the way to the target are held to the same rule for their links, and are held
// open from the check to the rename, so a link put in their place meanwhile changes nothing.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/base/export.h"
#include "platform/base/paths.h"
#include "platform/base/types.h"
#include "platform/base/unique_handle.h"

namespace platform {

// Why a file cannot be written in place of a target is a PathError: ERROR_PATH_NOT_FOUND when
// the folder, or the file a link names, is missing; ERROR_ACCESS_DENIED when the target is not a
// regular file, a link on the way is another user's, or the folder may not be written;
// ERROR_CANTWRITE otherwise. Its message names the path and says why ("PATH: is a FIFO, not a
// regular file", "cannot create PATH: its folder does not exist", "cannot create PATH: Read-only
// file system").
// What placing a file does where something of the target's name already is: replace it (a file
// the caller renews) under the rule above, or keep it (a new file, which never takes the place
// of anything, whoever made that and whenever). A kept name fails with ERROR_FILE_EXISTS
// (errno EEXIST), whatever stands there, a file, a folder, a FIFO or a link of anyone's; nothing
// at the name is followed or opened ("PATH: the name is taken by a FIFO (uid 1000)"). A file
// system that takes neither renameat2's RENAME_NOREPLACE nor hard links cannot keep a name
// that another process takes in the moment of the rename: it fails with ERROR_NOT_SUPPORTED and
// says so, with the link's reason.
enum class Existing { Replace, Keep };

class PLATFORM_BASE_EXPORT ReplacingFile {
public:
    // The new file gets `mode` less the process's umask, or the existing target's mode when
    // `keep_existing_mode` is set and there is one. `existing` says what the commit does with
    // what stands at the target: with Existing::Keep a name taken now fails here already.
    static Expected<ReplacingFile, PathError> create(const std::filesystem::path& target,
                                                     mode_t mode, bool keep_existing_mode,
                                                     Existing existing = Existing::Replace);

    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&&) = delete;
    ~ReplacingFile();

    // False, with errno saying why, once any write failed; later writes and the commit then fail
    // too, with the first failure's errno.
    bool write(std::string_view bytes);
    // errno of the first write that failed; 0 while none has.
    int writeError() const { return m_error; }
    // Flushes (unless `flush` is false: the file need not outlive the machine, only the
    // process) and renames to the target as `existing` said; false, with errno saying why,
    // leaves the target as it was, also when something other than a regular file has taken the
    // target's place in the meantime.
    bool commit(bool flush = true);
    // Why the first write or the commit failed, with the target's path; code 0 while nothing
    // has.
    const PathError& failure() const { return m_failure; }

private:
    ReplacingFile(UniqueFd folder, std::string name, std::string target, Existing existing,
                  std::string temporary, UniqueFd fd);
    void discard();
    // Notes `error` (an errno value) as the failure and answers false, errno left at `error`.
    bool failWith(int error);

    UniqueFd m_folder;  // the target's folder, opened as a path
    std::string m_name;
    std::string m_target;  // as given, for the messages
    Existing m_existing;
    std::string m_temporary;  // a name in the same folder; empty once renamed or removed
    UniqueFd m_fd;
    bool m_failed = false;
    int m_error = 0;  // errno of the first failed write
    PathError m_failure{0, {}};
};

// Puts `file`, a finished file of the caller's own, in place of `target` under the same rule:
// renamed there when both lie on one file system, else copied through a replacing file and then
// removed. The result keeps `file`'s mode. On failure `file` stays where it was.
PLATFORM_BASE_EXPORT Expected<bool, PathError> placeFile(const std::filesystem::path& file,
                                                         const std::filesystem::path& target,
                                                         Existing existing = Existing::Replace);

// Opens `path` for writing in place (a log appended to, a file begun afresh) under the same rule:
// the folders on the way and a link at `path` are followed only when the caller's or root's, and
// only a regular file, or none, may stand at the end. `flags` are open(2)'s (O_CREAT, O_TRUNC
// ...). An empty handle with errno set otherwise: EACCES for another user's link or what is not
// a regular file, ENOENT for a missing folder or a link that names no file.
PLATFORM_BASE_EXPORT UniqueFd openForWriting(const std::filesystem::path& path, int flags,
                                             mode_t mode);

// "is a directory, not a regular file" and the like for a file of type `mode` (st_mode).
PLATFORM_BASE_EXPORT std::string notRegularReason(mode_t mode);

}  // namespace platform

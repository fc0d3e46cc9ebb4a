// Putting a finished output in place, or leaving nothing behind: the
// unnamed file linked at OUT, the hidden one renamed over it while it is
// still the file created, -y's new file keeping what of the old it may,
// and why writing fails when it does.
#include "platform/host/mediahost/outputs/output_target.h"

#include "platform/host/mediahost/outputs/output_files.h"
#include "platform/host/mediahost/outputs/signal_cleanup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace mediahost {

using output_files::CopyFdToFd;
using output_files::Describe;
using output_files::RandomName;

std::string OutputTarget::WriteFailureCause() const {
    // In the private folder the muxer's file is tried by its name.
    const int fd = fd_ >= 0 || private_dir_.empty()
                       ? fd_
                       : open(write_path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st;
    std::string cause;
    if (!in_place_ && fd >= 0 && fd != media_stdout_ && fstat(fd, &st) == 0 &&
        S_ISREG(st.st_mode)) {
        const char byte = 0;
        if (pwrite(fd, &byte, 1, st.st_size) != 1) cause = strerror(errno);
        else if (ftruncate(fd, st.st_size) != 0) cause = strerror(errno);
    }
    if (fd >= 0 && fd != fd_) close(fd);
    return cause;
}

bool OutputTarget::StillOurs() const {
    struct stat named, ours;
    return !temp_path_.empty() && lstat(temp_path_.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
           fstat(fd_, &ours) == 0 && named.st_dev == ours.st_dev && named.st_ino == ours.st_ino;
}

void OutputTarget::TakeOverAttributes(const struct stat &old) const {
    // Owner and group where the user may set them (root both, others a group
    // of their own), then the permission bits without set-user-ID and
    // set-group-ID, which are never carried onto new contents.
    if (fchown(fd_, old.st_uid, old.st_gid) != 0 && fchown(fd_, uid_t(-1), old.st_gid) != 0) {
        // Neither may be set: the new file is the user's.
    }
    fchmod(fd_, old.st_mode & 0777);
    // The access list and the user's own attributes; not the security ones
    // (file capabilities would grant what set-user-ID grants).
    const ssize_t size = llistxattr(final_path_.c_str(), nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<size_t>(size));
    const ssize_t got = llistxattr(final_path_.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < got; at += ssize_t(strlen(&names[size_t(at)])) + 1) {
        const std::string name = &names[size_t(at)];
        if (name.rfind("user.", 0) != 0 && name != "system.posix_acl_access") continue;
        const ssize_t length = lgetxattr(final_path_.c_str(), name.c_str(), nullptr, 0);
        if (length < 0) continue;
        std::vector<char> value(static_cast<size_t>(length) + 1);
        const ssize_t read = lgetxattr(final_path_.c_str(), name.c_str(), value.data(), value.size());
        if (read >= 0) fsetxattr(fd_, name.c_str(), value.data(), size_t(read), 0);
    }
}

bool OutputTarget::PutInPlace(std::string *error) {
    const std::string &out = final_path_;
    if (!private_dir_.empty() && fd_ < 0) {
        // The muxer's file in the folder no one else writes.
        fd_ = open(write_path_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) {
            *error = Describe(out, "cannot be put in place");
            return false;
        }
        temp_path_ = write_path_;
    }
    // The hidden file must still be the one created: in a folder others may
    // write, its name may have been given to another file or a link.
    if (!unnamed_ && private_dir_.empty() && !StillOurs()) {
        *error = out + ": its temporary file " + temp_path_ +
                 " was replaced during the conversion; nothing is put in place";
        return false;
    }
    struct stat old;
    const bool exists = lstat(out.c_str(), &old) == 0;
    // -y replaces a file: what took OUT's place meanwhile is left alone.
    if (exists && overwrite_ && !S_ISREG(old.st_mode)) {
        *error = out + ": was replaced by " +
                 (S_ISLNK(old.st_mode) ? "a link" : S_ISDIR(old.st_mode) ? "a folder" : "a special file") +
                 " during the conversion; it is left alone";
        return false;
    }
    const bool replacing = overwrite_ && exists;
    if (replacing) {
        // Also a file that appeared meanwhile is replaced only if the user
        // may write it.
        if (faccessat(AT_FDCWD, out.c_str(), W_OK, AT_EACCESS) != 0) {
            *error = Describe(out, "cannot be replaced");
            return false;
        }
        TakeOverAttributes(old);
    }
    if (unnamed_) {
        if (!replacing) {
            // Fails if OUT appeared meanwhile: nothing is replaced.
            if (linkat(AT_FDCWD, write_path_.c_str(), AT_FDCWD, out.c_str(), AT_SYMLINK_FOLLOW) ==
                0)
                return true;
            *error = errno == EEXIST ? out + ": exists already (use -y to replace it)"
                                     : Describe(out, "cannot be put in place");
            return false;
        }
        // Linked under a fresh hidden name, then renamed over OUT.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = RandomName(TemporaryPatternFor(out));
            if (linkat(AT_FDCWD, write_path_.c_str(), AT_FDCWD, name.c_str(),
                       AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST) continue;
                *error = Describe(out, "cannot be put in place");
                return false;
            }
            if (rename(name.c_str(), out.c_str()) == 0) return true;
            const int why = errno;
            unlink(name.c_str());
            *error = Describe(out, "cannot be put in place", why);
            return false;
        }
        *error = out + ": cannot be put in place (no free temporary name)";
        return false;
    }
    if (replacing) {
        if (rename(temp_path_.c_str(), out.c_str()) == 0) return true;
    } else {
        if (renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, out.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // File systems without renameat2's flags: a hard link never replaces.
        if (errno == EINVAL && link(temp_path_.c_str(), out.c_str()) == 0) {
            unlink(temp_path_.c_str());
            return true;
        }
    }
    *error = errno == EEXIST ? out + ": exists already (use -y to replace it)"
                             : Describe(out, "cannot be put in place");
    return false;
}

bool OutputTarget::Commit(std::string *error) {
    if (to_stdout_ && !private_dir_.empty() && fd_ < 0)
        fd_ = open(write_path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (to_stdout_) {
        if (!write_path_.empty() && !CopyFdToFd(fd_, media_stdout_)) {
            *error = Describe("standard output", "cannot be written");
            return false;
        }
    } else if (!in_place_ && !PutInPlace(error)) {
        return false;
    }
    if (fd_ >= 0 && fd_ != media_stdout_) {
        const int r = close(fd_);
        fd_ = -1;
        if (r != 0 && !to_stdout_) {
            *error = Describe(final_path_, "cannot be written");
            return false;
        }
    }
    if (!temp_path_.empty() && to_stdout_) unlink(temp_path_.c_str());
    RemovePrivateFolder();
    committed_ = true;
    DisarmSignalCleanup();
    return true;
}

void OutputTarget::Abandon() {
    // Only the file created is removed, not what may have taken its name.
    if (!committed_ && private_dir_.empty() && StillOurs()) unlink(temp_path_.c_str());
    RemovePrivateFolder();
    if (fd_ >= 0 && fd_ != media_stdout_) close(fd_);
    fd_ = -1;
    DisarmSignalCleanup();
}

}  // namespace mediahost

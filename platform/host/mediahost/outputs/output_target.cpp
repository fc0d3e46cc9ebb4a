#include "platform/host/mediahost/outputs/output_target.h"

#include "platform/host/mediahost/reports/printed_lines.h"
#include "platform/host/mediahost/outputs/signal_cleanup.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace mediahost {
namespace {

std::string Describe(const std::string &path, const char *what, int error = errno) {
    return path + ": " + what + " (" + strerror(error) + ")";
}

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string FolderOf(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// In a folder with the sticky bit (/tmp) a file is replaced only by its
// owner, the folder's, or root: the new file's rename over it fails for
// anyone else, which would be found only once the conversion is done.
bool MayReplaceIn(const std::string &folder, const struct stat &file) {
    struct stat dir;
    if (stat(folder.c_str(), &dir) != 0 || !(dir.st_mode & S_ISVTX)) return true;
    const uid_t user = geteuid();
    return user == 0 || user == file.st_uid || user == dir.st_uid;
}

bool CopyFdToFd(int in, int out) {
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = pread(in, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        at += n;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

mode_t CreationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool g_useUnnamedFiles = true;

// An unnamed file in `dir`, or -1 when the file system has none.
int OpenUnnamed(const std::string &dir) {
    if (!g_useUnnamedFiles) return -1;
    return open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
}

// A hidden file of an unpredictable name beside `out`, created exclusively
// (never through a symlink planted at that name).
int OpenHidden(const std::string &out, std::string *path) {
    *path = OutputTarget::TemporaryPatternFor(out);
    const int suffix = static_cast<int>(path->size() - (path->rfind("XXXXXX") + 6));
    const int fd = mkostemps(&(*path)[0], suffix, O_CLOEXEC);
    if (fd >= 0) fchmod(fd, CreationMode());  // mkostemps makes it 0600
    return fd;
}

// `pattern` with its XXXXXX replaced by random letters and digits.
std::string RandomName(std::string pattern) {
    static std::random_device device;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const auto x = pattern.rfind("XXXXXX");
    for (size_t i = 0; i < 6; ++i) pattern[x + i] = kLetters[device() % 36];
    return pattern;
}

}  // namespace

std::string OutputTarget::TemporaryPatternFor(const std::string &out) {
    const auto slash = out.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : out.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    // Keep the extension last: some muxers look at it.
    const auto dot = base.rfind('.');
    const bool has_ext = dot != std::string::npos && dot > 0;
    const std::string stem = has_ext ? base.substr(0, dot) : base;
    const std::string ext = has_ext ? base.substr(dot) : "";
    return dir + "." + stem + ".partial-XXXXXX" + ext;
}

void OutputTarget::UseUnnamedFiles(bool use) { g_useUnnamedFiles = use; }

std::unique_ptr<OutputTarget> OutputTarget::Prepare(const std::string &out, bool overwrite,
                                                   bool writes_by_name, std::string *error,
                                                   bool makes_files_beside) {
    std::unique_ptr<OutputTarget> t(new OutputTarget());
    t->final_path_ = out;
    t->overwrite_ = overwrite;
    t->writes_by_name_ = writes_by_name;
    t->makes_files_beside_ = writes_by_name && makes_files_beside;
    const bool ok = out == "-" ? t->PrepareStdout(writes_by_name, error)
                               : t->PrepareFile(writes_by_name, error);
    if (!ok) return nullptr;
    return t;
}

bool OutputTarget::MakePrivateFolder(const std::string &dir, const std::string &leaf,
                                     std::string *error) {
    // Named after OUT where the name leaves room, as the hidden files are.
    const long longest = pathconf(dir.c_str(), _PC_NAME_MAX);
    const std::string name = "." + leaf + ".partial-XXXXXX";
    std::string pattern = dir + "/" +
                          (longest > 0 && name.size() > size_t(longest) ? ".mediahost.partial-XXXXXX"
                                                                         : name);
    const CleanupSignalsHeld held;
    if (!mkdtemp(&pattern[0])) {  // mode 0700: the user's alone
        *error = Describe(dir, "cannot hold a temporary folder");
        return false;
    }
    private_dir_ = pattern;
    ArmSignalCleanupFolder(private_dir_);
    // A short name inside: the muxer's own files are named after it.
    write_path_ = private_dir_ + "/out.mov";
    return true;
}

void OutputTarget::RemovePrivateFolder() {
    if (private_dir_.empty()) return;
    if (DIR *folder = opendir(private_dir_.c_str())) {
        while (const dirent *entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlinkat(dirfd(folder), name.c_str(), 0);
        }
        closedir(folder);
    }
    rmdir(private_dir_.c_str());
    private_dir_.clear();
}

bool OutputTarget::CatchModuleLines() {
    fflush(stdout);
    // The module's lines are caught in a file of their own (standard error
    // when there is no room for one).
    FILE *catcher = tmpfile();
    caught_ = catcher ? dup(fileno(catcher)) : -1;
    if (catcher) fclose(catcher);
    if (caught_ >= 0) fcntl(caught_, F_SETFD, FD_CLOEXEC);
    media_stdout_ = dup(STDOUT_FILENO);
    if (media_stdout_ < 0 ||
        dup2(caught_ >= 0 ? caught_ : STDERR_FILENO, STDOUT_FILENO) < 0) {
        if (media_stdout_ >= 0) close(media_stdout_);
        media_stdout_ = -1;
        return false;
    }
    KeepPrintedLinesApart(true);
    return true;
}

bool OutputTarget::PrepareStdout(bool writes_by_name, std::string *error) {
    to_stdout_ = true;
    const char *tmpdir = getenv("TMPDIR");
    const std::string dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
    if (!CatchModuleLines()) {
        *error = Describe("standard output", "cannot be redirected");
        return false;
    }
    if (!writes_by_name) {
        fd_ = media_stdout_;
        return true;
    }
    if (makes_files_beside_) return MakePrivateFolder(dir, "mediahost-stdout.mov", error);
    // A muxer that writes by name gets a private file, copied out when
    // complete.
    temp_dir_ = dir;
    fd_ = OpenUnnamed(dir);
    unnamed_ = fd_ >= 0;
    if (!unnamed_) {
        const CleanupSignalsHeld held;
        fd_ = OpenHidden(dir + "/mediahost-stdout.mov", &temp_path_);
        if (fd_ < 0) {
            *error = Describe(dir, "cannot hold a temporary file");
            return false;
        }
        ArmSignalCleanup(temp_path_);
    }
    // A folder with no room left is told now, not after the conversion.
    const std::string cause = WriteFailureCause();
    if (!cause.empty()) {
        *error = dir + ": cannot hold the temporary copy of the output (" + cause + ")";
        return false;
    }
    write_path_ = FdPath(fd_);
    return true;
}

bool OutputTarget::PrepareFile(bool writes_by_name, std::string *error) {
    struct stat st;
    if (lstat(final_path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link to nothing is not followed (it may lead anywhere), and -y
        // does not replace it either.
        if (stat(final_path_.c_str(), &st) != 0) {
            *error = final_path_ + ": is a link to a file that does not exist";
            return false;
        }
        // A link to a file is written through, as other tools write it: the
        // file it names is replaced, and the link stays.
        if (overwrite_ && S_ISREG(st.st_mode)) {
            if (char *target = realpath(final_path_.c_str(), nullptr)) {
                final_path_ = target;
                free(target);
            }
        }
    }
    const std::string &out = final_path_;
    if (stat(out.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = out + ": is a folder";
            return false;
        }
        if (!overwrite_) {
            *error = out + ": exists already (use -y to replace it)";
            return false;
        }
        // -y replaces only what the user may write, as the file's
        // permissions (and, for root, root's rules) say.
        if (faccessat(AT_FDCWD, out.c_str(), W_OK, AT_EACCESS) != 0) {
            *error = Describe(out, "cannot be replaced");
            return false;
        }
        if (S_ISREG(st.st_mode) && !MayReplaceIn(FolderOf(out), st)) {
            *error = Describe(out, "cannot be replaced", EPERM);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or FIFO is written into, as it is; never replaced.
            if (writes_by_name && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
                *error = out + ": this output needs a file it can seek in";
                return false;
            }
            // Its files beside the output would go beside the device.
            if (makes_files_beside_) {
                *error = out + ": a movie with its index first is written to a file, not a device";
                return false;
            }
            fd_ = open(out.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) {
                *error = Describe(out, "cannot be opened");
                return false;
            }
            if (writes_by_name && lseek(fd_, 0, SEEK_SET) < 0) {
                *error = out + ": this output needs a file it can seek in";
                return false;
            }
            in_place_ = true;
            write_path_ = out;
            CatchModuleLines();
            return true;
        }
    }
    const auto slash = out.rfind('/');
    dir_ = FolderOf(out);
    // A name the folder cannot hold is told now, not once the work is done.
    const std::string leaf = slash == std::string::npos ? out : out.substr(slash + 1);
    const long longest = pathconf(dir_.c_str(), _PC_NAME_MAX);
    if (out.size() >= PATH_MAX || (longest > 0 && leaf.size() > size_t(longest))) {
        *error = Describe(out, "cannot be created", ENAMETOOLONG);
        return false;
    }
    if (makes_files_beside_) {
        if (!MakePrivateFolder(dir_, leaf, error)) return false;
        CatchModuleLines();
        return true;
    }
    fd_ = OpenUnnamed(dir_);
    unnamed_ = fd_ >= 0;
    if (!unnamed_) {
        const CleanupSignalsHeld held;
        fd_ = OpenHidden(out, &temp_path_);
        if (fd_ < 0) {
            *error = Describe(out, "cannot be created");
            return false;
        }
        ArmSignalCleanup(temp_path_);
    }
    // Even a hidden file is handed on by its descriptor, never reopened by
    // its name: in a folder others may write, they could put a link there.
    write_path_ = FdPath(fd_);
    // Standard output carries no data here: what the module prints goes to
    // standard error, folded into the error line when it fails. Without a
    // spare descriptor the lines stay where they are.
    CatchModuleLines();
    return true;
}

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

std::string OutputTarget::TakeCaughtLines() {
    std::string text;
    if (caught_ < 0) return text;
    fflush(stdout);
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(caught_, buffer, sizeof buffer, at)) > 0; at += n)
        text.append(buffer, size_t(n));
    if (ftruncate(caught_, 0) == 0) lseek(STDOUT_FILENO, 0, SEEK_SET);
    KeepPrintedLinesApart(true);  // what was open is taken
    // Every line passed on ends as a line.
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

OutputTarget::~OutputTarget() {
    if (!committed_) Abandon();
    if (media_stdout_ >= 0) {
        // A failure has been told in one line, with the module's lines until
        // then; what it prints while the failed file is closed is left out.
        const std::string lines = TakeCaughtLines();
        if (!lines.empty() && committed_) fputs(lines.c_str(), stderr);
        KeepPrintedLinesApart(false);
        dup2(media_stdout_, STDOUT_FILENO);
        close(media_stdout_);
    }
    if (caught_ >= 0) close(caught_);
}

}  // namespace mediahost

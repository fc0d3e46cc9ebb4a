// Preparing an output: the file it is written into (unnamed, hidden or in
// place), the private folder a muxer that makes files beside gets, and
// the module's lines caught meanwhile.
#include "platform/host/mediahost/outputs/output_target.h"

#include "platform/host/mediahost/reports/printed_lines.h"
#include "platform/host/mediahost/outputs/output_files.h"
#include "platform/host/mediahost/outputs/signal_cleanup.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mediahost {

using output_files::Describe;

namespace {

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

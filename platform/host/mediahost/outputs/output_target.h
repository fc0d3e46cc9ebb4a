// Where a conversion's result goes, and the promise that a failed or
// interrupted conversion leaves nothing broken behind:
// - a file OUT is written into an unnamed file in OUT's folder (O_TMPFILE)
//   and linked into place only when complete, so that nothing can pre-empt
//   its name and even SIGKILL leaves nothing behind; where the file system
//   has no unnamed files, a hidden file of an unpredictable name is created
//   exclusively (".NAME.partial-XXXXXX.EXT"), removed on failure and on every
//   signal that ends the process (a signal ignored at start stays ignored),
//   and checked to be still that file before it is renamed into place;
//   either file is handed on by its descriptor (/proc/self/fd/N), never
//   reopened by name;
// - without -y the final step refuses an OUT that appeared meanwhile
//   (linkat or renameat2 without replacing); with -y a regular OUT the user
//   may write is replaced by a new file that keeps its owner and group
//   where they may be set, its permission bits (never set-user-ID or
//   set-group-ID), access list and user attributes; anything else (a
//   device, a FIFO) is written in place, never replaced;
// - OUT "-" is standard output: the media goes to the original standard
//   output;
// - either way fd 1 points at a private file meanwhile, so that lines
//   printed by the module land neither in the data nor on standard output;
//   they are passed on to standard error at the end, or folded into the
//   error line.
#pragma once

#include <memory>
#include <string>
#include <sys/stat.h>

namespace mediahost {

class OutputTarget {
public:
    // `writes_by_name`: the muxer creates its file by name itself (the
    // module's) and needs a seekable file; otherwise the host opens the file
    // for the byte stream. `makes_files_beside`: that muxer also makes files
    // of its own beside the one it is named (a movie written into one file
    // and flattened into the named one): it is given a plain name in a
    // private folder beside OUT (beside the temporary copy for standard
    // output), which no one else may write, and the folder goes with
    // everything in it once the result is put in place or abandoned.
    static std::unique_ptr<OutputTarget> Prepare(const std::string &out, bool overwrite,
                                                 bool writes_by_name, std::string *error,
                                                 bool makes_files_beside = false);
    ~OutputTarget();  // abandons an uncommitted result, restores fd 1 and
                      // passes the caught lines on to standard error

    // What the module printed to fd 1 meanwhile, taken away.
    std::string TakeCaughtLines();

    // The name to give the muxer: the unnamed or hidden file through
    // /proc/self/fd, or OUT itself when written in place.
    const std::string &WritePath() const { return write_path_; }
    // The descriptor for the host's byte stream (-1 when writing by name).
    int Fd() const { return writes_by_name_ ? -1 : fd_; }

    // Whether what was written can be read back by WritePath() (not so for
    // a device written in place).
    bool ReadsBack() const { return !in_place_; }

    // Why writing to the file fails, found by trying to extend it by a byte
    // (put back at once): "No space left on device", "File too large"; empty
    // if it does not fail, or the output is no file of its own.
    std::string WriteFailureCause() const;
    // The folder of standard output's private copy; empty when there is none.
    const std::string &TemporaryFolder() const { return temp_dir_; }

    // Puts the finished result in place.
    bool Commit(std::string *error);
    void Abandon();

    // The pattern of the hidden temporary name for `out` (mkostemps's).
    static std::string TemporaryPatternFor(const std::string &out);
    // Whether unnamed files are tried at all (on by default); off, every
    // output takes the named path that file systems without them take.
    static void UseUnnamedFiles(bool use);

private:
    OutputTarget() = default;
    bool PrepareFile(bool writes_by_name, std::string *error);
    bool PrepareStdout(bool writes_by_name, std::string *error);
    bool PutInPlace(std::string *error);
    // Whether the hidden temporary name still names the file created.
    bool StillOurs() const;
    // What of the replaced file the new one keeps: owner and group where
    // they may be set, permission bits, access list, the user's attributes.
    void TakeOverAttributes(const struct stat &old) const;
    // Points fd 1 at a private file (or standard error); false if it cannot.
    bool CatchModuleLines();
    // The private folder in `dir` and the name in it for the muxer.
    bool MakePrivateFolder(const std::string &dir, const std::string &leaf, std::string *error);
    void RemovePrivateFolder();

    bool to_stdout_ = false;
    bool in_place_ = false;   // a device or FIFO written directly
    bool unnamed_ = false;    // fd_ is an O_TMPFILE file
    bool overwrite_ = false;
    bool writes_by_name_ = false;
    bool makes_files_beside_ = false;
    bool committed_ = false;
    std::string final_path_;
    std::string dir_;         // OUT's folder
    std::string temp_path_;   // the hidden named file, when there is one
    std::string private_dir_; // the private folder, when the muxer makes files beside
    std::string temp_dir_;    // where standard output's private copy lies
    std::string write_path_;
    int fd_ = -1;
    int media_stdout_ = -1;   // the original standard output
    int caught_ = -1;         // where fd 1 points meanwhile
};

}  // namespace mediahost

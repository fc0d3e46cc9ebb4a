// Where a conversion's result goes, and the promise that a failed or
// interrupted conversion leaves nothing broken behind:
// - a file OUT is written under a temporary name in OUT's folder
//   (".NAME.partial-PID.EXT") and renamed onto OUT only when complete; an
//   existing OUT is refused unless replacing is allowed;
// - OUT "-" is standard output: the media goes to the original standard
//   output and fd 1 points at standard error meanwhile, so that lines printed
//   by the module cannot land in the data.
// The temporary file is removed on failure, and on SIGINT, SIGTERM, SIGHUP
// and SIGPIPE.
#pragma once

#include <memory>
#include <string>

namespace mediahost {

class OutputTarget {
public:
    // `writes_by_name`: the muxer creates its file by name itself (the
    // module's); otherwise the host opens the file for the byte stream.
    static std::unique_ptr<OutputTarget> Prepare(const std::string &out, bool overwrite,
                                                 bool writes_by_name, std::string *error);
    ~OutputTarget();  // abandons an uncommitted result and restores fd 1

    // The name to give the muxer (the temporary file).
    const std::string &WritePath() const { return write_path_; }
    // The descriptor for the host's byte stream (-1 when writing by name).
    int Fd() const { return fd_; }

    // Puts the finished result in place.
    bool Commit(std::string *error);
    void Abandon();

    // The temporary name for `out` made by process `pid`.
    static std::string TemporaryNameFor(const std::string &out, long pid);

private:
    OutputTarget() = default;
    bool to_stdout_ = false;
    bool committed_ = false;
    std::string final_path_;
    std::string write_path_;  // empty when the media goes straight to stdout
    int fd_ = -1;
    int media_stdout_ = -1;   // the original standard output, when OUT is "-"
};

}  // namespace mediahost

// -y replaces only files the user may write, as their permissions say (and
// for root as root's rules say), with a new file that keeps the old one's
// owner and group where they may be set and never its set-user-ID bit; and
// what cannot be written at all (a name too long for its folder, another
// user's file in a sticky folder, a temporary folder with no room) is told
// before the conversion, naming the
// file or folder at fault, as is a temporary folder that fills up on the way.
#include "tests/common/running/child_process.h"
#include "tests/common/running/mediahost_run.h"
#include "tests/common/running/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ShellQuote;

constexpr uid_t kOther = 65534;  // nobody

std::string Source() {
    return testsupport::MakeFixture("s-replace-64x48.y4m",
                                    "-f lavfi -i testsrc2=s=64x48:r=25 -t 0.4 -pix_fmt yuv420p");
}

std::string Mediahost() { return ShellQuote(testsupport::BinPath("mediahost")); }

// A folder anyone may reach and write (no sticky bit), removed at the end.
class OpenFolder {
public:
    OpenFolder() {
        char pattern[] = "/tmp/mediahost-replace-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
        chmod(path_.c_str(), 0777);
    }
    ~OpenFolder() { testsupport::Run("rm -rf " + ShellQuote(path_)); }
    std::string File(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

struct ReplaceCase {
    const char *name;
    bool as_other;      // run as another user (the test runs as root)
    uid_t owner;        // of the existing OUT; ~0u: the user who runs it
    mode_t mode;        // of the existing OUT
    int status;
    const char *cause;  // in the one error line
    mode_t mode_after;  // of OUT once replaced
};

void PrintTo(const ReplaceCase &c, std::ostream *os) { *os << c.name; }

constexpr uid_t kRunner = ~0u;

const ReplaceCase kCases[] = {
    // Files the user may not write, in a folder they may: ffmpeg refuses too.
    {"others_file", true, 0, 0644, 1, "Permission denied", 0},
    {"own_read_only_file", true, kRunner, 0444, 1, "Permission denied", 0},
    {"others_writable_file", true, 0, 0666, 0, "", 0666},
    // Root may write what root's rules allow.
    {"read_only_file_as_root", false, 0, 0444, 0, "", 0444},
    // The set-user-ID bit is not carried onto the new contents; the owner is.
    {"set_user_id_file_as_root", false, kOther, 04755, 0, "", 0755},
};

class OverwriteOf : public testing::TestWithParam<ReplaceCase> {};

TEST_P(OverwriteOf, FilesTheUserMayWriteOnly) {
    const ReplaceCase &c = GetParam();
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to make files of two users";
    }
    const OpenFolder dir;
    const std::string in = dir.File("in.y4m"), out = dir.File("out.y4m");
    ASSERT_EQ(testsupport::Run("cp " + ShellQuote(Source()) + " " + ShellQuote(in)), 0);
    chmod(in.c_str(), 0644);
    std::ofstream(out) << "old contents\n";
    const uid_t runner = c.as_other ? kOther : 0;
    const uid_t owner = c.owner == kRunner ? runner : c.owner;
    ASSERT_EQ(chown(out.c_str(), owner, owner), 0);
    ASSERT_EQ(chmod(out.c_str(), c.mode), 0);
    const std::string as = c.as_other ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    if (c.as_other && testsupport::Run(as + Mediahost() + " --help >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "another user cannot run " << Mediahost() << " here";
    }

    const child::Outcome run = child::Run(
        {"/bin/sh", "-c", as + Mediahost() + " convert --quiet -y " + ShellQuote(in) + " " +
                              ShellQuote(out)},
        60);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    EXPECT_EQ(run.exitCode, c.status) << run.err;
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    if (c.status != 0) {
        EXPECT_EQ(hostrun::CountLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
        const auto kept = testsupport::ReadFile(out);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "old contents\n");
        return;
    }
    EXPECT_EQ(testsupport::ReadFile(out), testsupport::ReadFile(in));
    EXPECT_EQ(st.st_mode & 07777, c.mode_after) << std::oct << st.st_mode;
    // The owner stays where the user may keep it (root may; others may not
    // give a file away).
    EXPECT_EQ(st.st_uid, c.as_other ? runner : owner);
}

INSTANTIATE_TEST_SUITE_P(Files, OverwriteOf, testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct EarlyCase {
    const char *name;
    // {mh}, {in}, {dir} (a folder of the test's) and {long} (a name longer
    // than a folder holds) are replaced
    const char *script;
    const char *cause;   // in the one error line
    bool before = true;  // told before the conversion starts
};

void PrintTo(const EarlyCase &c, std::ostream *os) { *os << c.name; }

// A full temporary folder is a small file system of its own, filled up.
const char kFullTmpdir[] =
    "unshare -m sh -c 'mount -t tmpfs -o size=128k tmpfs {dir} || exit 77; "
    "dd if=/dev/zero of={dir}/fill bs=4k 2>/dev/null; "
    "TMPDIR={dir} exec {mh} convert --vcodec raw {in} -f qt - >/dev/null'";

// One with room for the start of the movie only.
const char kSmallTmpdir[] =
    "unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs {dir} || exit 77; "
    "TMPDIR={dir} exec {mh} convert --quiet --vcodec raw {in} -f qt - >/dev/null'";

// Another user's file in a folder with the sticky bit (/tmp): writable, but
// only its owner or the folder's may replace it. Needs root to set up, and
// a mediahost another user may run.
const char kStickyFolder[] =
    "[ \"$(id -u)\" = 0 ] && setpriv --reuid=65534 --regid=65534 --clear-groups {mh} --help >/dev/null 2>&1 "
    "|| exit 77; chmod 1777 {dir} && cp {in} {dir}/in.y4m && chmod 644 {dir}/in.y4m && "
    "echo old > {dir}/out.y4m && chown 1234 {dir}/out.y4m && chmod 666 {dir}/out.y4m && "
    "exec setpriv --reuid=65534 --regid=65534 --clear-groups {mh} convert -y {dir}/in.y4m {dir}/out.y4m";

const EarlyCase kEarly[] = {
    {"name_too_long", "{mh} convert {in} {dir}/{long}.y4m", "File name too long"},
    {"others_file_in_a_sticky_folder", kStickyFolder, "cannot be replaced (Operation not permitted)"},
    {"full_temporary_folder", kFullTmpdir, "cannot hold the temporary copy of the output"},
    // Found full only on the way: the line names the folder, not "-" alone.
    {"temporary_folder_fills_up", kSmallTmpdir, "its temporary copy in", false},
};

std::string Replace(std::string text, const std::string &key, const std::string &value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

class UnwritableOutput : public testing::TestWithParam<EarlyCase> {};

TEST_P(UnwritableOutput, IsToldNamingTheFileAtFault) {
    const EarlyCase &c = GetParam();
    const OpenFolder dir;
    const std::string folder = dir.File("place");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string script =
        Replace(Replace(Replace(Replace(c.script, "{mh}", Mediahost()), "{in}", ShellQuote(Source())),
                        "{dir}", folder),
                "{long}", std::string(300, 'n'));
    const child::Outcome run = child::Run({"/bin/sh", "-c", script}, 60);
    ASSERT_TRUE(run.exited) << child::Describe(run);
    if (run.exitCode == 77) {
        GTEST_SKIP() << "the case cannot be set up here (a small file system, or another user)";
    }
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(hostrun::CountLines(run.err), 1) << run.err;
    if (c.before) {
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << "the conversion started: " << run.err;
    }
    EXPECT_NE(run.err.find(c.cause), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(folder), std::string::npos) << "names where: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(Outputs, UnwritableOutput, testing::ValuesIn(kEarly),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace

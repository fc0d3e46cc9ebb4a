// The repair reached through the Movie Toolbox's importer calls, as the
// module reaches it: the importer's settings in a QT atom container, the
// files named by URL data references, a new movie filled by
// MovieImportDataRef whose samples are the recording's own bytes.
#include "platform/qtml/repair/importer/movie_importer.h"
#include "platform/qtml/repair/importer/qt_atom_container.h"

#include "quicktime/MovieRepairImporter.h"
#include "quicktime/QuickTime.h"

#include "repair_fixtures.h"
#include "tests/common/running/scratch_folders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// QuickTime started for a test, and stopped after it.
struct Services {
    // Tests declare this before their movies and handles and dispose of those themselves, so the
    // services are still running when that happens. The destructor stops them in the reverse order
    // of starting.
    Services() {
        EXPECT_EQ(InitializeQTML(0), noErr);
        EXPECT_EQ(EnterMovies(), noErr);
    }
    ~Services() {
        ExitMovies();
        TerminateQTML();
    }
};

Handle URLDataRef(const std::string &path) {
    const std::string url = "file://" + path;
    Handle h = NewHandle(Size(url.size() + 1));
    std::memcpy(*h, url.c_str(), url.size() + 1);
    return h;
}

// The settings that name `reference` ("": none), and a picture rate when given.
QTAtomContainer Settings(const std::string &reference, uint32_t rateNum = 0, uint32_t rateDen = 0) {
    // The caller owns the container returned. Without a reference or a rate it is left with an
    // empty root, which is how a test asks for a repair with no help.
    QTAtomContainer settings = nullptr;
    EXPECT_EQ(QTNewAtomContainer(&settings), noErr);
    if (!reference.empty()) {
        const std::string url = "file://" + reference;
        // A reference atom is the four characters of the data reference's type, then what such a
        // reference holds: the URL and its closing zero.
        std::vector<uint8_t> atom = {'u', 'r', 'l', ' '};
        atom.insert(atom.end(), url.begin(), url.end());
        atom.push_back(0);
        EXPECT_EQ(QTInsertChild(settings, kParentAtomIsContainer, kMovieRepairReferenceAtom, 1, 0,
                                int32_t(atom.size()), atom.data(), nullptr),
                  noErr);
    }
    if (rateNum) {
        // Two big-endian 32-bit numbers, numerator first: 25 pictures a second, given as 25 and 1,
        // is 0 0 0 25 0 0 0 1.
        uint8_t rate[8] = {uint8_t(rateNum >> 24), uint8_t(rateNum >> 16), uint8_t(rateNum >> 8), uint8_t(rateNum),
                           uint8_t(rateDen >> 24), uint8_t(rateDen >> 16), uint8_t(rateDen >> 8), uint8_t(rateDen)};
        EXPECT_EQ(QTInsertChild(settings, kParentAtomIsContainer, kMovieRepairPictureRateAtom, 1, 0, 8, rate, nullptr),
                  noErr);
    }
    return settings;
}

// Imports `broken` after `reference` into a new movie; the importer's result.
ComponentResult Import(const std::string &broken, const std::string &reference, Movie *movie) {
    // On failure to open, the function returns before it makes a movie, and `*movie` keeps what
    // the caller put there. In other cases the caller gets a movie to dispose of, also when the
    // import is refused.
    ComponentInstance importer = OpenDefaultComponent(MovieImportType, kMovieRepairImporterSubType);
    EXPECT_NE(importer, nullptr);
    if (!importer) return badComponentInstance;
    QTAtomContainer settings = Settings(reference);
    EXPECT_EQ(MovieImportSetSettingsFromAtomContainer(importer, settings), noErr);
    // Disposed of before the import runs, so the importer has to have taken over what it needs
    // from the settings by then.
    QTDisposeAtomContainer(settings);
    *movie = NewMovie(newMovieActive);
    EXPECT_NE(*movie, nullptr);
    Handle dataRef = URLDataRef(broken);
    Track used = nullptr;
    // -1 is no result the import may leave, so the checks below would notice an output that was
    // not written.
    TimeValue added = -1;
    int32_t outFlags = -1;
    const ComponentResult r = MovieImportDataRef(importer, dataRef, URLDataHandlerSubType, *movie, nullptr, &used,
                                                 0, &added, movieImportCreateTrack, &outFlags);
    DisposeHandle(dataRef);
    CloseComponent(importer);
    if (r == noErr) {
        // The movie was new, so the first track is the one reported and the time added is the
        // movie's whole duration. With more than one track the flag must say so, because `used`
        // can name only one.
        EXPECT_EQ(used, GetMovieIndTrack(*movie, 1));
        EXPECT_EQ(added, GetMovieDuration(*movie));
        EXPECT_EQ(outFlags, GetMovieTrackCount(*movie) > 1 ? movieImportResultUsedMultipleTracks : 0);
    }
    return r;
}

// Reads at an absolute position; a range that runs past the end of the file comes back short and
// fails the expectation.
std::vector<uint8_t> BytesAt(const std::string &path, int64_t pos, int64_t size) {
    std::vector<uint8_t> b(static_cast<size_t>(size));
    const int fd = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(pread(fd, b.data(), b.size(), pos), ssize_t(size));
    close(fd);
    return b;
}

// Both importer tests use this recording. Its B-pictures make decode order differ from display
// order, so samples put in the wrong order would show.
repairtest::Recording H264AndAac() {
    return repairtest::MakeRecording(
        "importer_h264_aac",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2",
        "-f lavfi -i mandelbrot=size=160x120:rate=25 -f lavfi -i sine=frequency=220:sample_rate=48000 -t 1",
        "-c:v libx264 -bf 2 -pix_fmt yuv420p -c:a aac -ac 1");
}

// Every sample of the imported movie is the original's packet of its
// track, in order, byte for byte.
TEST(MovieImporter, TracksHoldTheOriginalsSamples) {
    const repairtest::Recording rec = H264AndAac();
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string broken = repairtest::CutIndex(rec.original, dir + "/broken.mov");
    Services qt;
    Movie movie = nullptr;
    ASSERT_EQ(Import(broken, rec.reference, &movie), noErr);

    // Listed from the original, whose index is intact, and not from the broken file.
    const std::vector<repairtest::Packet> packets = repairtest::Packets(rec.original);
    ASSERT_EQ(GetMovieTrackCount(movie), 2);
    for (int32_t t = 1; t <= 2; ++t) {
        SCOPED_TRACE("track " + std::to_string(t));
        // Tracks count from 1 and ffprobe's streams from 0, hence t - 1 below.
        std::vector<repairtest::Packet> want;  // in decode order, as the file holds them
        for (const repairtest::Packet &p : packets)
            if (p.stream == t - 1) want.push_back(p);
        Media media = GetTrackMedia(GetMovieIndTrack(movie, t));
        ASSERT_EQ(GetMediaSampleCount(media), int32_t(want.size()));
        for (size_t n = 0; n < want.size(); ++n) {
            TimeValue64 time = -1, duration = 0;
            // Samples are numbered from 1. The decode time found here is what the next call looks
            // the sample up by.
            SampleNumToMediaDecodeTime(media, SInt64(n + 1), &time, &duration);
            // 16 bytes more than expected, so a sample that comes out slightly too long is still
            // delivered and shows up in the comparison of bytes.
            std::vector<uint8_t> bytes(size_t(want[n].size) + 16);
            ByteCount size = 0;
            ASSERT_EQ(GetMediaSample2(media, bytes.data(), bytes.size(), &size, time, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, 1, nullptr, nullptr),
                      noErr)
                << repairtest::Placement(want[n]);
            // Cut to the size the call reported; a sample of the wrong length then differs from
            // the original's bytes.
            bytes.resize(size);
            EXPECT_EQ(bytes, BytesAt(rec.original, want[n].pos, want[n].size)) << repairtest::Placement(want[n]);
        }
    }
    DisposeMovie(movie);
}

// What the importer refuses, and the movie left as NewMovie made it.
TEST(MovieImporter, RefusesWhatItCannotRepair) {
    const repairtest::Recording rec = H264AndAac();
    const std::string dir = scratch::FolderOfThisTest("repair_");
    const std::string broken = repairtest::CutIndex(rec.original, dir + "/broken.mov");
    Services qt;
    EXPECT_EQ(OpenDefaultComponent(MovieImportType, QT_FOURCC('M', 'o', 'o', 'V')), nullptr);

    // Parameter sets only in the lost index: nothing describes itself.
    Movie movie = nullptr;
    // The import fails but still hands back the movie it made, which the lines below go on to use.
    EXPECT_EQ(Import(broken, "", &movie), invalidMovie);
    EXPECT_EQ(GetMovieTrackCount(movie), 0);
    // The same movie takes a repair that succeeds after that.
    ComponentInstance importer = OpenDefaultComponent(MovieImportType, kMovieRepairImporterSubType);
    QTAtomContainer settings = Settings(rec.reference);
    ASSERT_EQ(MovieImportSetSettingsFromAtomContainer(importer, settings), noErr);
    Handle dataRef = URLDataRef(broken);
    EXPECT_EQ(MovieImportDataRef(importer, dataRef, URLDataHandlerSubType, movie, nullptr, nullptr, 0, nullptr,
                                 movieImportCreateTrack, nullptr),
              noErr);
    EXPECT_EQ(GetMovieTrackCount(movie), 2);
    // A movie that has tracks takes no more.
    EXPECT_EQ(MovieImportDataRef(importer, dataRef, URLDataHandlerSubType, movie, nullptr, nullptr, 0, nullptr,
                                 movieImportCreateTrack, nullptr),
              paramErr);
    DisposeMovie(movie);

    // Each case has a data reference that leads to no readable movie file, and the error that must
    // tell which way it went wrong.
    struct Case {
        const char *what;
        OSType type;
        std::string url;
        ComponentResult want;
    };
    const Case cases[] = {
        {"a data reference of another handler", QT_FOURCC('a', 'l', 'i', 's'), "file://" + broken,
         couldNotResolveDataRef},
        {"a URL that is no file's", URLDataHandlerSubType, "http://example.com/a.mov", couldNotResolveDataRef},
        {"a file that is not there", URLDataHandlerSubType, "file://" + dir + "/missing.mov", fnfErr},
        {"a folder", URLDataHandlerSubType, "file://" + dir, fnfErr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new movie for each case: one that already has tracks is refused with paramErr, which
        // would hide the error of the data reference.
        Movie empty = NewMovie(newMovieActive);
        Handle ref = NewHandle(Size(c.url.size() + 1));
        std::memcpy(*ref, c.url.c_str(), c.url.size() + 1);
        EXPECT_EQ(MovieImportDataRef(importer, ref, c.type, empty, nullptr, nullptr, 0, nullptr,
                                     movieImportCreateTrack, nullptr),
                  c.want);
        EXPECT_EQ(GetMovieTrackCount(empty), 0);
        DisposeHandle(ref);
        DisposeMovie(empty);
    }
    // Settings that do not read are refused and leave the last ones be.
    struct BadSetting {
        const char *what;
        OSType atom;
        std::string bytes;
    };
    // The rates are given with their lengths because they contain zeros, at which a plain string
    // literal would end. The last entry has 3 bytes where the type alone takes 4.
    const BadSetting bad[] = {
        {"a rate of 4 bytes", kMovieRepairPictureRateAtom, std::string("\0\0\0\x19", 4)},
        {"a rate of 0", kMovieRepairPictureRateAtom, std::string(8, '\0')},
        {"a sound format that is none", kMovieRepairSoundFormatAtom, "s17le:44100"},
        {"a reference without its type", kMovieRepairReferenceAtom, "url"},
    };
    for (const BadSetting &b : bad) {
        SCOPED_TRACE(b.what);
        QTAtomContainer container = nullptr;
        ASSERT_EQ(QTNewAtomContainer(&container), noErr);
        // A copy that may be written to: the table is const, and the call takes a plain pointer to
        // the data.
        std::string bytes = b.bytes;
        ASSERT_EQ(QTInsertChild(container, kParentAtomIsContainer, b.atom, 1, 0, int32_t(bytes.size()), &bytes[0],
                                nullptr),
                  noErr);
        EXPECT_EQ(MovieImportSetSettingsFromAtomContainer(importer, container), paramErr);
        QTDisposeAtomContainer(container);
    }
    // Succeeds only if the settings with the reference are still in force after the four refusals;
    // the same broken file without a reference gave invalidMovie above.
    Movie again = NewMovie(newMovieActive);
    EXPECT_EQ(MovieImportDataRef(importer, dataRef, URLDataHandlerSubType, again, nullptr, nullptr, 0, nullptr,
                                 movieImportCreateTrack, nullptr),
              noErr);
    DisposeMovie(again);
    DisposeHandle(dataRef);
    QTDisposeAtomContainer(settings);
    CloseComponent(importer);
}

TEST(QTAtomContainer, LeafChildrenOfTheRoot) {
    Services qt;
    QTAtomContainer c = nullptr;
    ASSERT_EQ(QTNewAtomContainer(&c), noErr);
    const OSType a = QT_FOURCC('a', 'a', 'a', 'a'), b = QT_FOURCC('b', 'b', 'b', 'b');
    char one[] = "one", two[] = "two", three[] = "three";
    QTAtom atom = 0;
    EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, a, 1, 0, 3, one, &atom), noErr);
    // 12 bytes of container header and 20 of the root's own header.
    EXPECT_EQ(atom, 32);  // right after the container's header and the root's
    EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, b, 0, 0, 3, two, nullptr), noErr);
    // Index 1 puts it first of all; ID 0 takes one no 'aaaa' has.
    EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, a, 0, 1, 5, three, nullptr), noErr);
    // An ID has to be unique among atoms of its type, and 'aaaa' already has a 1. The index after
    // that is refused because 9 lies far beyond the two atoms there are.
    EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, a, 1, 0, 3, one, nullptr), duplicateAtomTypeAndIDErr);
    EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, a, 7, 9, 3, one, nullptr), atomIndexInvalidErr);
    // Children of children are not made.
    EXPECT_EQ(QTInsertChild(c, atom, a, 7, 0, 3, one, nullptr), invalidAtomErr);

    struct Row {
        OSType type;
        int index;
        const char *want;  // null: none
    };
    // The index counts from 1 within one type, so 'bbbb' 1 is found whatever 'aaaa' atoms stand
    // before it. 'aaaa' 3 finding nothing also shows that the refused insertions left no atom
    // behind.
    const Row rows[] = {{a, 1, "three"}, {a, 2, "one"}, {a, 3, nullptr}, {b, 1, "two"}, {QT_FOURCC('c', 'c', 'c', 'c'), 1, nullptr}};
    for (const Row &r : rows) {
        std::vector<uint8_t> data;
        const bool found = qtml::RootLeafData(c, QTAtomType(r.type), r.index, &data);
        EXPECT_EQ(found, r.want != nullptr) << r.index;
        if (found && r.want) {
            EXPECT_EQ(std::string(data.begin(), data.end()), r.want);
        }
    }
    // The header's sizes in QuickTime's order: the root holds three
    // children and its size counts them.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(*c);
    // 12 for the container, 20 for the root, 20 for the header of each of the three children and
    // 11 bytes of data: 103. The root begins at 12, so its type is at 16, after its 4-byte size,
    // and the low byte of its big-endian child count is at 27.
    EXPECT_EQ(GetHandleSize(c), 12 + 20 + 3 * 20 + 3 + 3 + 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes + 16), 4), "sean");
    EXPECT_EQ(bytes[12 + 15], 3);
    // A container whose root claims more than the handle holds is not read.
    uint8_t *root = reinterpret_cast<uint8_t *>(*c) + 12;
    // The high byte of the root's size: it now claims some 2 GB in a handle of 103 bytes. Reading
    // and inserting must both refuse it, while disposing of the container still works.
    root[0] = 0x7F;
    std::vector<uint8_t> data;
    EXPECT_FALSE(qtml::RootLeafData(c, QTAtomType(a), 1, &data));
    EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, b, 5, 0, 3, two, nullptr), invalidAtomContainerErr);
    EXPECT_EQ(QTDisposeAtomContainer(c), noErr);
}

TEST(MovieImporter, FileURLs) {
    struct Row {
        const char *url;
        const char *path;  // "" when it names no file
    };
    const Row rows[] = {
        {"file:///proc/self/fd/5", "/proc/self/fd/5"},
        {"file:///a%20b/c%3a.mov", "/a b/c:.mov"},
        {"file://relative.mov", ""},
        {"http://host/a.mov", ""},
        {"file:///a%2", ""},
        {"file:///a%zzb", ""},
        {"file:///a%00b", ""},
        {"file://", ""},
    };
    for (const Row &r : rows) EXPECT_EQ(qtml::repair::PathOfFileURL(r.url), r.path) << r.url;
}

}  // namespace

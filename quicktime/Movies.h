// Movie Toolbox: movie files, movies, tracks, media, samples, interesting
// times, playback into graphics worlds and media editing.
#pragma once

#include "quicktime/MacTypes.h"
#include "quicktime/QDOffscreen.h"
#include "quicktime/ImageCompression.h"
#include "quicktime/Sound.h"
#include "quicktime/Files.h"
#include "quicktime/CoreAudioTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MovieRecord *Movie;
typedef struct TrackRecord *Track;
typedef struct MediaRecord *Media;
typedef int32_t TimeValue;
typedef int64_t TimeValue64;  // media times that outgrow 32 bits
typedef int32_t TimeScale;
typedef uint32_t MediaSampleFlags;
typedef struct TimeRecord TimeRecord;
typedef struct UserDataRecord *UserData;

enum {
    VideoMediaType = QT_FOURCC('v', 'i', 'd', 'e'),
    SoundMediaType = QT_FOURCC('s', 'o', 'u', 'n'),
    TextMediaType = QT_FOURCC('t', 'e', 'x', 't'),
    TimeCodeMediaType = QT_FOURCC('t', 'm', 'c', 'd'),
    BaseMediaType = QT_FOURCC('g', 'n', 'r', 'c'),
    VisualMediaCharacteristic = QT_FOURCC('e', 'y', 'e', 's'),
    AudioMediaCharacteristic = QT_FOURCC('e', 'a', 'r', 's'),
};

// NewMovieFromFile / CreateMovieFile flags.
enum {
    newMovieActive = 1 << 0,
    newMovieDontResolveDataRefs = 1 << 1,
    newMovieDontAskUnresolvedDataRefs = 1 << 2,
};
#define createMovieFileDeleteCurFile ((int32_t)0x80000000)
#define createMovieFileDontCreateMovie ((int32_t)0x40000000)
#define createMovieFileDontOpenFile ((int32_t)0x20000000)
#define createMovieFileDontCreateResFile ((int32_t)0x10000000)

enum { movieInDataForkResID = -1 };

// FlattenMovieData flags.
enum {
    flattenAddMovieToDataFork = 1 << 0,
    flattenActiveTracksOnly = 1 << 2,
    flattenDontInterleaveFlatten = 1 << 3,
    flattenForceMovieResourceBeforeMovieData = 1 << 6,
};

// GetMovieIndTrackType flags.
enum {
    movieTrackMediaType = 1 << 0,
    movieTrackCharacteristic = 1 << 1,
    movieTrackEnabledOnly = 1 << 2,
};

// Interesting-time flags.
enum {
    nextTimeMediaSample = 1 << 0,
    nextTimeMediaEdit = 1 << 1,
    nextTimeTrackEdit = 1 << 2,
    nextTimeSyncSample = 1 << 3,
    nextTimeStep = 1 << 4,
    nextTimeEdgeOK = 1 << 14,
    nextTimeIgnoreActiveSegment = 1 << 15,
};

// Media sample flags.
enum {
    mediaSampleNotSync = 1 << 0,
    mediaSampleShadowSync = 1 << 1,
};

// Result of the latest Movie Toolbox call.
OSErr GetMoviesError(void);

// Movie files.
OSErr OpenMovieFile(const FSSpec *fileSpec, int16_t *resRefNum, SInt8 permission);
OSErr CloseMovieFile(int16_t resRefNum);
OSErr NewMovieFromFile(Movie *theMovie, int16_t resRefNum, int16_t *resId,
                       StringPtr resName, int16_t newMovieFlags,
                       Boolean *dataRefWasChanged);
// Creates (or replaces) the file and an empty movie whose data goes into it.
OSErr CreateMovieFile(const FSSpec *fileSpec, OSType creator, ScriptCode scriptTag,
                      int32_t createMovieFileFlags, int16_t *resRefNum,
                      Movie *newmovie);
// Stores the movie's description in the file: the movie is complete after it.
OSErr AddMovieResource(Movie theMovie, int16_t resRefNum, int16_t *resId,
                       ConstStr255Param resName);
void DisposeMovie(Movie theMovie);
// A new movie with no tracks, for an importer to fill (null on failure,
// with GetMoviesError saying why).
Movie NewMovie(int32_t flags);
// Writes a new movie file holding the movie and all of its data, and opens
// the movie it holds (null on failure, with GetMoviesError saying why).
// With flattenAddMovieToDataFork the movie resource goes into the data fork;
// with flattenForceMovieResourceBeforeMovieData before the data, so that a
// reader can start before the whole file is there.
Movie FlattenMovieData(Movie theMovie, int32_t movieFlattenFlags, const FSSpec *theFile,
                       OSType creator, ScriptCode scriptTag, int32_t createMovieFileFlags);
OSErr DeleteMovieFile(const FSSpec *fileSpec);

// Movies.
int32_t GetMovieTrackCount(Movie theMovie);
Track GetMovieIndTrack(Movie theMovie, int32_t index);
Track GetMovieIndTrackType(Movie theMovie, int32_t index, OSType trackType,
                           int32_t flags);
void GetMovieBox(Movie theMovie, Rect *boxRect);
TimeValue GetMovieDuration(Movie theMovie);
TimeScale GetMovieTimeScale(Movie theMovie);
// The region the movie displays in; null for a movie with nothing to show.
// The caller disposes of it with DisposeRgn.
RgnHandle GetMovieDisplayBoundsRgn(Movie theMovie);

// How much of a movie's data has arrived: a movie whose file ends before
// the samples it lists is loaded up to GetMaxLoadedTimeInMovie (movie time),
// and its load state is below kMovieLoadStateComplete.
enum {
    kMovieLoadStateError = -1,
    kMovieLoadStateLoading = 1000,
    kMovieLoadStateLoaded = 2000,
    kMovieLoadStatePlayable = 10000,
    kMovieLoadStatePlaythroughOK = 20000,
    kMovieLoadStateComplete = 100000,
};
int32_t GetMovieLoadState(Movie theMovie);
OSErr GetMaxLoadedTimeInMovie(Movie theMovie, TimeValue *time);

// Tracks and media.
Media GetTrackMedia(Track theTrack);
// The track's ID, by which its movie knows it (a track header's, in a movie
// file); 0 for no track.
int32_t GetTrackID(Track theTrack);
// The track that `theTrack`'s `index`-th reference (from 1) of `refType`
// refers to; null for none.
enum {
    kTrackReferenceChapterList = QT_FOURCC('c', 'h', 'a', 'p'),  // its chapters' titles
};
Track GetTrackReference(Track theTrack, OSType refType, int32_t index);
Boolean GetTrackEnabled(Track theTrack);
void SetTrackEnabled(Track theTrack, Boolean isEnabled);
// Where the track begins on the movie's time line, in movie time: the
// length of the empty edit that precedes its first sample (0 for none).
TimeValue GetTrackOffset(Track theTrack);
// Where the track ends on the movie's time line, in movie time: its offset
// plus the length its edits show.
TimeValue GetTrackDuration(Track theTrack);
// A track's transformation of its pictures into the movie's space, rows
// a b u / c d v / tx ty w: a, b, c, d, tx, ty 16.16 fixed point, u, v, w
// 2.30 (the identity: 1, 0, 0 / 0, 1, 0 / 0, 0, 1).
struct MatrixRecord {
    Fixed matrix[3][3];
};
void GetTrackMatrix(Track theTrack, MatrixRecord *matrix);
// The media's handler component; it belongs to the media (never closed by
// the caller).
typedef ComponentInstance MediaHandler;
MediaHandler GetMediaHandler(Media theMedia);
void GetMediaHandlerDescription(Media theMedia, OSType *mediaType,
                                Str255 creatorName, OSType *creatorManufacturer);
// A media's length in its own time scale; the 32-bit call gives at most
// INT32_MAX, the 64-bit one the whole of it (the sum of its samples' decode
// durations).
TimeValue GetMediaDuration(Media theMedia);
TimeValue64 GetMediaDecodeDuration(Media theMedia);
TimeScale GetMediaTimeScale(Media theMedia);
int32_t GetMediaSampleDescriptionCount(Media theMedia);
int32_t GetMediaSampleCount(Media theMedia);
// Whether the track can play: noErr, or why not (noCodecErr when no
// decompressor reads its media).
ComponentResult GetTrackStatus(Track theTrack);

// Media samples. `descH` receives the sample's description when given.
OSErr GetMediaSample(Media theMedia, Handle dataOut, int32_t maxSizeToGrow,
                     int32_t *size, TimeValue time, TimeValue *sampleTime,
                     TimeValue *durationPerSample, SampleDescriptionHandle descH,
                     int32_t *sampleDescriptionIndex, int32_t maxNumberOfSamples,
                     int32_t *numberOfSamples, int16_t *sampleFlags);
void GetMediaSampleDescription(Media theMedia, int32_t index,
                               SampleDescriptionHandle descH);
// The same with 64-bit media times, into a buffer of `maxDataSize` bytes
// (maxSizeToGrowTooSmall when the sample does not fit; with no buffer, only
// the facts about the sample). `displayOffset` is the sample's display time
// less its decode time.
OSErr GetMediaSample2(Media theMedia, UInt8 *dataOut, ByteCount maxDataSize, ByteCount *size,
                      TimeValue64 decodeTime, TimeValue64 *sampleDecodeTime,
                      TimeValue64 *decodeDurationPerSample, TimeValue64 *displayOffset,
                      SampleDescriptionHandle sampleDescriptionH,
                      ItemCount *sampleDescriptionIndex, ItemCount maxNumberOfSamples,
                      ItemCount *numberOfSamples, MediaSampleFlags *sampleFlags);
// Where sample `logicalSampleNum` (numbered from 1) begins in decode time,
// and how long it lasts (its decode duration); -1 and 0 (and GetMoviesError
// says why) for no such sample.
void SampleNumToMediaDecodeTime(Media theMedia, SInt64 logicalSampleNum,
                                TimeValue64 *sampleDecodeTime,
                                TimeValue64 *sampleDecodeDuration);

// Display times (QuickTime 7): a track time as its media's display time (-1
// where the track shows none of its media), and the sample shown at a media
// display time: its number (from 1, decode order), where its display begins
// and how long it lasts; -1, -1 and 0 (and GetMoviesError says why) when no
// sample is shown there.
TimeValue64 TrackTimeToMediaDisplayTime(TimeValue64 value, Track theTrack);
void MediaDisplayTimeToSampleNum(Media theMedia, TimeValue64 displayTime, SInt64 *sampleNum,
                                 TimeValue64 *sampleDisplayTime,
                                 TimeValue64 *sampleDisplayDuration);

// Properties of sound descriptions (QuickTime 7). The channel layout comes
// as an AudioChannelLayout of GetPropertyInfo's size.
typedef OSType QTPropertyClass;
typedef OSType QTPropertyID;
typedef OSType QTPropertyValueType;
typedef void *QTPropertyValuePtr;
enum {
    kQTPropertyClass_SoundDescription = QT_FOURCC('s', 'd', 'e', 's'),
    kQTSoundDescriptionPropertyID_AudioChannelLayout = QT_FOURCC('c', 'l', 'a', 'y'),
};
// Property flags.
enum {
    kComponentPropertyFlagCanGetNow = 1 << 3,
};
OSStatus QTSoundDescriptionGetPropertyInfo(SoundDescriptionHandle inDesc,
                                           QTPropertyClass inPropClass, QTPropertyID inPropID,
                                           QTPropertyValueType *outPropType,
                                           ByteCount *outPropValueSize, UInt32 *outPropertyFlags);
OSStatus QTSoundDescriptionGetProperty(SoundDescriptionHandle inDesc, QTPropertyClass inPropClass,
                                       QTPropertyID inPropID, ByteCount inPropValueSize,
                                       QTPropertyValuePtr outPropValueAddress,
                                       ByteCount *outPropValueSizeUsed);

// Interesting times, in movie time.
void GetMovieNextInterestingTime(Movie theMovie, int16_t interestingTimeFlags,
                                 int16_t numMediaTypes, const OSType *whichMediaTypes,
                                 TimeValue time, Fixed rate,
                                 TimeValue *interestingTime,
                                 TimeValue *interestingDuration);
void GetTrackNextInterestingTime(Track theTrack, int16_t interestingTimeFlags,
                                 TimeValue time, Fixed rate,
                                 TimeValue *interestingTime,
                                 TimeValue *interestingDuration);

// Playback into a graphics world.
void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh);
void GetMovieGWorld(Movie theMovie, CGrafPtr *port, GDHandle *gdh);
void SetMovieRate(Movie theMovie, Fixed rate);
TimeValue GetMovieTime(Movie theMovie, TimeRecord *currentTime);
void SetMovieTimeValue(Movie theMovie, TimeValue newtime);
// Draws the frame displayed at the movie's time into the movie's world.
void MoviesTask(Movie theMovie, int32_t maxMilliSecToUse);

// Media editing.
Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, int16_t trackVolume);
Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale,
                    Handle dataRef, OSType dataRefType);
OSErr BeginMediaEdits(Media theMedia);
OSErr EndMediaEdits(Media theMedia);
OSErr AddMediaSample(Media theMedia, Handle dataIn, int32_t inOffset, uint32_t size,
                     TimeValue durationPerSample, SampleDescriptionHandle descH,
                     int32_t numberOfSamples, int16_t sampleFlags,
                     TimeValue *sampleTime);
// The 32-bit call refuses (kQTTimeValueTooBigErr) a sample that would end
// the media past INT32_MAX; the 64-bit one takes a pointer and a size and
// gives the sample's decode time in 64 bits. `displayOffset` is the
// sample's display time less its decode time; media made by NewTrackMedia
// here take none but 0 (kQTMediaDoesNotSupportDisplayOffsetsErr).
OSErr AddMediaSample2(Media theMedia, const UInt8 *dataIn, ByteCount size,
                      TimeValue64 decodeDurationPerSample, TimeValue64 displayOffset,
                      SampleDescriptionHandle sampleDescriptionH, ItemCount numberOfSamples,
                      MediaSampleFlags sampleFlags, TimeValue64 *sampleDecodeTimeOut);
// Shows media [mediaTime, mediaTime + mediaDuration) from trackStart (movie
// time). Edit times are 32-bit: a longer media goes in as consecutive pieces,
// each placed where the track ends (GetTrackDuration).
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                           TimeValue mediaDuration, Fixed mediaRate);

// User data: items of a type (four-character code), numbered from 1. The
// text types below are the movie's tags. AddUserDataText's text is in the
// script of its region (region 0: Mac Roman); UTF-8 text goes in through the
// metadata calls below.
enum {
    kUserDataTextFullName = QT_FOURCC(0xA9, 'n', 'a', 'm'),
    kUserDataTextArtist = QT_FOURCC(0xA9, 'A', 'R', 'T'),
    kUserDataTextAuthor = QT_FOURCC(0xA9, 'a', 'u', 't'),
    kUserDataTextAlbum = QT_FOURCC(0xA9, 'a', 'l', 'b'),
    kUserDataTextGenre = QT_FOURCC(0xA9, 'g', 'e', 'n'),
    kUserDataTextComment = QT_FOURCC(0xA9, 'c', 'm', 't'),
    kUserDataTextCopyright = QT_FOURCC(0xA9, 'c', 'p', 'y'),
};

// The movie's user data; it belongs to the movie. Null for no movie.
UserData GetMovieUserData(Movie theMovie);
int16_t CountUserDataType(UserData theUserData, OSType udType);
// Sets the text of item `index` of the type to the bytes of `data`; an index
// one past the last adds an item.
OSErr AddUserDataText(UserData theUserData, Handle data, OSType udType, int32_t index,
                      int16_t itlRegionTag);
// Copies the item's text into `data`, resized to fit.
OSErr GetUserDataText(UserData theUserData, Handle data, OSType udType, int32_t index,
                      int16_t itlRegionTag);
OSErr RemoveUserData(UserData theUserData, OSType udType, int32_t index);

// Metadata (QuickTime 7): a movie's metadata holds, among others, its user
// data's items, and its iTunes items (cover art under the key 'covr'). A user data item's key is its type as the file spells it
// (4 bytes, the first character first) and its value text of a data type
// such as UTF-8. The reference is released with QTMetaDataRelease.
typedef struct OpaqueQTMetaDataRef *QTMetaDataRef;
typedef uint64_t QTMetaDataItem;
typedef OSType QTMetaDataStorageFormat;
typedef OSType QTMetaDataKeyFormat;
enum {
    kQTMetaDataStorageFormatWildcard = 0,
    kQTMetaDataStorageFormatUserData = QT_FOURCC('u', 'd', 't', 'a'),
    kQTMetaDataStorageFormatiTunes = QT_FOURCC('i', 't', 'm', 's'),
    kQTMetaDataKeyFormatWildcard = 0,
    kQTMetaDataKeyFormatUserData = QT_FOURCC('u', 'd', 't', 'a'),
    kQTMetaDataKeyFormatiTunesShortForm = QT_FOURCC('i', 't', 's', 'k'),
    kQTMetaDataItemUninitialized = 0,
    // Data types of an item's value.
    kQTMetaDataTypeUTF8 = 1,
    kQTMetaDataTypeJPEGImage = 13,
    kQTMetaDataTypePNGImage = 14,
    kQTMetaDataTypeBMPImage = 27,
    // An item's properties.
    kPropertyClass_MetaDataItem = QT_FOURCC('m', 'd', 't', 'i'),
    kQTMetaDataItemPropertyID_DataType = QT_FOURCC('d', 't', 'y', 'p'),
    // No further item matches.
    kQTMetaDataNoMoreItemsErr = -2181,
};
OSStatus QTCopyMovieMetaData(Movie inMovie, QTMetaDataRef *outMetaData);
OSStatus QTMetaDataAddItem(QTMetaDataRef inMetaData, QTMetaDataStorageFormat inMetaDataFormat,
                           QTMetaDataKeyFormat inKeyFormat, const UInt8 *inKeyPtr,
                           ByteCount inKeySize, const UInt8 *inValuePtr, ByteCount inValueSize,
                           UInt32 inDataType, QTMetaDataItem *outItem);
void QTMetaDataRelease(QTMetaDataRef inMetaData);
// The item after `inCurrentItem` (kQTMetaDataItemUninitialized: the first)
// of a storage format whose key, in a key format, is the given bytes;
// wildcards take any. kQTMetaDataNoMoreItemsErr after the last.
OSStatus QTMetaDataGetNextItem(QTMetaDataRef inMetaData, QTMetaDataStorageFormat inMetaDataFormat,
                               QTMetaDataItem inCurrentItem, QTMetaDataKeyFormat inKeyFormat,
                               const UInt8 *inKeyPtr, ByteCount inKeySize,
                               QTMetaDataItem *outNextItem);
// An item's value: its bytes into the buffer given (none: only its size).
OSStatus QTMetaDataGetItemValue(QTMetaDataRef inMetaData, QTMetaDataItem inItem, UInt8 *outValuePtr,
                                ByteCount inValueSize, ByteCount *outActualSize);
OSStatus QTMetaDataGetItemProperty(QTMetaDataRef inMetaData, QTMetaDataItem inItem,
                                   QTPropertyClass inPropClass, QTPropertyID inPropID,
                                   ByteCount inPropValueSize, QTPropertyValuePtr outPropValueAddress,
                                   ByteCount *outPropValueSizeUsed);

Fixed FixRatio(int16_t numer, int16_t denom);

// QT atom containers: a handle holding a tree of atoms, each with a type, an
// ID and (of a leaf) its data; the settings of components such as movie
// importers travel in them. The root is kParentAtomIsContainer.
typedef Handle QTAtomContainer;
typedef int32_t QTAtom;
typedef int32_t QTAtomType;
typedef int32_t QTAtomID;
enum { kParentAtomIsContainer = 0 };
OSErr QTNewAtomContainer(QTAtomContainer *atomData);
OSErr QTDisposeAtomContainer(QTAtomContainer atomData);
// Adds a leaf child of `dataSize` bytes of `data` to `parentAtom`, at
// `index` among its children (0: after the last); `newAtom` may be null.
OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                    int16_t index, int32_t dataSize, void *data, QTAtom *newAtom);

// Data references: a handle naming where data lies, of a data handler's
// type. A URL data reference holds a URL ("file:///path"), its last byte 0.
enum { URLDataHandlerSubType = QT_FOURCC('u', 'r', 'l', ' ') };

#ifdef __cplusplus
}
#endif

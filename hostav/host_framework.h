// The host's media framework, in the record layouts of the older FFmpeg
// generation (libavcodec 51 / libavformat 51) that plug-in modules fill.
//
// These are the host's own declarations, not the system FFmpeg's: they share
// type names with it, so a translation unit includes one or the other, never
// both.
//
// Time-base convention of the host: a codec context's `time_base` is a RATE,
// not a period. 25 frames per second is {25, 1}, NTSC is {30000, 1001}, sound
// is {sample_rate, 1}. A stream's `time_base` is a period as usual (set with
// av_set_pts_info: {1, 1000000} is one microsecond).
//
// Audio decoders: on entry `*outdata_size` holds the size in bytes of the
// output sample buffer; a decoder writes at most that much and stores the
// number of bytes it produced there (the libavcodec 51 convention).
//
// Raw I420 pictures: the layout of picture/I420Picture.h (odd sizes as
// FFmpeg lays them out, the last column and row with chroma of their own).
#pragma once

#include <stdint.h>

#include "hostav/codec_ids.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AV_NOPTS_VALUE ((int64_t)UINT64_C(0x8000000000000000))
#define MAX_STREAMS 20

// Results of an input format's read_packet besides 0 (a packet, or none this
// time) and -1 (the end of the input): the reading fails.
#define AVERROR_IO (-2)           // the input ends before a sample it lists: it is cut short
#define AVERROR_INVALIDDATA (-4)  // a sample could not be read or makes no sense

// AVInputFormat.flags / AVOutputFormat.flags: the format opens no file through
// the host's byte stream (it reads or writes the file by its name itself).
#define AVFMT_NOFILE 0x0001

typedef struct AVRational {
    int num;
    int den;
} AVRational;

enum CodecType {
    CODEC_TYPE_UNKNOWN = -1,
    CODEC_TYPE_VIDEO = 0,
    CODEC_TYPE_AUDIO = 1,
    CODEC_TYPE_DATA = 2,
    CODEC_TYPE_SUBTITLE = 3,
    CODEC_TYPE_ATTACHMENT = 4,  // a later generation's: a file kept with the input (fonts)
};

enum PixelFormat {
    PIX_FMT_NONE = -1,
    PIX_FMT_YUV420P = 0,
};

enum ChromaLocation {
    CHROMA_LOC_UNSPECIFIED = 0,
    CHROMA_LOC_LEFT = 1,        // MPEG-2, MPEG-4, H.264
    CHROMA_LOC_CENTER = 2,      // JPEG, MPEG-1
    CHROMA_LOC_TOPLEFT = 3,     // DV
    CHROMA_LOC_TOP = 4,
    CHROMA_LOC_BOTTOMLEFT = 5,
    CHROMA_LOC_BOTTOM = 6,
};

enum SampleFormat {
    SAMPLE_FMT_NONE = -1,
    SAMPLE_FMT_S16 = 1,
};

struct AVCodec;
struct AVFormatContext;

typedef struct AVCodecContext {
    enum CodecType codec_type;
    int codec_id;               // enum CodecID, or a plug-in's own id
    char codec_name[32];
    const struct AVCodec *codec;
    void *priv_data;            // priv_data_size bytes, allocated by the host
    int bit_rate;
    unsigned int codec_tag;
    AVRational time_base;       // a rate; see the convention above
    int width;
    int height;
    int gop_size;               // pictures from one key frame to the next; 0: the encoder's own
    enum PixelFormat pix_fmt;
    int sample_rate;
    int channels;
    enum SampleFormat sample_fmt;
    int frame_size;             // audio frames per packet
    int frame_number;
    // A fixed quality for the whole stream, as a quantiser scaled by
    // FF_QP2LAMBDA (1 x FF_QP2LAMBDA is the finest); 0: the encoder's own.
    int global_quality;
    // Sound as a file stores it, so that it can be named as the file's
    // format names it: bits per sample (0: not given), and whether the file
    // marks its samples little-endian where the format code leaves the byte
    // order open (1) or not (0).
    int bits_per_sample;
    int sample_little_endian;
    // Width of a pixel for its height (16:15 for PAL 4:3); 0:1 when not known.
    AVRational sample_aspect_ratio;
    // Where the chroma samples of the pictures sit (a later generation's
    // field; numbered as FFmpeg numbers them).
    enum ChromaLocation chroma_sample_location;
    // Sound: the loudspeakers of its channels, one bit each in the order the
    // samples interleave them, as FFmpeg numbers them (the bits of WAVE's
    // channel mask); 0 when not known (a later generation's field).
    int64_t channel_layout;
    // Sound stored as MPEG-4 sound ('mp4a'): the object type its description
    // gives its coding (0x40 AAC, 0x6B MPEG-1 audio, 0xA9 DTS, ...), by
    // which it is named; 0 when none. A later generation's field, of the
    // host's own.
    int mpeg4_object_type;
    // What the pictures' colours are: their primaries, transfer function and
    // matrix (later generation's fields; numbered as FFmpeg numbers them,
    // the codes of ISO/IEC 23001-8). AVCOL_UNSPECIFIED when not known, as
    // av_new_stream sets them.
    int color_primaries;
    int color_trc;
    int colorspace;
} AVCodecContext;

// The colour code that says nothing, and the matrix of RGB pictures.
#define AVCOL_UNSPECIFIED 2
#define AVCOL_SPC_RGB 0

// FF_MOV_FLAG_FASTSTART: the movie's index (the movie resource) goes before
// its media data.
#define FF_MOV_FLAG_FASTSTART (1 << 7)

// One quantiser step in the units of global_quality.
#define FF_QP2LAMBDA 118

typedef struct AVFrame {
    uint8_t *data[4];
    int linesize[4];
    int key_frame;
    int64_t pts;
} AVFrame;

typedef struct AVPacket {
    int64_t pts;
    int64_t dts;
    uint8_t *data;
    int size;
    int stream_index;
    int flags;
    int duration;
    void (*destruct)(struct AVPacket *);
    void *priv;
    int64_t pos;
    // Of a picture: when its stream's next picture is shown, in the
    // stream's time base, as the demuxer knows it on delivering this one
    // (AV_NOPTS_VALUE: not known). A later generation's field, of the
    // host's own.
    int64_t next_pts;
} AVPacket;

#define PKT_FLAG_KEY 0x0001

typedef struct AVCodec {
    const char *name;
    enum CodecType type;
    int id;
    int priv_data_size;
    int (*init)(AVCodecContext *);
    int (*encode)(AVCodecContext *, uint8_t *buf, int buf_size, void *data);
    int (*close)(AVCodecContext *);
    int (*decode)(AVCodecContext *, void *outdata, int *outdata_size,
                  uint8_t *buf, int buf_size);
    int capabilities;
    struct AVCodec *next;
    void (*flush)(AVCodecContext *);
    const AVRational *supported_framerates;
    const enum PixelFormat *pix_fmts;
} AVCodec;

// Which packets of a stream its reader may leave out: the host sets a
// stream's `discard` after read_header and before the first read_packet.
enum AVDiscard {
    AVDISCARD_NONE = -16,    // nothing
    AVDISCARD_DEFAULT = 0,   // what the format leaves out anyway
    AVDISCARD_NONREF = 8,
    AVDISCARD_BIDIR = 16,
    AVDISCARD_NONKEY = 32,
    AVDISCARD_ALL = 48,      // every packet: the stream is not used
};

// AVStream.disposition bits (a later generation's field; FFmpeg's values).
#define AV_DISPOSITION_DEFAULT 0x0001       // the track is enabled: played by default
#define AV_DISPOSITION_ATTACHED_PIC 0x0400  // a still picture kept with the file (cover art)

typedef struct AVStream {
    int index;
    int id;
    AVCodecContext *codec;
    AVRational r_frame_rate;
    void *priv_data;
    AVRational time_base;       // a period: {1, 1000000} is a microsecond
    int pts_wrap_bits;
    int64_t start_time;
    int64_t duration;
    int64_t nb_frames;
    enum AVDiscard discard;     // set by the host; AVDISCARD_DEFAULT as made
    // The file numbers its streams not (Matroska, WAVE): `id` is no number
    // of the file's, and is not shown. A later generation's field, of the
    // host's own.
    uint8_t no_id;
    int disposition;            // AV_DISPOSITION_* (a later generation's field)
    // Why the input format delivers no packets of this stream whatever the
    // host asks, as a short phrase ("no decoder for 'fpcm'"); empty when it
    // delivers them. A later generation's field, of the host's own.
    char not_read[64];
    // Video: how the stored pictures are turned or mirrored to be shown, a
    // display matrix in FFmpeg's layout (a b u / c d v / x y w, 16.16 and
    // 2.30 fixed point); the pictures delivered are already shown so. All
    // zero when not known. A later generation's field.
    int32_t display_matrix[9];
    // The clock the file counts the stream's times in (a QuickTime track's
    // media time scale: {1, scale}), on whose ticks a later generation's
    // reader lands a start given in seconds; 0/0 when not known. The
    // stream's `time_base` stays the host's microsecond. A later
    // generation's field, of the host's own.
    AVRational file_time_base;
    // Video: the pictures of the stream read so far that its input format
    // could not decode (their samples are damaged, or hold less than a
    // picture), each lost without a packet. The input format counts them;
    // the host reports them. A later generation's field, of the host's own.
    int64_t pictures_lost;
} AVStream;

// The byte stream embedded in a format context. The host's muxers write
// through it; a plug-in that writes its own file only keeps `pos` current.
typedef struct ByteIOContext {
    unsigned char *buffer;
    int buffer_size;
    unsigned char *buf_ptr;
    unsigned char *buf_end;
    void *opaque;
    int (*read_packet)(void *opaque, uint8_t *buf, int buf_size);
    int (*write_packet)(void *opaque, uint8_t *buf, int buf_size);
    int64_t (*seek)(void *opaque, int64_t offset, int whence);
    int64_t pos;
    int must_flush;
    int eof_reached;
    int write_flag;
    int is_streamed;
    int max_packet_size;
} ByteIOContext;

typedef struct AVProbeData {
    const char *filename;
    unsigned char *buf;
    int buf_size;
} AVProbeData;

typedef struct AVFormatParameters {
    AVRational time_base;
    int sample_rate;
    int channels;
    int width;
    int height;
    enum PixelFormat pix_fmt;
} AVFormatParameters;

struct AVCodecTag;

typedef struct AVOutputFormat {
    const char *name;
    const char *long_name;
    const char *mime_type;
    const char *extensions;
    int priv_data_size;
    int audio_codec;
    int video_codec;
    int (*write_header)(struct AVFormatContext *);
    int (*write_packet)(struct AVFormatContext *, AVPacket *pkt);
    int (*write_trailer)(struct AVFormatContext *);
    int flags;
    int (*set_parameters)(struct AVFormatContext *, AVFormatParameters *);
    int (*interleave_packet)(struct AVFormatContext *, AVPacket *out,
                             AVPacket *in, int flush);
    const struct AVCodecTag **codec_tag;
    int subtitle_codec;
    struct AVOutputFormat *next;
} AVOutputFormat;

typedef struct AVInputFormat {
    const char *name;
    const char *long_name;
    int priv_data_size;
    int (*read_probe)(AVProbeData *);
    int (*read_header)(struct AVFormatContext *, AVFormatParameters *ap);
    int (*read_packet)(struct AVFormatContext *, AVPacket *pkt);
    int (*read_close)(struct AVFormatContext *);
    int (*read_seek)(struct AVFormatContext *, int stream_index,
                     int64_t timestamp, int flags);
    int64_t (*read_timestamp)(struct AVFormatContext *, int stream_index,
                              int64_t *pos, int64_t pos_limit);
    int flags;
    const char *extensions;
    int value;
    int (*read_play)(struct AVFormatContext *);
    int (*read_pause)(struct AVFormatContext *);
    const struct AVCodecTag **codec_tag;
    struct AVInputFormat *next;
} AVInputFormat;

typedef struct AVFormatContext {
    const void *av_class;
    struct AVInputFormat *iformat;
    struct AVOutputFormat *oformat;
    void *priv_data;            // priv_data_size bytes, allocated by the host
    ByteIOContext pb;
    unsigned int nb_streams;
    AVStream *streams[MAX_STREAMS];
    char filename[1024];
    int64_t timestamp;
    char title[512];
    char author[512];
    char copyright[512];
    char comment[512];
    char album[512];
    int year;
    int track;
    char genre[32];
    int ctx_flags;
    int64_t start_time;
    int64_t duration;           // microseconds
    int64_t file_size;
    int bit_rate;
    // A QuickTime muxer's layout flags, FF_MOV_FLAG_* (a later generation's
    // field: ffmpeg's -movflags, numbered as its mov muxer numbers them).
    int movflags;
    // Tracks of the input that no stream describes, because MAX_STREAMS
    // were made: those after the last stream's. A later generation's field,
    // of the host's own.
    int nb_unlisted_tracks;
    // Of an input that ends before the samples it lists (a download that
    // stopped): the time, in microseconds, up to which its samples are all
    // there. AV_NOPTS_VALUE when it is whole, or its reader does not say.
    // A later generation's field, of the host's own.
    int64_t cut_short_at;
    // The repair asked of an input that lost its index (mediahost's
    // --reference): the reference movie, recorded with the same settings,
    // by the name the reader opens it by (/proc/self/fd/N of the host's one
    // descriptor of it), or "none" to repair what the input says of
    // itself; empty when no repair is asked for. With "none",
    // repair_picture_rate is the pictures' rate (--rate), 0/0 when not
    // given, and repair_sound_format the uncompressed sound's layout
    // (--audio-format, FORMAT[:RATE[:CHANNELS]]), empty when not given.
    // Later generation's fields, of the host's own.
    char repair_reference[1024];
    AVRational repair_picture_rate;
    char repair_sound_format[64];
} AVFormatContext;

// Registration: links a record into the host's list through its `next` field.
void register_avcodec(AVCodec *codec);
void av_register_input_format(AVInputFormat *format);
void av_register_output_format(AVOutputFormat *format);

// The registered lists, in registration order.
AVCodec *av_first_codec(void);
AVInputFormat *av_first_input_format(void);
AVOutputFormat *av_first_output_format(void);

// Look-ups over the registered codecs and formats.
AVCodec *avcodec_find_encoder(int id);
AVCodec *avcodec_find_decoder(int id);
AVCodec *avcodec_find_encoder_by_name(const char *name);
AVCodec *avcodec_find_decoder_by_name(const char *name);
AVInputFormat *av_find_input_format(const char *short_name);
AVOutputFormat *av_find_output_format(const char *short_name);
// Output format by name first, then by the file name's extension.
AVOutputFormat *guess_format(const char *short_name, const char *filename,
                             const char *mime_type);
// Highest-scoring input format for the probe data; formats scoring 0 are
// never chosen, so they are taken by name only.
AVInputFormat *av_probe_input_format(AVProbeData *pd, int is_opened);

// Streams: a new stream with its own codec context, counted in nb_streams.
// Null when the context already holds MAX_STREAMS streams or memory is short.
AVStream *av_new_stream(AVFormatContext *s, int id);
// Sets a stream's time base (reduced) and timestamp width; a time base with a
// numerator or denominator of 0 or less is ignored.
void av_set_pts_info(AVStream *s, int pts_wrap_bits, int pts_num, int pts_den);

// A zeroed format context, and its release: the streams with their codec
// contexts, and the contexts' private data.
AVFormatContext *av_alloc_format_context(void);
void av_free_format_context(AVFormatContext *s);

// Opening a codec context: allocates the codec's priv_data_size bytes of
// private data, records the codec and calls its init. 0 or negative.
int avcodec_open(AVCodecContext *avctx, AVCodec *codec);
// Calls the codec's close and frees the private data. 0, or -1 when not open.
int avcodec_close(AVCodecContext *avctx);

// Calls into an open codec; -1 when it lacks that callback. The encoders
// return the bytes written to buf (or negative); the decoders the bytes of
// buf consumed (or negative).
int avcodec_encode_video(AVCodecContext *avctx, uint8_t *buf, int buf_size,
                         const AVFrame *pict);
int avcodec_decode_video(AVCodecContext *avctx, AVFrame *picture,
                         int *got_picture, uint8_t *buf, int buf_size);
int avcodec_encode_audio(AVCodecContext *avctx, uint8_t *buf, int buf_size,
                         const int16_t *samples);
// *frame_size_ptr: the output buffer's size on entry, the bytes produced on
// return.
int avcodec_decode_audio2(AVCodecContext *avctx, int16_t *samples,
                          int *frame_size_ptr, uint8_t *buf, int buf_size);

#ifdef __cplusplus
}
#endif

// The host's codec ids. Its build numbers them its own way; only the ids the
// host's tables and plug-ins rely on are named here. Apart from the host's
// records (host_framework.h includes them), so that the module's QuickTime
// side, whose headers have a CodecType of their own, names them too.
#pragma once

enum CodecID {
    CODEC_ID_NONE = 0,
    CODEC_ID_H261 = 4,
    CODEC_ID_H263 = 5,
    CODEC_ID_MJPEG = 12,      // Motion JPEG format A
    CODEC_ID_MJPEGB = 13,     // Motion JPEG format B
    CODEC_ID_JPEG = 14,       // Photo JPEG
    CODEC_ID_RAWVIDEO = 17,
    CODEC_ID_SVQ1 = 26,
    CODEC_ID_SVQ3 = 27,
    CODEC_ID_CINEPAK = 54,
    CODEC_ID_MPEG4 = 1001,

    CODEC_ID_MACE3 = 32,
    CODEC_ID_MACE6 = 33,
    CODEC_ID_PCM_S16LE = 75,
    CODEC_ID_PCM_S16BE = 76,
    CODEC_ID_PCM_MULAW = 81,
    CODEC_ID_PCM_ALAW = 82,
    CODEC_ID_QDM2 = 1000,

    // A later generation's: data that no codec decodes, kept as it is (a
    // movie's chapter titles).
    CODEC_ID_BIN_DATA = 1002,
};

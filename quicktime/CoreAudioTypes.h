// Channel layouts as QuickTime 7 gives them for sound descriptions: which
// loudspeaker each channel of the sound feeds.
#pragma once

#include "quicktime/MacTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef UInt32 AudioChannelLayoutTag;
typedef UInt32 AudioChannelLabel;

// Layout tags: the high 16 bits name the layout, the low 16 bits count its
// channels. Two tags say that the layout is spelled out instead.
enum {
    kAudioChannelLayoutTag_UseChannelDescriptions = 0,      // mChannelDescriptions
    kAudioChannelLayoutTag_UseChannelBitmap = 1u << 16,     // mChannelBitmap
    kAudioChannelLayoutTag_Mono = (100u << 16) | 1,         // C
    kAudioChannelLayoutTag_Stereo = (101u << 16) | 2,       // L R
    kAudioChannelLayoutTag_DiscreteInOrder = 147u << 16,    // channels of no position
    kAudioChannelLayoutTag_Unknown = 0xFFFF0000u,
};

// Channel bitmap bits. A layout given as a bitmap carries its channels in
// the order of these bits, lowest first.
enum {
    kAudioChannelBit_Left = 1u << 0,
    kAudioChannelBit_Right = 1u << 1,
    kAudioChannelBit_Center = 1u << 2,
    kAudioChannelBit_LFEScreen = 1u << 3,
    kAudioChannelBit_LeftSurround = 1u << 4,
    kAudioChannelBit_RightSurround = 1u << 5,
    kAudioChannelBit_LeftCenter = 1u << 6,
    kAudioChannelBit_RightCenter = 1u << 7,
    kAudioChannelBit_CenterSurround = 1u << 8,
    kAudioChannelBit_LeftSurroundDirect = 1u << 9,
    kAudioChannelBit_RightSurroundDirect = 1u << 10,
    kAudioChannelBit_TopCenterSurround = 1u << 11,
    kAudioChannelBit_VerticalHeightLeft = 1u << 12,
    kAudioChannelBit_VerticalHeightCenter = 1u << 13,
    kAudioChannelBit_VerticalHeightRight = 1u << 14,
    kAudioChannelBit_TopBackLeft = 1u << 15,
    kAudioChannelBit_TopBackCenter = 1u << 16,
    kAudioChannelBit_TopBackRight = 1u << 17,
};

// Channel labels of spelled-out layouts: label n (1 to 18) is the speaker of
// bitmap bit n - 1.
enum {
    kAudioChannelLabel_Unknown = 0xFFFFFFFFu,
    kAudioChannelLabel_Unused = 0,
    kAudioChannelLabel_Left = 1,
    kAudioChannelLabel_TopBackRight = 18,
};

typedef struct AudioChannelDescription {
    AudioChannelLabel mChannelLabel;
    UInt32 mChannelFlags;
    float mCoordinates[3];
} AudioChannelDescription;

// Of variable size: mNumberChannelDescriptions entries follow.
typedef struct AudioChannelLayout {
    AudioChannelLayoutTag mChannelLayoutTag;
    UInt32 mChannelBitmap;
    UInt32 mNumberChannelDescriptions;
    AudioChannelDescription mChannelDescriptions[1];
} AudioChannelLayout;

#ifdef __cplusplus
}
#endif

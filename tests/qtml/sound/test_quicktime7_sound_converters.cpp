// The switch that makes the sound converters behave as QuickTime 7's: no
// output rate of 0, no selectors of their own.
#include "tests/qtml/support/write_support.h"

#include "platform/qtml/qtml_testing.h"
#include "platform/qtml/sound/sound_converter_extensions.h"
#include "quicktime/QuickTime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Decompressing 16-bit PCM at 8 kHz to 'NONE': the output rate asked for and
// the selectors this library adds, with and without the QuickTime 7 switch.
TEST(QuickTime7SoundConverters, RefuseRateZeroAndKnowNoSelectorsOfTheirOwn) {
    wtest::QuickTimeStarted started;
    SoundComponentData input = {};
    input.format = k16BitBigEndianFormat;
    input.numChannels = 1;
    input.sampleSize = 16;
    input.sampleRate = UnsignedFixed(8000) << 16;
    SoundComponentData output = input;
    output.format = kSoundNotCompressed;
    const struct {
        int asQuickTime7;
        UnsignedFixed outputRate;
        OSErr opened;
        OSErr selectors;  // answer to 'slsb' and 'rprp'
    } cases[] = {
        {0, 0, noErr, noErr},
        {0, UnsignedFixed(8000) << 16, noErr, noErr},
        {1, 0, paramErr, siUnknownInfoType},
        {1, UnsignedFixed(8000) << 16, noErr, siUnknownInfoType},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.asQuickTime7) + " rate " + std::to_string(c.outputRate));
        QTMLTestSetQuickTime7SoundConverters(c.asQuickTime7);
        output.sampleRate = c.outputRate;
        SoundConverter sc = nullptr;
        const OSErr opened = SoundConverterOpen(&input, &output, &sc);
        EXPECT_EQ(opened, c.opened);
        if (opened == noErr) {
            for (OSType selector : {qtml::kSilentLeadingSourceBuffersSelector,
                                    qtml::kRestartPrerollPacketsSelector}) {
                int32_t answer = 0;
                EXPECT_EQ(SoundConverterGetInfo(sc, selector, &answer), c.selectors);
            }
            SoundConverterClose(sc);
        }
    }
    QTMLTestSetQuickTime7SoundConverters(0);
}

}  // namespace

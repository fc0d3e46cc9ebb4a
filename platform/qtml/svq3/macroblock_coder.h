// Chooses how to code one macroblock by rate and distortion (squared error
// plus lambda times bits): in key pictures intra 16x16 against intra 4x4;
// in predicted pictures also a skipped block and a motion-compensated one.
// Writes the chosen reconstruction into the picture, as the decoder will
// form it.
#pragma once

#include "platform/qtml/svq3/macroblock.h"
#include "platform/qtml/svq3/motion_search.h"
#include "platform/qtml/svq3/transform.h"

#include <cstdint>

namespace qtml::svq3 {

struct MacroblockContext {
    int mbx = 0, mby = 0;
    int width = 0, height = 0;  // the picture's, whole macroblocks
    bool keyPicture = true;
    const Quantiser *luma = nullptr;
    const Quantiser *chroma = nullptr;
    int64_t lambda = 0;        // per bit, against 256 x squared error
    int64_t motionLambda = 0;  // per bit, against 256 x absolute difference
    // The source macroblock.
    const uint8_t *sourceY = nullptr, *sourceCb = nullptr, *sourceCr = nullptr;
    int sourceStride = 0, sourceChromaStride = 0;
    // The picture being coded, at the macroblock: its neighbours are in place.
    uint8_t *pictureY = nullptr, *pictureCb = nullptr, *pictureCr = nullptr;
    int pictureStride = 0, pictureChromaStride = 0;
    // The macroblocks around (null outside the picture).
    const MacroblockRecord *top = nullptr, *left = nullptr;
    const MacroblockRecord *topRight = nullptr, *topLeft = nullptr;
    // Predicted pictures: the previous picture, and vectors to start a
    // search from besides the predicted one.
    const ReferencePlanes *reference = nullptr;
    const Vector6 *starts = nullptr;
    int startCount = 0;
};

class MacroblockCoder {
public:
    MacroblockCoder();
    // Fills `choice` and `record` and reconstructs into the picture.
    void Code(const MacroblockContext &ctx, MacroblockChoice &choice, MacroblockRecord &record);

private:
    static constexpr int kLumaStride = 32;
    static constexpr int kChromaStride = 16;

    // Pixels of a candidate: 16x16 luma and 8x8 chroma, with the row above
    // and the column to the left of the macroblock copied in for intra
    // prediction.
    struct Pixels {
        uint8_t y[17 * kLumaStride] = {};
        uint8_t cb[9 * kChromaStride] = {};
        uint8_t cr[9 * kChromaStride] = {};
        uint8_t *Y() { return y + kLumaStride + 8; }
        uint8_t *Cb() { return cb + kChromaStride + 4; }
        uint8_t *Cr() { return cr + kChromaStride + 4; }
    };

    struct Candidate {
        MacroblockChoice choice;
        int64_t cost = 0;
        Pixels *pixels = nullptr;
    };

    void LoadNeighbours(const MacroblockContext &ctx, Pixels &p) const;
    void CodeIntraChroma(const MacroblockContext &ctx);
    int64_t CodeChroma(const MacroblockContext &ctx, Pixels &p, MacroblockChoice &choice, bool intra,
                       int &bits) const;
    // The cost of the cheapest intra 16x16 prediction.
    int64_t TryIntra16(const MacroblockContext &ctx, Candidate &best);
    void TryIntra4(const MacroblockContext &ctx, Candidate &best);
    void TrySkip(const MacroblockContext &ctx, Candidate &best);
    // The parts' vectors (in units of the precision) and predictions.
    struct InterMotion {
        Partition partition = k16x16;
        Precision precision = Precision::Third;
        int mx[4] = {}, my[4] = {};
        Vector6 prediction[4];
        int64_t cost = 0;  // of the motion search: SAD and vector bits
    };
    InterMotion Search16x16(const MacroblockContext &ctx) const;
    // A split's third-pel vectors, each part searched near the whole
    // macroblock's vector.
    InterMotion SearchParts(const MacroblockContext &ctx, Partition partition,
                            const InterMotion &whole) const;
    void TryInter(const MacroblockContext &ctx, const InterMotion &motion, Candidate &best);
    // Keeps `trial` if it is cheaper than `best`, swapping their pixels.
    void Keep(Candidate &best, Candidate &trial);
    int64_t Cost(const MacroblockContext &ctx, int64_t sse, int bits) const {
        return sse * 256 + ctx.lambda * bits;
    }

    Pixels buffers_[2];
    Pixels intraChroma_;  // the intra chroma prediction and reconstruction
    MacroblockChoice intraChromaChoice_;
    int64_t intraChromaSse_ = 0;
    Candidate trial_;
};

}  // namespace qtml::svq3

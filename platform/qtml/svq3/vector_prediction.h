// The decoder's prediction of a block's vector: on the grid of 4x4 blocks
// around and inside the macroblock, the median of the vectors to the left,
// above and above right (above left where that is missing), or the left one
// alone where neither of the others is there. The left neighbour always
// counts, as zero at the picture's edge.
#pragma once

#include "platform/qtml/svq3/macroblock.h"

namespace qtml::svq3 {

class VectorNeighbourhood {
public:
    // The macroblocks around this one; null outside the picture.
    VectorNeighbourhood(const MacroblockRecord *left, const MacroblockRecord *top,
                        const MacroblockRecord *topRight, const MacroblockRecord *topLeft);

    // The prediction for the part (in pixels within the macroblock), before
    // clipping.
    Vector6 Predict(const Part &part) const;
    // The part takes vector `v` for the parts after it.
    void Set(const Part &part, Vector6 v);

private:
    struct Cell {
        Vector6 v;
        bool available = false;
    };
    // Rows -1 .. 3 and columns -1 .. 4 of 4x4 blocks.
    const Cell &At(int column, int row) const { return cells_[row + 1][column + 1]; }
    Cell cells_[5][6];
};

// A prediction clipped as the decoder clips it: the part it points to lies
// within the picture of whole macroblocks (`pictureWidth` x `pictureHeight`).
// (x, y): the part's position in the picture.
Vector6 ClipPrediction(Vector6 p, int x, int y, const Part &part, int pictureWidth,
                       int pictureHeight);

}  // namespace qtml::svq3

#include "platform/qtml/svq3/vector_prediction.h"

#include <algorithm>

namespace qtml::svq3 {
namespace {

int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

}  // namespace

VectorNeighbourhood::VectorNeighbourhood(const MacroblockRecord *left, const MacroblockRecord *top,
                                         const MacroblockRecord *topRight,
                                         const MacroblockRecord *topLeft) {
    // Above: the bottom quarters of the macroblocks there.
    if (topLeft) cells_[0][0] = {topLeft->vectors[3], true};
    for (int c = 0; c < 4; ++c)
        if (top) cells_[0][c + 1] = {top->vectors[2 + c / 2], true};
    if (topRight) cells_[0][5] = {topRight->vectors[2], true};
    for (int r = 0; r < 4; ++r) {
        // To the left: its right quarters, or zero at the picture's edge.
        cells_[r + 1][0] = {left ? left->vectors[1 + 2 * (r / 2)] : Vector6{}, true};
        // Inside: this macroblock's parts as they are decided. Right of it:
        // never there.
        for (int c = 0; c < 4; ++c) cells_[r + 1][c + 1].available = true;
    }
}

Vector6 VectorNeighbourhood::Predict(const Part &part) const {
    const int column = part.x / 4, row = part.y / 4, width = part.width / 4;
    const Cell &a = At(column - 1, row), &b = At(column, row - 1);
    const Cell *c = &At(column + width, row - 1);
    if (!c->available) c = &At(column - 1, row - 1);
    const int count = a.available + b.available + c->available;
    if (count == 1) return a.available ? a.v : b.available ? b.v : c->v;
    return Vector6{Median(a.v.x, b.v.x, c->v.x), Median(a.v.y, b.v.y, c->v.y)};
}

void VectorNeighbourhood::Set(const Part &part, Vector6 v) {
    for (int r = part.y / 4; r < (part.y + part.height) / 4; ++r)
        for (int c = part.x / 4; c < (part.x + part.width) / 4; ++c) cells_[r + 1][c + 1].v = v;
}

Vector6 ClipPrediction(Vector6 p, int x, int y, const Part &part, int pictureWidth,
                       int pictureHeight) {
    p.x = std::clamp(p.x, -6 * x, 6 * (pictureWidth - part.width - x));
    p.y = std::clamp(p.y, -6 * y, 6 * (pictureHeight - part.height - y));
    return p;
}

}  // namespace qtml::svq3

#include "platform/qtml/compression/jpeg/jpeg_huffman_codes.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace qtml {

bool MakeCanonicalCodes(const JpegHuffmanTable &table, JpegHuffmanCodes &codes) {
    codes = JpegHuffmanCodes{};
    uint32_t code = 0;
    size_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < table.counts[length]; ++i) {
            if (next >= table.symbols.size()) return false;
            const uint8_t symbol = table.symbols[next++];
            if (codes.length[symbol]) return false;  // listed twice
            codes.code[symbol] = uint16_t(code++);
            codes.length[symbol] = uint8_t(length);
        }
        if (code > (1u << length)) return false;
        code <<= 1;
    }
    return true;
}

bool JpegHuffmanDecoder::Build(const JpegHuffmanTable &table) {
    JpegHuffmanCodes codes;
    if (!MakeCanonicalCodes(table, codes)) return false;
    fast_.fill(0);
    maxCode_.fill(-1);
    firstIndex_.fill(0);
    symbols_ = table.symbols;
    int32_t code = 0;
    int32_t index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int32_t count = table.counts[length];
        firstIndex_[length] = index - code;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t c = code + i;
            if (length <= kFastBits) {
                const int spare = kFastBits - length;
                const uint16_t entry = uint16_t(length << 8 | symbols_[size_t(index + i)]);
                for (int32_t s = 0; s < (1 << spare); ++s) fast_[size_t((c << spare) | s)] = entry;
            }
        }
        if (count) maxCode_[length] = code + count - 1;
        code = (code + count) << 1;
        index += count;
    }
    return true;
}

bool JpegHuffmanDecoder::DecodeLong(uint32_t bits, uint8_t &symbol, int &length) const {
    for (int n = 1; n <= 16; ++n) {
        const int32_t code = int32_t(bits >> (32 - n));
        if (code <= maxCode_[n]) {
            symbol = symbols_[size_t(firstIndex_[n] + code)];
            length = n;
            return true;
        }
    }
    return false;  // no code of the table begins these bits
}

namespace {

// Code lengths of an unrestricted Huffman code for `weights` (all above 0).
std::vector<int> HuffmanLengths(const std::vector<uint64_t> &weights) {
    const size_t leaves = weights.size();
    std::vector<size_t> parent(2 * leaves, 0);
    using Node = std::pair<uint64_t, size_t>;  // weight, index: ties go to the lower index
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    for (size_t i = 0; i < leaves; ++i) queue.push({weights[i], i});
    size_t next = leaves;
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        parent[a.second] = parent[b.second] = next;
        queue.push({a.first + b.first, next++});
    }
    const size_t root = next - 1;
    std::vector<int> depth(next, 0);
    for (size_t i = root; i-- > 0;) depth[i] = depth[parent[i]] + 1;  // parents come later
    return std::vector<int>(depth.begin(), depth.begin() + std::ptrdiff_t(leaves));
}

}  // namespace

JpegHuffmanTable FitJpegHuffmanTable(const std::array<uint32_t, 256> &frequency) {
    JpegHuffmanTable table;
    std::vector<std::pair<uint32_t, int>> used;  // count, symbol
    for (int s = 0; s < 256; ++s)
        if (frequency[size_t(s)]) used.push_back({frequency[size_t(s)], s});
    if (used.empty()) {
        table.counts[1] = 1;
        table.symbols = {0};
        return table;
    }
    // One more symbol, rarer than any, holds the code of all ones, which
    // JPEG leaves unused; it is taken out again at the end.
    std::vector<uint64_t> weights;
    for (const auto &u : used) weights.push_back(u.first);
    weights.push_back(0);
    for (uint64_t &w : weights) w = 2 * w + 1;  // keeps the extra one the rarest, ties apart
    weights.back() = 1;
    const std::vector<int> lengths = HuffmanLengths(weights);

    std::vector<int> perLength(std::max<size_t>(weights.size() + 2, 17), 0);
    for (int length : lengths) ++perLength[size_t(length)];
    // Codes longer than 16 bits: two of the longest give way to one a bit
    // shorter, whose place is taken by a code of a shorter length split in
    // two; the code stays complete.
    for (size_t n = perLength.size() - 1; n > 16; --n) {
        while (perLength[n] > 0) {
            size_t shorter = n - 2;
            while (perLength[shorter] == 0) --shorter;
            perLength[n] -= 2;
            perLength[n - 1] += 1;
            perLength[shorter + 1] += 2;
            perLength[shorter] -= 1;
        }
    }
    size_t longest = 16;
    while (perLength[longest] == 0) --longest;
    perLength[longest] -= 1;  // the all-ones code goes unused

    std::sort(used.begin(), used.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (int n = 1; n <= 16; ++n) table.counts[size_t(n)] = uint8_t(perLength[size_t(n)]);
    for (const auto &u : used) table.symbols.push_back(uint8_t(u.second));
    return table;
}

}  // namespace qtml

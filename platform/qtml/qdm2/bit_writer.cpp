#include "platform/qtml/qdm2/bit_writer.h"

#include <array>
#include <vector>

namespace qtml::qdm2 {
namespace {

constexpr int kCodes = 15;
constexpr int kMostValues = 40;  // the largest table value is 36

struct CodeWord {
    uint32_t word = 0;
    int bits = 0;  // 0: no code word
};

// Code words by value, from the lengths in table order: each code follows
// the one before, as the canonical assignment has it.
struct CodeBook {
    std::array<CodeWord, kMostValues> byValue{};
    CodeWord escape;
    explicit CodeBook(const CodeTable &table) {
        uint64_t next = 0;  // left-aligned in 32 bits
        for (int i = 0; i < table.count; ++i) {
            const CodeLength &e = table.entries[i];
            const CodeWord word{uint32_t(next >> (32 - e.bits)), e.bits};
            if (e.value < 0) escape = word;
            else byValue[size_t(e.value)] = word;
            next += uint64_t(1) << (32 - e.bits);
        }
    }
};

struct CodeBooks {
    std::vector<CodeBook> books;
    CodeBooks() {
        for (int c = 0; c < kCodes; ++c) books.emplace_back(Table(Code(c)));
    }
};
const CodeBooks kBooks;

const CodeBook &Book(Code code) { return kBooks.books[size_t(code)]; }

int WidthOf(int value) {
    int width = 1;
    while (width < 8 && (value >> width) != 0) ++width;
    return width;
}

}  // namespace

void BitWriter::Bits(uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1) bytes_.back() |= uint8_t(1u << (bits_ % 8));
        ++bits_;
    }
}

void BitWriter::Coded(Code code, int value) {
    const CodeBook &book = Book(code);
    const CodeWord *word =
        value >= 0 && value < kMostValues && book.byValue[size_t(value)].bits ? &book.byValue[size_t(value)]
                                                                             : nullptr;
    auto put = [this](const CodeWord &w) {
        for (int i = w.bits - 1; i >= 0; --i) Bit((w.word >> i) & 1);
    };
    if (word) {
        put(*word);
        return;
    }
    put(book.escape);
    const int width = WidthOf(value);
    Bits(uint32_t(width - 1), 3);
    Bits(uint32_t(value), width);
}

int PositionCode(int position) {
    int coded = 0;
    while (coded + 1 < kPositionCodes && PositionBase(coded + 1) <= position) ++coded;
    return coded;
}

void BitWriter::Position(Code code, int position) {
    const int coded = PositionCode(position);
    Coded(code, coded);
    Bits(uint32_t(position - PositionBase(coded)), PositionExtraBits(coded));
}

int CodedBits(Code code, int value) {
    const CodeBook &book = Book(code);
    if (value >= 0 && value < kMostValues && book.byValue[size_t(value)].bits)
        return book.byValue[size_t(value)].bits;
    if (value < 0 || value > 255) return 0;
    return book.escape.bits + 3 + WidthOf(value);
}

int PositionBits(Code code, int position) {
    const int coded = PositionCode(position);
    return CodedBits(code, coded) + PositionExtraBits(coded);
}

}  // namespace qtml::qdm2

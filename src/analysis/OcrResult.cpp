#include "analysis/OcrResult.h"

#include <QHashFunctions>
#include <QStringList>

namespace vesk {
namespace {

// Adding 0.0 turns -0.0 into +0.0, so that a zero of either sign hashes alike.
size_t hashRect(const QRectF& rect, size_t seed) {
    const QRectF r = rect.normalized();
    return qHashMulti(seed, r.x() + 0.0, r.y() + 0.0, r.width() + 0.0, r.height() + 0.0);
}

} // namespace

bool OcrTextBlock::operator==(const OcrTextBlock& other) const {
    // Exact, unlike QRectF's fuzzy ==, so that equal blocks always hash alike.
    const QRectF a = normalizedBoundingBox.normalized();
    const QRectF b = other.normalizedBoundingBox.normalized();
    return text == other.text && a.x() == b.x() && a.y() == b.y() && a.width() == b.width() &&
           a.height() == b.height();
}

OcrResult OcrResult::fromBlocks(std::vector<OcrTextBlock> blocks) {
    QStringList lines;
    lines.reserve(qsizetype(blocks.size()));
    for (const OcrTextBlock& block : blocks)
        lines << block.text;
    return OcrResult{lines.join(QLatin1Char('\n')), std::move(blocks)};
}

size_t qHash(const OcrTextBlock& block, size_t seed) {
    return hashRect(block.normalizedBoundingBox, qHash(block.text, seed));
}

size_t qHash(const OcrResult& result, size_t seed) {
    size_t h = qHash(result.text, seed);
    for (const OcrTextBlock& block : result.blocks)
        h = qHash(block, h);
    return h;
}

} // namespace vesk

#pragma once

#include <QRectF>
#include <QString>

#include <vector>

namespace vesk {

// One recognised line of text and where it lies: a box in fractions of the image's width
// and height with the origin at the image's lower-left corner, y growing upwards (the
// stored y-up form).
struct OcrTextBlock {
    QString text; // never empty
    QRectF normalizedBoundingBox;

    // Boxes compare as standardised rectangles (negative sizes turned around).
    bool operator==(const OcrTextBlock& other) const;
};

// The outcome of one recognition: the blocks in reading order and their texts joined with
// a line feed (none after the last). Empty for "no text found" and for every failure.
struct OcrResult {
    QString text;
    std::vector<OcrTextBlock> blocks;

    // The result of `blocks`, already in reading order, with the joined text.
    static OcrResult fromBlocks(std::vector<OcrTextBlock> blocks);
    bool isEmpty() const { return text.isEmpty() && blocks.empty(); }
    bool operator==(const OcrResult& other) const = default;
};

size_t qHash(const OcrTextBlock& block, size_t seed = 0);
size_t qHash(const OcrResult& result, size_t seed = 0);

} // namespace vesk

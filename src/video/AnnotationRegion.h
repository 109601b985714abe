#pragma once

#include "foundation/Error.h"
#include "layers/ArrowLayer.h"
#include "layers/CodableColor.h"
#include "video/VideoVocabularies.h"

#include <QRectF>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace vesk {

// An annotation drawn over the video while the playhead is inside its range (seconds of
// the source movie).
struct AnnotationRegion {
    QUuid id = QUuid::createUuid(); // an image annotation's file is named after it
    double startSec = 0;
    double endSec = 0;
    AnnotationKind kind = AnnotationKind::text;
    // Origin and size as fractions (0…1) of the video frame's width and height.
    QRectF rect;
    // The text of a text or callout annotation; for a shape, the tool that made it
    // ("rect", "ellipse" or "polygon").
    std::optional<QString> text;
    // An image annotation's bare file name, in the project's folder.
    std::optional<QString> imageFileName;
    // The stored colour; none when the stored list does not hold exactly four numbers.
    // Such a colour is drawn in the kind's fallback (a spotlight dims by 0.58), and the
    // list itself is kept in unreadableColorRGBA and written back as it was read, so that
    // merely showing a damaged project rewrites nothing. Setting a colour replaces it.
    std::optional<CodableColor> colorRGBA = CodableColor{0, 0, 0, 1};
    // The stored list while colorRGBA is none; ignored otherwise.
    std::vector<double> unreadableColorRGBA;
    // Text size of text and callouts; stroke width of arrows, lines and shapes.
    double fontSize = 0;
    std::optional<QString> lineStyleRaw;      // an ArrowLineStyle raw value
    std::optional<QString> arrowHeadStyleRaw; // an ArrowHeadStyle raw value
    std::optional<QString> lineDirectionRaw;  // "upRight", "upLeft", "downRight", "downLeft"

    // The head style named by arrowHeadStyleRaw; without a valid one: none for a line,
    // end for every other kind.
    ArrowHeadStyle arrowHeadStyle() const;

    // Every field, the rectangle exactly.
    bool operator==(const AnnotationRegion& other) const;

    nlohmann::json toJson() const;
    // A "kind" outside AnnotationKind makes the record unreadable. A "colorRGBA" list of
    // numbers that does not hold exactly four reads as no colour, the list kept as read.
    static Result<AnnotationRegion> fromJson(const nlohmann::json& json, const QString& path = {});
};

} // namespace vesk

#include "video/view/timeline/TimelinePainting.h"

#include <QFontDatabase>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>
#include <tuple>

namespace vesk::TimelinePainting {

QFont systemFont(double pixelSize, QFont::Weight weight) {
    // The same QFont object each time, so its font engine is looked up once and not on
    // every paint of every span; a change of the desktop's font makes new ones.
    struct Entry {
        QFont base;
        QFont font;
    };
    static std::map<std::pair<int, int>, Entry> fonts;
    const QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const std::pair<int, int> key{std::max(1, qRound(pixelSize)), static_cast<int>(weight)};
    auto it = fonts.find(key);
    if (it == fonts.end() || !(it->second.base == base) || it->second.base.resolveMask() != base.resolveMask()) {
        QFont font = base;
        font.setPixelSize(key.first);
        font.setWeight(weight);
        it = fonts.insert_or_assign(key, Entry{base, font}).first;
    }
    return it->second.font;
}

QFont monospacedDigitFont(double pixelSize, QFont::Weight weight) {
    // The desktop's sans fonts (DejaVu, Noto, Cantarell) already give digits one width.
    return systemFont(pixelSize, weight);
}

namespace {

void drawSpanBackground(QPainter& painter, const QRectF& bounds, const QColor& fill, bool selected, double grip,
                        const QColor& gripColour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Straight to the paint engine, which builds the outline from its points; a
    // QPainterPath's arcs cost a trigonometric curve fit per corner of every span.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, kCornerRadius, kCornerRadius);
    if (selected) {
        // The border lies inside the bounds, as a layer's border does.
        QPainterPath inner;
        inner.addRoundedRect(bounds.adjusted(1, 1, -1, -1), kCornerRadius - 1, kCornerRadius - 1);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(inner);
    }
    painter.restore();
    if (grip > 0) {
        const double w = bounds.width();
        const double gw = std::min(grip, w);
        painter.fillRect(QRectF(bounds.left(), bounds.top(), gw, bounds.height()), gripColour);
        painter.fillRect(QRectF(bounds.left() + std::max(w - grip, 0.0), bounds.top(), gw, bounds.height()),
                         gripColour);
    }
}

// Backgrounds up to this wide (device pixels) come from the picture cache below.
constexpr double kSpriteMaxWidth = 64;
constexpr double kSpriteMaxHeight = 64;
// Positions and sizes are kept to a quarter of a pixel: closer than the eye or the
// antialiasing can tell apart.
constexpr double kSpriteSteps = 4;
constexpr std::size_t kSpriteCacheSize = 1024;

} // namespace

void fillSpan(QPainter& painter, const QRectF& bounds, const QColor& fill, bool selected, double grip,
              const QColor& gripColour) {
    // A crowded row at a low zoom shows a thousand narrow spans, and every zoom step
    // moves all of them: an antialiased rounded outline per span per step costs several
    // times a picture of it. Narrow, unselected backgrounds are therefore drawn from a
    // small picture per size, colour and quarter-pixel phase, placed on whole device
    // pixels, which gives the pixels the outline itself would.
    const QTransform device = painter.deviceTransform();
    const QRectF at = device.mapRect(bounds);
    if (selected || device.type() > QTransform::TxTranslate || !(at.width() > 0 && at.height() > 0) ||
        at.width() > kSpriteMaxWidth || at.height() > kSpriteMaxHeight || !std::isfinite(at.x()) ||
        !std::isfinite(at.y()) || std::abs(at.x()) > 1e6 || std::abs(at.y()) > 1e6) {
        drawSpanBackground(painter, bounds, fill, selected, grip, gripColour);
        return;
    }
    const auto split = [](double v, int& whole, int& phase) {
        whole = static_cast<int>(std::floor(v));
        phase = static_cast<int>(std::lround((v - whole) * kSpriteSteps));
        if (phase == static_cast<int>(kSpriteSteps)) {
            ++whole;
            phase = 0;
        }
    };
    int x = 0, y = 0, phaseX = 0, phaseY = 0;
    split(at.x(), x, phaseX);
    split(at.y(), y, phaseY);
    const int w = std::max(static_cast<int>(std::lround(at.width() * kSpriteSteps)), 1);
    const int h = std::max(static_cast<int>(std::lround(at.height() * kSpriteSteps)), 1);
    const int g = grip > 0 ? std::max(static_cast<int>(std::lround(grip * kSpriteSteps)), 1) : 0;
    using Key = std::tuple<int, int, int, int, QRgb, int, QRgb>;
    // Painted on the GUI thread only.
    static std::map<Key, QImage> sprites;
    const Key key{phaseX, phaseY, w, h, fill.rgba(), g, g > 0 ? gripColour.rgba() : 0};
    auto it = sprites.find(key);
    if (it == sprites.end()) {
        if (sprites.size() >= kSpriteCacheSize)
            sprites.clear();
        const QRectF local(phaseX / kSpriteSteps, phaseY / kSpriteSteps, w / kSpriteSteps, h / kSpriteSteps);
        QImage sprite(static_cast<int>(std::ceil(local.right())) + 1, static_cast<int>(std::ceil(local.bottom())) + 1,
                      QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        QPainter p(&sprite);
        drawSpanBackground(p, local, fill, false, g / kSpriteSteps, gripColour);
        p.end();
        it = sprites.emplace(key, std::move(sprite)).first;
    }
    painter.save();
    painter.resetTransform();
    // What is left is the widget's offset in its window: whole pixels.
    const QTransform offset = painter.deviceTransform();
    if (offset.type() > QTransform::TxTranslate || offset.dx() != std::floor(offset.dx()) ||
        offset.dy() != std::floor(offset.dy())) {
        painter.restore();
        drawSpanBackground(painter, bounds, fill, false, grip, gripColour);
        return;
    }
    painter.drawImage(QPointF(x - offset.dx(), y - offset.dy()), it->second);
    painter.restore();
}

QBrush hatchBrush(double height, double pitch, const QColor& colour, double lineWidth) {
    const int w = std::max(static_cast<int>(std::lround(pitch)), 1);
    const int h = std::clamp(static_cast<int>(std::ceil(height)), 1, 4096);
    using Key = std::tuple<int, int, QRgb, int>;
    // Painted on the GUI thread only; the timeline asks for a handful of kinds.
    static std::map<Key, QImage> tiles;
    const Key key{w, h, colour.rgba(), static_cast<int>(std::lround(lineWidth * 16))};
    auto it = tiles.find(key);
    if (it == tiles.end()) {
        if (tiles.size() > 64)
            tiles.clear();
        QImage tile(w, h, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(colour, lineWidth));
        // Every line that can touch the tile, so that its edges join the next tile's.
        const double reach = height + lineWidth + w;
        for (double x = -std::ceil(reach / w) * w; x < w + lineWidth; x += w)
            painter.drawLine(QPointF(x, height), QPointF(x + height, 0));
        painter.end();
        it = tiles.emplace(key, std::move(tile)).first;
    }
    return QBrush(it->second);
}

QString visiblePrefix(const QString& text, const QFontMetricsF& metrics, double width) {
    // No glyph is narrower than a quarter of the font's average width here; a generous
    // bound keeps what shows and drops the rest.
    if (text.size() <= 8)
        return text;
    const double perChar = std::max(metrics.averageCharWidth() * 0.25, 1.0);
    const qsizetype keep = static_cast<qsizetype>(std::clamp(width / perChar + 4, 8.0, 4096.0));
    if (text.size() <= keep)
        return text;
    qsizetype cut = keep;
    // Never split a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

namespace {

// The widths Qt's elision compares, kept per font and text: every zoom step draws every
// title again at a new width, and measuring each costs a shaping of its text.
struct TitleWidths {
    QFont font;
    // In 1/64 pixel, as Qt's text engine measures.
    int ellipsis = 0;
    std::unordered_map<QString, int> texts;
};

TitleWidths& titleWidths(const QFont& font, const QFontMetricsF& metrics) {
    // Painted on the GUI thread only; the timeline sets its titles in a few fonts.
    static std::vector<TitleWidths> fonts;
    for (TitleWidths& w : fonts)
        if (w.font == font)
            return w;
    if (fonts.size() > 16)
        fonts.clear();
    TitleWidths w;
    w.font = font;
    // Qt cuts with the ellipsis character where the font has it, else with three dots.
    const QChar ellipsis(0x2026);
    w.ellipsis = static_cast<int>(std::lround(
        64 * (metrics.inFont(ellipsis) ? metrics.horizontalAdvance(ellipsis) : metrics.horizontalAdvance(QStringLiteral("...")))));
    fonts.push_back(std::move(w));
    return fonts.back();
}

int textWidth(TitleWidths& widths, const QFontMetricsF& metrics, const QString& text) {
    auto it = widths.texts.find(text);
    if (it == widths.texts.end()) {
        if (widths.texts.size() > 4096)
            widths.texts.clear();
        it = widths.texts.emplace(text, static_cast<int>(std::lround(64 * metrics.horizontalAdvance(text)))).first;
    }
    return it->second;
}

} // namespace

void drawTitle(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
               Qt::Alignment alignment) {
    if (rect.width() <= 0 || rect.height() <= 0 || text.isEmpty())
        return;
    const QFontMetricsF metrics(font);
    const QString prefix = visiblePrefix(text, metrics, rect.width());
    // What QFontMetricsF::elidedText gives, decided from kept widths where it can be: the
    // text itself when it fits or is one character, nothing when not even the ellipsis
    // fits; only a text that has to be cut is handed to it. (Widths compare in 1/64 pixel,
    // the width given cut towards zero, as there.)
    TitleWidths& widths = titleWidths(font, metrics);
    const int available = static_cast<int>(rect.width() * 64);
    QString shown;
    // A text with Qt's length-variant separator is left to Qt whole.
    if (prefix.contains(QChar(0x9c)))
        shown = metrics.elidedText(prefix, Qt::ElideRight, rect.width());
    else if (prefix.size() <= 1 || textWidth(widths, metrics, prefix) <= available)
        shown = prefix;
    else if (available < widths.ellipsis)
        return;
    else
        shown = metrics.elidedText(prefix, Qt::ElideRight, rect.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

} // namespace vesk::TimelinePainting

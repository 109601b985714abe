/*
 * Supplies the data behind the font and text style controls: menu items, quick colours and
 * conversions between stored and shown values. fontMenuItems walks fontFamilies, adds an entry for
 * a bound family outside that list and sends that entry's title through readableTitle. The family
 * list and the quick colours are statics built on first use and handed out by reference, and no
 * other state is kept.
 */
#include "inspector/TypographyModel.h"

#include "foundation/Localization.h"
#include "foundation/SystemColors.h"

#include <QFont>
#include <QFontInfo>

#include <cmath>

namespace vesk::TypographyModel {

const QStringList& fontFamilies() {
    static const QStringList families{
        QString(),
        QStringLiteral("Helvetica"),
        QStringLiteral("Helvetica Neue"),
        QStringLiteral("Arial"),
        QStringLiteral("Times New Roman"),
        QStringLiteral("Menlo"),
        QStringLiteral("Courier New"),
        QStringLiteral("Avenir Next"),
        QStringLiteral("PingFang SC"),
        QStringLiteral("PingFang TC"),
    };
    return families;
}

namespace {

// A family name from a document is shown, never interpreted: control characters would
// break the menu's line, and a name of any length must not widen the inspector.
QString readableTitle(const QString& family) {
    QString title;
    title.reserve(std::min<qsizetype>(family.size(), kMaxExtraTitle + 1));
    for (const QChar c : family) {
        if (title.size() >= kMaxExtraTitle) {
            // Reached only when a 41st character follows: the title drops from 40 to 39, and the
            // ellipsis brings it back to 40. A name of exactly 40 characters is shown whole.
            title.chop(1);
            title += QChar(0x2026);
            return title;
        }
        // The format category includes invisible marks such as those that switch text direction.
        // Each hit is replaced one for one, so the length count above still holds.
        const QChar::Category category = c.category();
        const bool control = category == QChar::Other_Control || category == QChar::Other_Format ||
                             category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
        title += control ? QChar(0xFFFD) : c;
    }
    return title;
}

} // namespace

std::vector<FontMenuItem> fontMenuItems(const QString& bound) {
    std::vector<FontMenuItem> items;
    // The desktop family may be a fontconfig alias ("Sans Serif"); the tooltip names the
    // family that really draws.
    const QString desktop = QFontInfo(QFont(systemFontFamily())).family();
    for (const QString& family : fontFamilies()) {
        FontMenuItem item;
        item.family = family;
        if (family.isEmpty()) {
            item.title = localized("System");
        } else {
            item.title = family;
            if (!isInstalledFontFamily(family))
                item.toolTip = localized("Not installed: drawn with %1").arg(desktop);
        }
        items.push_back(std::move(item));
    }
    // Guarantees that some item carries the bound key, so the menu can show it as current. The
    // comparison is case sensitive: "arial" gets an entry of its own beside "Arial".
    if (!fontFamilies().contains(bound)) {
        FontMenuItem item;
        item.family = bound;
        item.title = readableTitle(bound);
        item.extra = true;
        if (!isInstalledFontFamily(bound))
            item.toolTip = localized("Not installed: drawn with %1").arg(desktop);
        items.push_back(std::move(item));
    }
    return items;
}

std::array<TextFontWeight, 5> weights() { return TextFontWeights::allCases(); }

TextLineStyle shownLineStyle(const std::optional<TextLineStyle>& stored) { return stored.value_or(TextLineStyle::single); }

std::optional<TextLineStyle> storedLineStyle(TextLineStyle picked) {
    // Picking single leaves the same stored value as never picking a style, and shownLineStyle
    // turns it back into single.
    if (picked == TextLineStyle::single)
        return std::nullopt;
    return picked;
}

// The comparison is strict, so an alpha of exactly 0.01 counts as no background.
bool hasTextBackground(const CodableColor& color) { return color.a > 0.01; }

const std::array<CodableColor, 4>& labeledRowSwatches() {
    static const std::array<CodableColor, 4> swatches{{
        {1, 1, 1, 1},
        {0, 0, 0, 1},
        {0.93, 0.27, 0.27, 1},
        {0.22, 0.56, 0.96, 1},
    }};
    return swatches;
}

const std::array<CodableColor, 3>& textBackgroundSwatches() {
    // The inspector is dark, so the desktop yellow is its dark variant.
    static const std::array<CodableColor, 3> swatches{{
        CodableColor::fromQColor(SystemColors::dark(SystemColor::yellow)),
        {1, 1, 1, 1},
        {0, 0, 0, 1},
    }};
    return swatches;
}

const std::array<CodableColor, 2>& calloutTextColors() {
    static const std::array<CodableColor, 2> colors{{{1, 1, 1, 1}, {0, 0, 0, 1}}};
    return colors;
}

CodableColor shownColor(const CodableColor& color) {
    // One bad component, alpha or an infinity included, blackens the whole colour. Finite values
    // outside 0 to 1 pass through unchanged.
    if (!std::isfinite(color.r) || !std::isfinite(color.g) || !std::isfinite(color.b) || !std::isfinite(color.a))
        return {0, 0, 0, 1};
    return color;
}

} // namespace vesk::TypographyModel

#include "layers/TextStyle.h"

#include "foundation/Localization.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// The size the font system uses when it is asked for none.
constexpr double kStandardFontSize = 13;
// Text beyond this size is drawn at it; it keeps a damaged value from asking the font
// engine for glyphs the size of a building.
constexpr double kLargestFontSize = 4096;

} // namespace

double TextAligns::lineOffsetFactor(TextAlign align) {
    switch (align) {
    case TextAlign::left: return 0;
    case TextAlign::center: return 0.5;
    case TextAlign::right: return 1;
    }
    return 0;
}

QString TextFontWeights::displayName(TextFontWeight weight) {
    switch (weight) {
    case TextFontWeight::regular: return localized("Regular");
    case TextFontWeight::medium: return localized("Medium");
    case TextFontWeight::semibold: return localized("Semibold");
    case TextFontWeight::bold: return localized("Bold");
    case TextFontWeight::heavy: return localized("Heavy");
    }
    return {};
}

QFont::Weight TextFontWeights::systemWeight(TextFontWeight weight) {
    switch (weight) {
    case TextFontWeight::regular: return QFont::Normal;
    case TextFontWeight::medium: return QFont::Medium;
    case TextFontWeight::semibold: return QFont::DemiBold;
    case TextFontWeight::bold: return QFont::Bold;
    case TextFontWeight::heavy: return QFont::ExtraBold;
    }
    return QFont::Normal;
}

int TextFontWeights::fontManagerWeight(TextFontWeight weight) {
    switch (weight) {
    case TextFontWeight::regular: return 5;
    case TextFontWeight::medium: return 6;
    case TextFontWeight::semibold: return 8;
    case TextFontWeight::bold: return 9;
    case TextFontWeight::heavy: return 12;
    }
    return 5;
}

QFont::Weight TextFontWeights::qtWeightForFontManagerWeight(int weight) {
    // 0–15 with 5 regular and 9 bold; the steps between follow the usual face names.
    static constexpr std::array<QFont::Weight, 16> kWeights{
        QFont::Thin,     QFont::Thin,   QFont::ExtraLight, QFont::Light,     QFont::Light,    QFont::Normal,
        QFont::Medium,   QFont::Medium, QFont::DemiBold,   QFont::Bold,      QFont::ExtraBold, QFont::ExtraBold,
        QFont::Black,    QFont::Black,  QFont::Black,      QFont::Black,
    };
    return kWeights[static_cast<std::size_t>(std::clamp(weight, 0, 15))];
}

QString systemFontFamily() { return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(); }

bool isInstalledFontFamily(const QString& family) {
    return !family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

LayoutFont resolveTextFont(double size, TextFontWeight weight, const QString& family, bool italic) {
    const double wanted = std::isfinite(size) && size > 0 ? std::min(size, kLargestFontSize) : kStandardFontSize;
    const bool named = isInstalledFontFamily(family);
    QFont font(named ? family : systemFontFamily());
    font.setWeight(named ? TextFontWeights::qtWeightForFontManagerWeight(TextFontWeights::fontManagerWeight(weight))
                         : TextFontWeights::systemWeight(weight));
    font.setItalic(italic);
    // Unhinted outlines scale linearly, so the whole-pixel layout can be scaled to the
    // requested size, and glyph runs line up with the glyph outlines drawn from them.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    const int pixels = std::max(1, static_cast<int>(std::lround(wanted)));
    font.setPixelSize(pixels);
    return {font, wanted / pixels, wanted};
}

} // namespace vesk

#include "inspector/view/InspectorAccent.h"

#include "ui/FusionAppearance.h"

namespace vesk {

QColor inspectorAccentColor() {
    static const QColor accent = FusionAppearance::darkPalette().color(QPalette::Active, QPalette::Highlight);
    return accent;
}

CodableColor inspectorAccent() { return CodableColor::fromQColor(inspectorAccentColor()); }

} // namespace vesk

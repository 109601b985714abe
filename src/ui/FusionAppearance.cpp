/*
 * Puts the application in a light or dark palette on the Fusion style. applyAppearance stores the
 * mode and applies it at once; in system mode it asks the desktop scheme for its preference, and
 * the handler connected in the constructor follows later changes. Both ways end in applyPalette,
 * which replaces the palette of the whole application. The scheme is held by reference, so it must
 * stay alive as long as applyAppearance can be called.
 */
#include "ui/FusionAppearance.h"

#include "platform/DesktopColorScheme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace vesk {

FusionAppearance::FusionAppearance(DesktopColorScheme& scheme, QObject* parent) : QObject(parent), m_scheme(scheme) {
    connect(&m_scheme, &DesktopColorScheme::changed, this, [this](DesktopColorScheme::Preference preference) {
        // A change reported under a fixed light or dark mode can be ignored, since switching to
        // system reads the preference afresh.
        if (m_mode == AppearanceMode::system)
            applyPalette(preference == DesktopColorScheme::Preference::dark);
    });
}

void FusionAppearance::applyAppearance(AppearanceMode mode) {
    m_mode = mode;
    switch (mode) {
    case AppearanceMode::light: applyPalette(false); break;
    case AppearanceMode::dark: applyPalette(true); break;
    case AppearanceMode::system:
        // Any preference other than dark gives the light palette.
        applyPalette(m_scheme.read() == DesktopColorScheme::Preference::dark);
        break;
    }
}

namespace {

// Every text role reaches 4.5 : 1 against the backgrounds it is drawn on, in each colour
// group: a disabled item is told apart by its dimmer text, not by being unreadable.
void setActive(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
}

void setEvery(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    setActive(palette, role, colour);
    palette.setColor(QPalette::Disabled, role, colour);
}

} // namespace

QPalette FusionAppearance::lightPalette() {
    // This style instance only supplies its standard palette and is deleted on return; if it
    // cannot be created, a default palette is the starting point.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette = fusion ? fusion->standardPalette() : QPalette();
    // Fusion's own selection blue, its grey disabled text and its half-transparent
    // placeholders are all below 4.5 : 1; the rest of its light palette is kept.
    setEvery(palette, QPalette::PlaceholderText, QColor(96, 96, 96));
    setActive(palette, QPalette::Highlight, QColor(30, 110, 200));
    setEvery(palette, QPalette::HighlightedText, Qt::white);
    setEvery(palette, QPalette::LinkVisited, QColor(128, 0, 160));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(100, 100, 100));
    // The highlighted text is white in the disabled group too, and on this grey it reaches about
    // 5.9 : 1.
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(100, 100, 100));
    return palette;
}

QPalette FusionAppearance::darkPalette() {
    const QColor text(232, 232, 232);
    const QColor disabledText(165, 165, 165);
    QPalette palette;
    setEvery(palette, QPalette::Window, QColor(44, 44, 46));
    setActive(palette, QPalette::WindowText, text);
    setEvery(palette, QPalette::Base, QColor(30, 30, 32));
    setEvery(palette, QPalette::AlternateBase, QColor(40, 40, 43));
    setEvery(palette, QPalette::ToolTipBase, QColor(58, 58, 60));
    setEvery(palette, QPalette::ToolTipText, text);
    setEvery(palette, QPalette::PlaceholderText, QColor(160, 160, 160));
    setActive(palette, QPalette::Text, text);
    // Its lightness is about 55, under the 128 at which ChoiceButton switches to its light blue
    // fill.
    setEvery(palette, QPalette::Button, QColor(54, 54, 57));
    setActive(palette, QPalette::ButtonText, text);
    setEvery(palette, QPalette::BrightText, QColor(255, 92, 92));
    setEvery(palette, QPalette::Light, QColor(78, 78, 82));
    setEvery(palette, QPalette::Midlight, QColor(64, 64, 68));
    setEvery(palette, QPalette::Mid, QColor(38, 38, 40));
    setEvery(palette, QPalette::Dark, QColor(24, 24, 26));
    setEvery(palette, QPalette::Shadow, QColor(8, 8, 8));
    setActive(palette, QPalette::Highlight, QColor(30, 100, 180));
    setActive(palette, QPalette::HighlightedText, Qt::white);
    setEvery(palette, QPalette::Link, QColor(100, 170, 255));
    setEvery(palette, QPalette::LinkVisited, QColor(170, 140, 255));
    // The roles given through setActive above get their disabled colours from here to the end.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(220, 220, 220));
    return palette;
}

void FusionAppearance::applyPalette(bool dark) {
    // Setting a style replaces the style object and polishes widgets again, so it is skipped when
    // Fusion already runs and a mode change only swaps the palette.
    if (QApplication::style()->name().compare(QLatin1StringView("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
}

} // namespace vesk

#include "moc_FusionAppearance.cpp"

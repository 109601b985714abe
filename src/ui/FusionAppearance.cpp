#include "ui/FusionAppearance.h"

#include "platform/DesktopColorScheme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace vesk {

FusionAppearance::FusionAppearance(DesktopColorScheme& scheme, QObject* parent) : QObject(parent), m_scheme(scheme) {
    connect(&m_scheme, &DesktopColorScheme::changed, this, [this](DesktopColorScheme::Preference preference) {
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
        applyPalette(m_scheme.read() == DesktopColorScheme::Preference::dark);
        break;
    }
}

QPalette FusionAppearance::lightPalette() {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion ? fusion->standardPalette() : QPalette();
}

QPalette FusionAppearance::darkPalette() {
    const QColor text(232, 232, 232);
    const QColor disabledText(128, 128, 128);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(44, 44, 46));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(30, 30, 32));
    palette.setColor(QPalette::AlternateBase, QColor(40, 40, 43));
    palette.setColor(QPalette::ToolTipBase, QColor(58, 58, 60));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(54, 54, 57));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(255, 92, 92));
    palette.setColor(QPalette::Light, QColor(78, 78, 82));
    palette.setColor(QPalette::Midlight, QColor(64, 64, 68));
    palette.setColor(QPalette::Mid, QColor(38, 38, 40));
    palette.setColor(QPalette::Dark, QColor(24, 24, 26));
    palette.setColor(QPalette::Shadow, QColor(8, 8, 8));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(100, 170, 255));
    palette.setColor(QPalette::LinkVisited, QColor(170, 140, 255));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 74));
    return palette;
}

void FusionAppearance::applyPalette(bool dark) {
    if (QApplication::style()->name().compare(QLatin1StringView("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
}

} // namespace vesk

#include "moc_FusionAppearance.cpp"

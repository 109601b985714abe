#pragma once

#include "foundation/AppearanceMode.h"

#include <QObject>
#include <QPalette>

namespace vesk {

class DesktopColorScheme;

// Puts the appearance into effect on the Fusion style: our light or dark palette, or for
// "system" the one the desktop's colour-scheme preference asks for (light when the desktop
// states none or cannot be asked). While the mode is "system" it follows the desktop's
// changes as they happen.
class FusionAppearance : public QObject, public AppearanceApplier {
    Q_OBJECT
public:
    // `scheme` must outlive this object.
    explicit FusionAppearance(DesktopColorScheme& scheme, QObject* parent = nullptr);

    void applyAppearance(AppearanceMode mode) override;

    static QPalette lightPalette();
    static QPalette darkPalette();

private:
    void applyPalette(bool dark);

    DesktopColorScheme& m_scheme;
    AppearanceMode m_mode = AppearanceMode::system;
};

} // namespace vesk

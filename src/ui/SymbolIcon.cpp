/*
 * Renders a symbol for two icon modes at two scales into one QIcon, giving up with a null icon as
 * soon as one rendering fails.
 */
#include "ui/SymbolIcon.h"

#include "layers/SymbolCatalog.h"

#include <QPixmap>

namespace vesk {

QIcon symbolIcon(const QString& name, const QPalette& palette, QSize size) {
    QIcon icon;
    const std::pair<QIcon::Mode, QColor> modes[] = {
        {QIcon::Normal, palette.color(QPalette::Active, QPalette::ButtonText)},
        {QIcon::Disabled, palette.color(QPalette::Disabled, QPalette::ButtonText)},
    };
    for (const auto& [mode, color] : modes) {
        for (const int scale : {1, 2}) {
            const QImage image = SymbolCatalog::render(name, size * scale, color);
            if (image.isNull())
                return {};
            QPixmap pixmap = QPixmap::fromImage(image);
            // Marks the double-size rendering as such, so a 32-pixel image still counts as 16
            // wide.
            pixmap.setDevicePixelRatio(scale);
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

} // namespace vesk

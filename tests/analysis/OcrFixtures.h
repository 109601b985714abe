#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace vesk::test {

// One text drawn into a panel: what it says, and where its ink lies in the panel's pixels.
struct DrawnText {
    QString text;
    QRect inkBox;
};

// A panel drawn with QPainter in a DejaVu face, so its text is known.
struct DrawnPanel {
    QImage image;
    std::vector<DrawnText> texts;
};

struct PanelText {
    QString text;
    QPoint at; // the baseline's left end, in logical pixels
};

// Draws `texts` in `family` at `pixelSize` on a panel of `logicalSize`, at `scale` device
// pixels per logical pixel, dark on light (or light on dark).
DrawnPanel drawPanel(QSize logicalSize, const std::vector<PanelText>& texts, const QString& family = "DejaVu Sans",
                     int pixelSize = 16, double scale = 1, bool dark = false);

} // namespace vesk::test

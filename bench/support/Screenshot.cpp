/*
 * Paints a fixed 4K desktop in two stages. QPainter first draws the top bar, an editor window and
 * a browser window, then a loop writes a computed photograph straight into the pixels of the
 * browser window. One seeded generator serves both the code colours and the photograph's grain, so
 * the order and number of its draws are part of the picture.
 */
#include "support/Screenshot.h"

#include <QFont>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vesk::bench {

QImage drawScreenshot() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(QColor(236, 238, 242));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(0, 0, 3840, 56, QColor(40, 42, 48)); // top bar
    p.setPen(QColor(230, 230, 235));
    // Glyph shapes depend on the fonts installed: without the DejaVu families Qt substitutes
    // others, and the pixels differ.
    QFont ui(QStringLiteral("DejaVu Sans"));
    ui.setPixelSize(22);
    p.setFont(ui);
    p.drawText(QRect(24, 0, 800, 56), Qt::AlignVCenter, QStringLiteral("Files   Edit   View   Window   Help"));
    // Editor window with a sidebar and code.
    const QRect editor(60, 110, 2000, 1960);
    p.fillRect(editor, Qt::white);
    p.fillRect(QRect(editor.topLeft(), QSize(editor.width(), 48)), QColor(246, 246, 248));
    p.fillRect(QRect(editor.left(), editor.top() + 48, 360, editor.height() - 48), QColor(243, 244, 247));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(20);
    // The 62 code lines draw from this generator first. One more or one fewer draw there shifts
    // the grain of the whole photograph.
    QRandomGenerator random(42);
    p.setFont(ui);
    for (int i = 0; i < 60; ++i) {
        p.setPen(QColor(60, 64, 72));
        // The multiplication scatters the numbers, so neighbouring names differ: i = 0, 1, 2 gives
        // 0, 919, 838.
        p.drawText(editor.left() + 28, editor.top() + 90 + i * 30, QStringLiteral("folder-item-%1.cpp").arg(i * 7919 % 1000));
    }
    p.setFont(mono);
    const QStringList code{QStringLiteral("for (int y = 0; y < image.height(); ++y) {"),
                           QStringLiteral("    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));"),
                           QStringLiteral("    total += std::accumulate(row, row + image.width(), 0u);"),
                           QStringLiteral("}"), QStringLiteral("// Keep the whole band in memory: it is small."),
                           QStringLiteral("return Result<void>(); // done")};
    const QColor syntax[] = {QColor(30, 30, 30), QColor(160, 30, 120), QColor(20, 110, 40), QColor(30, 80, 180)};
    for (int line = 0; line < 62; ++line) {
        p.setPen(QColor(150, 150, 160));
        p.drawText(editor.left() + 380, editor.top() + 90 + line * 30, QString::number(line + 1));
        p.setPen(syntax[random.bounded(4)]);
        // The indent repeats every 4 lines and the text every 6, so a pairing of the two returns
        // only after 12 lines.
        p.drawText(editor.left() + 440 + 40 * (line % 4), editor.top() + 90 + line * 30, code[line % code.size()]);
    }
    // A browser window with a paragraph, buttons and a photograph.
    const QRect browser(2120, 110, 1660, 1960);
    p.fillRect(browser, Qt::white);
    p.fillRect(QRect(browser.topLeft(), QSize(browser.width(), 90)), QColor(222, 225, 231));
    p.setFont(ui);
    p.setPen(QColor(35, 35, 40));
    const QString paragraph = QStringLiteral(
        "Screenshots mix flat interface colours, sharp text and photographs. A good PNG writer keeps every "
        "pixel while the file stays small, and does it quickly enough that saving never makes anyone wait.");
    // Blocks are 140 tall and 150 apart, so the last ends at y 840, above the buttons at 870.
    for (int block = 0; block < 4; ++block)
        p.drawText(QRect(browser.left() + 60, browser.top() + 140 + block * 150, browser.width() - 120, 140),
                   Qt::TextWordWrap, paragraph);
    for (int b = 0; b < 5; ++b) {
        const QRect button(browser.left() + 60 + b * 300, browser.top() + 760, 260, 64);
        p.setBrush(b == 0 ? QColor(40, 110, 230) : QColor(240, 241, 244));
        p.setPen(QColor(200, 202, 208));
        p.drawRoundedRect(button, 12, 12);
        // The pen drew the button's outline just before, so it is set again for the label: white
        // on the blue first button, dark on the others.
        p.setPen(b == 0 ? Qt::white : QColor(40, 40, 45));
        p.drawText(button, Qt::AlignCenter, QStringLiteral("Button %1").arg(b + 1));
    }
    // Painting ends here, before the loop below writes to the image memory directly.
    p.end();
    // The photograph: soft light, a horizon and grain.
    const QRect photo(browser.left() + 60, browser.top() + 880, browser.width() - 120, 1000);
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in both loops.
    for (int y = photo.top(); y <= photo.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = double(y - photo.top()) / photo.height();
        for (int x = photo.left(); x <= photo.right(); ++x) {
            const double u = double(x - photo.left()) / photo.width();
            // A hard horizon: v is the row's offset divided by 1000, so the first 550 rows are sky
            // and the other 450 are hills.
            const double sky = v < 0.55 ? 1.0 : 0.0;
            const double hills = 0.5 + 0.5 * std::sin(u * 9 + std::sin(v * 5) * 2);
            // One value from -6 to 6 is added to all three channels, so the grain changes a
            // pixel's brightness and hardly its hue.
            const int grain = int(random.bounded(13)) - 6;
            const int r = int(sky * (120 + 100 * v) + (1 - sky) * (60 + 50 * hills)) + grain;
            const int g = int(sky * (160 + 80 * v) + (1 - sky) * (90 + 70 * hills)) + grain;
            const int b = int(sky * (230 - 40 * v) + (1 - sky) * (40 + 30 * hills)) + grain;
            // With the present constants the channels stay between 34 and 236, so the clamp
            // matters only if the colours or the grain change. Without it, a value outside 0 to
            // 255 would wrap round in qRgb.
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

} // namespace vesk::bench

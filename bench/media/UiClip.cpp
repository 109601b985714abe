/*
 * Paints artificial desktop frames with QPainter and encodes them into a video file. Each frame is
 * a copy of a cached static desktop with one window and a pointer drawn on top, placed by frame
 * index and rate alone, so the same arguments repeat the same motion. The writing function feeds
 * these frames one by one to a media writer under a temporary name and renames the file once the
 * writer has completed. The desktop cache is a single static image shared by all calls, so frames
 * should be painted from one thread.
 */
#include "UiClip.h"

#include "media/MediaWriter.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <chrono>
#include <cmath>

namespace vesk::bench {
namespace {

// Kind 0 fills the body with code, 1 with a file list, and other values with a chart. The seed
// only shifts colours and bar heights, so nothing is random. The painter's state is saved and
// restored around it all.
void drawWindow(QPainter& p, const QRect& frame, const QString& title, int kind, int seed) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(frame.translated(0, 6).adjusted(-4, -2, 4, 8), 10, 10);
    p.setBrush(QColor(246, 246, 248));
    p.drawRoundedRect(frame, 8, 8);
    p.setBrush(QColor(226, 228, 232));
    p.drawRoundedRect(QRect(frame.x(), frame.y(), frame.width(), 34), 8, 8);
    // Squares off the lower 14 pixels of the 34-pixel title bar, so that only its top corners stay
    // round.
    p.drawRect(QRect(frame.x(), frame.y() + 20, frame.width(), 14));
    const QColor dots[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(QPointF(frame.x() + 18 + i * 20, frame.y() + 17), 6, 6);
    }
    p.setPen(QColor(60, 60, 67));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11, QFont::DemiBold));
    p.drawText(QRect(frame.x(), frame.y(), frame.width(), 34), Qt::AlignCenter, title);
    const QRect body = frame.adjusted(16, 46, -16, -14);
    p.setFont(QFont(kind == 0 ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"), 10));
    if (kind == 0) {
        // Source code with a few colours.
        const QColor colours[] = {QColor(50, 50, 60), QColor(170, 13, 145), QColor(28, 0, 207), QColor(0, 116, 0)};
        // Stops before a line would leave the body. A window 620 high has a body of 560, so line *
        // 17 must stay below 543, which gives 32 lines.
        for (int line = 0; line * 17 < body.height() - 17; ++line) {
            p.setPen(QColor(150, 150, 160));
            p.drawText(body.x(), body.y() + 13 + line * 17, QString::number(line + 1));
            p.setPen(colours[(line + seed) % 4]);
            p.drawText(body.x() + 36, body.y() + 13 + line * 17,
                       QStringLiteral("    if (frame.%1 > limit) { return encode(frame, %2); } // keep %3")
                           .arg(line % 2 ? QStringLiteral("width") : QStringLiteral("height"))
                           .arg(line * 7 + seed)
                           .arg(line));
        }
    } else if (kind == 1) {
        // A file list with icons.
        for (int row = 0; row * 28 < body.height() - 28; ++row) {
            const QRect icon(body.x(), body.y() + row * 28 + 4, 20, 20);
            p.setPen(Qt::NoPen);
            // The remainder keeps the hue within 0 to 359: row 10 with seed 5 gives 475, which
            // becomes 115.
            p.setBrush(QColor::fromHsv((row * 47 + seed) % 360, 140, 230));
            p.drawRoundedRect(icon, 4, 4);
            p.setPen(QColor(40, 40, 45));
            p.drawText(body.x() + 30, body.y() + row * 28 + 19, QStringLiteral("Screenshot 2024-05-%1 at 10.%2.png").arg(row + 10).arg(row * 3 + 11));
            p.setPen(QColor(130, 130, 138));
            p.drawText(body.right() - 120, body.y() + row * 28 + 19, QStringLiteral("%1 KB").arg(row * 37 + 120));
        }
    } else {
        // A chart.
        p.setPen(Qt::NoPen);
        for (int bar = 0; bar < 8; ++bar) {
            // Heights run from 30 to 149. Bar 3 with seed 7 gives 166 % 120 = 46, so 76 pixels.
            // The text box below ends 160 pixels above the body's bottom, clear of the tallest
            // bar.
            const int h = 30 + ((bar * 53 + seed) % 120);
            p.setBrush(QColor::fromHsv(200 + bar * 12, 160, 220));
            p.drawRect(body.x() + 10 + bar * (body.width() - 20) / 8, body.bottom() - h, (body.width() - 20) / 8 - 8, h);
        }
        p.setPen(QColor(40, 40, 45));
        p.drawText(body.adjusted(0, 0, 0, -160), Qt::AlignLeft | Qt::TextWordWrap,
                   QStringLiteral("Weekly captures by team. Drag the window to compare with last quarter."));
    }
    p.restore();
}

// The tip is the point the pointer indicates; the rest of the outline hangs below and to the right
// of it.
void drawPointer(QPainter& p, QPointF tip) {
    QPainterPath arrow;
    arrow.moveTo(tip);
    arrow.lineTo(tip + QPointF(0, 22));
    arrow.lineTo(tip + QPointF(6, 17));
    arrow.lineTo(tip + QPointF(10, 26));
    arrow.lineTo(tip + QPointF(14, 24));
    arrow.lineTo(tip + QPointF(10, 16));
    arrow.lineTo(tip + QPointF(17, 16));
    arrow.closeSubpath();
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::black);
    p.drawPath(arrow);
}

// Repaints only when the size differs from the last call. The returned reference is to the cache
// itself, so a later call with another size changes what it shows.
const QImage& desktop(QSize size) {
    static QImage cached;
    if (cached.size() == size)
        return cached;
    cached = QImage(size, QImage::Format_RGB32);
    QPainter p(&cached);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(32, 58, 110));
    sky.setColorAt(0.55, QColor(98, 64, 140));
    sky.setColorAt(1, QColor(214, 120, 110));
    p.fillRect(cached.rect(), sky);
    QRadialGradient glow(size.width() * 0.7, size.height() * 0.35, size.height() * 0.5);
    glow.setColorAt(0, QColor(255, 220, 180, 110));
    glow.setColorAt(1, QColor(255, 220, 180, 0));
    p.fillRect(cached.rect(), glow);
    // Top bar and dock.
    p.fillRect(QRect(0, 0, size.width(), 30), QColor(20, 20, 24, 220));
    p.setPen(QColor(235, 235, 240));
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    p.drawText(QRect(16, 0, 400, 30), Qt::AlignVCenter, QStringLiteral("Vesk   File   Edit   View   Window   Help"));
    p.drawText(QRect(size.width() - 220, 0, 200, 30), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("Tue 10:42"));
    const QRect dock(size.width() / 2 - 330, size.height() - 78, 660, 66);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(dock, 18, 18);
    for (int i = 0; i < 10; ++i) {
        p.setBrush(QColor::fromHsv(i * 36, 170, 235));
        p.drawRoundedRect(QRect(dock.x() + 14 + i * 64, dock.y() + 9, 50, 48), 11, 11);
    }
    // These windows have fixed pixel positions that do not scale with the size. The second one
    // reaches x = 1770, so it needs a frame about as wide as the default 1920.
    drawWindow(p, QRect(90, 80, 860, 620), QStringLiteral("GifExporter.cpp"), 0, 3);
    drawWindow(p, QRect(1010, 140, 760, 560), QStringLiteral("Captures"), 1, 5);
    return cached;
}

} // namespace

QImage uiClipFrame(int index, int fps, QSize size) {
    // The copy owns its pixels, so the window drawn next does not leave a trail in the cached
    // desktop.
    QImage frame = desktop(size).copy();
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    // The dragged window follows a slow loop across the desktop, 12 s per turn.
    const double t = double(index) / fps;
    // At 1920x1080 the window starts near (1152, 453) and after 3 s, a quarter turn, is near (729,
    // 648).
    const double angle = t / 12.0 * 2 * M_PI;
    const QPoint origin(int(size.width() * (0.38 + 0.22 * std::cos(angle))), int(size.height() * (0.42 + 0.18 * std::sin(angle))));
    const QRect moving(origin, QSize(480, 340));
    drawWindow(p, moving, QStringLiteral("Report"), 2, 7);
    // 17 pixels down is the middle of the title bar, so the pointer appears to hold the window
    // there.
    drawPointer(p, QPointF(moving.x() + 150, moving.y() + 17));
    return frame;
}

std::optional<QString> writeUiClip(const QString& path, double seconds, int fps, QSize size) {
    using namespace std::chrono;
    // An existing file counts as success whatever its length, rate or size. After a change to the
    // drawing or the settings, the old file must be deleted to get a new one.
    if (QFile::exists(path))
        return std::nullopt;
    // Frames go to a separate name, so an interrupted run does not leave an incomplete file that
    // the check above would accept. A leftover from such a run is removed first.
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    auto created = media::MediaWriter::create(partial);
    if (!created)
        return created.error().description;
    media::MediaWriter& writer = **created;
    media::VideoInputSettings video;
    video.width = size.width();
    video.height = size.height();
    // The recording's standard bit rate at 30 fps for this size.
    video.averageBitRate = 9'180'000;
    video.expectedFrameRate = fps;
    video.queueCapacity = 8;
    auto input = writer.addVideoInput(video);
    if (!input)
        return input.error().description;
    if (auto started = writer.startWriting(); !started)
        return started.error().description;
    writer.startSession(nanoseconds(0));
    const int frames = int(std::lround(seconds * fps));
    for (int i = 0; i < frames; ++i) {
        // Wait for the encoder rather than drop: this is a fixture, not a live source.
        while (!writer.isReadyForMoreMediaData(*input))
            writer.waitForCompletion(milliseconds(2));
        // Each time is computed from the index instead of adding a rounded step, so errors do not
        // build up: at 30 fps frame 1 is at 33,333,333 ns and frame 3 at exactly 100,000,000 ns.
        writer.appendVideoFrame(*input, uiClipFrame(i, fps, size), nanoseconds(std::llround(i * 1e9 / fps)));
    }
    writer.finishWriting();
    writer.waitForCompletion(minutes(5));
    // The wait above is limited to five minutes, so the status decides whether the file is
    // complete.
    if (writer.status() != media::MediaWriterStatus::completed)
        return writer.error() ? writer.error()->description : QStringLiteral("not completed");
    // Destroys the writer before the file is renamed. The reference named writer must not be used
    // after this.
    created->reset();
    // QFile::rename does not overwrite, so this fails if the target has appeared in the meantime.
    if (!QFile::rename(partial, path))
        return QStringLiteral("cannot rename the clip");
    return std::nullopt;
}

} // namespace vesk::bench

#include "layers/SymbolCatalog.h"

#include <QCache>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <array>

namespace vesk {
namespace {

// One symbol: the theme icons to try, in order (paths below an icons folder), then our
// own drawing under resources/symbols/ when the themes have no good match. A new symbol
// is one row.
struct SymbolSource {
    const char* name;
    std::array<const char*, 2> themeIcons; // nullptr: none
    const char* ownSvg;                     // file name in resources/symbols/, or nullptr
};

constexpr SymbolSource kSymbols[] = {
    {"arrow.down.left", {}, "arrow.down.left.svg"},
    {"rectangle", {}, "rectangle.svg"},
    {"circle", {}, "circle.svg"},
    {"character", {"breeze/actions/22/draw-text.svg", "Adwaita/scalable/actions/insert-text-symbolic.svg"}, nullptr},
    {"drop.fill", {}, "drop.fill.svg"},
    {"drop", {}, "drop.svg"},
    {"crop", {}, "crop.svg"},
    // The marks of the thumbnail strip: a recording, and a capture saved elsewhere.
    {"play.circle.fill", {}, "play.circle.fill.svg"},
    {"arrow.up.forward.app", {}, "arrow.up.forward.app.svg"},
    {"line.diagonal", {"breeze/actions/22/draw-line.svg"}, nullptr},
    {"scribble", {"breeze/actions/22/draw-freehand.svg"}, nullptr},
    {"highlighter", {"breeze/actions/22/draw-highlight.svg"}, nullptr},
    {"bubble.left", {}, "bubble.left.svg"},
    {"list.number", {"breeze/actions/22/format-list-ordered.svg", "Adwaita/scalable/actions/view-list-ordered-symbolic.svg"}, nullptr},
    {"checkmark.seal", {}, "checkmark.seal.svg"},
    {"cursorarrow.and.square.on.square.dashed", {}, "cursorarrow.and.square.on.square.dashed.svg"},
    {"paintbrush.fill", {"breeze/actions/22/draw-brush.svg"}, nullptr},
    {"eraser", {"breeze/actions/22/draw-eraser.svg"}, nullptr},
    {"scissors", {"breeze/actions/22/edit-cut.svg", "Adwaita/scalable/actions/edit-cut-symbolic.svg"}, nullptr},
    {"magnifyingglass", {"breeze/actions/22/edit-find.svg", "Adwaita/scalable/actions/edit-find-symbolic.svg"}, nullptr},
    {"rectangle.on.rectangle.slash", {}, "rectangle.on.rectangle.slash.svg"},
    {"light.max", {"breeze/actions/22/brightness-high.svg", "Adwaita/scalable/status/display-brightness-symbolic.svg"}, nullptr},
    {"hexagon", {}, "hexagon.svg"},
    {"list.bullet.rectangle", {}, "list.bullet.rectangle.svg"},
    // The typography rows: text decorations, line alignment, and the no-background swatch.
    {"italic", {"breeze/actions/16/format-text-italic.svg", "Adwaita/scalable/actions/format-text-italic-symbolic.svg"}, nullptr},
    {"underline", {"breeze/actions/16/format-text-underline.svg", "Adwaita/scalable/actions/format-text-underline-symbolic.svg"}, nullptr},
    {"strikethrough", {"breeze/actions/16/format-text-strikethrough.svg", "Adwaita/scalable/actions/format-text-strikethrough-symbolic.svg"}, nullptr},
    {"text.alignleft", {"breeze/actions/16/format-justify-left.svg", "Adwaita/scalable/actions/format-justify-left-symbolic.svg"}, nullptr},
    {"text.aligncenter", {"breeze/actions/16/format-justify-center.svg", "Adwaita/scalable/actions/format-justify-center-symbolic.svg"}, nullptr},
    {"text.alignright", {"breeze/actions/16/format-justify-right.svg", "Adwaita/scalable/actions/format-justify-right-symbolic.svg"}, nullptr},
    {"slash.circle", {}, "slash.circle.svg"},
    // Stamps, and the question mark of a stamp that cannot be shown.
    {"checkmark.circle.fill", {"Adwaita/scalable/emblems/emblem-default-symbolic.svg"}, nullptr},
    {"xmark.circle.fill", {}, "xmark.circle.fill.svg"},
    {"exclamationmark.triangle.fill", {"Adwaita/scalable/status/dialog-warning-symbolic.svg"}, nullptr},
    {"info.circle.fill", {}, "info.circle.fill.svg"},
    {"questionmark.circle.fill", {}, "questionmark.circle.fill.svg"},
    {"hand.thumbsup.fill", {}, "hand.thumbsup.fill.svg"},
    {"hand.thumbsdown.fill", {}, "hand.thumbsdown.fill.svg"},
    {"arrow.right.circle", {}, "arrow.right.circle.svg"},
    {"arrow.right.circle.fill", {}, "arrow.right.circle.fill.svg"},
    {"arrow.left.circle.fill", {}, "arrow.left.circle.fill.svg"},
    {"arrow.up.circle.fill", {}, "arrow.up.circle.fill.svg"},
    {"arrow.down.circle.fill", {}, "arrow.down.circle.fill.svg"},
    {"arrow.triangle.2.circlepath", {"Adwaita/scalable/actions/view-refresh-symbolic.svg"}, nullptr},
    {"arrowshape.bounce.forward.fill", {}, "arrowshape.bounce.forward.fill.svg"},
    {"star.fill", {"Adwaita/scalable/status/starred-symbolic.svg"}, nullptr},
    {"heart.fill", {"Adwaita/scalable/emblems/emblem-favorite-symbolic.svg"}, nullptr},
    {"flag.fill", {"Adwaita/scalable/categories/emoji-flags-symbolic.svg"}, nullptr},
    {"pin.fill", {"Adwaita/scalable/actions/view-pin-symbolic.svg"}, nullptr},
    {"bolt.fill", {}, "bolt.fill.svg"},
    {"flame.fill", {}, "flame.fill.svg"},
    {"bookmark.fill", {}, "bookmark.fill.svg"},
    {"cursorarrow", {}, "cursorarrow.svg"},
    {"cursorarrow.click", {}, "cursorarrow.click.svg"},
    {"hand.tap.fill", {}, "hand.tap.fill.svg"},
    {"keyboard", {"Adwaita/scalable/devices/input-keyboard-symbolic.svg"}, nullptr},
    {"magnifyingglass.circle.fill", {}, "magnifyingglass.circle.fill.svg"},
    {"gearshape.fill", {"Adwaita/scalable/emblems/emblem-system-symbolic.svg"}, nullptr},
    {"message.fill", {}, "message.fill.svg"},
    {"bubble.left.fill", {}, "bubble.left.fill.svg"},
    {"quote.bubble.fill", {}, "quote.bubble.fill.svg"},
    {"envelope.fill", {"Adwaita/scalable/status/mail-unread-symbolic.svg"}, nullptr},
    {"phone.fill", {"Adwaita/scalable/actions/call-start-symbolic.svg"}, nullptr},
    {"bell.fill", {}, "bell.fill.svg"},
    {"checkmark.seal.fill", {}, "checkmark.seal.fill.svg"},
    {"xmark.seal.fill", {}, "xmark.seal.fill.svg"},
    {"exclamationmark.octagon.fill", {}, "exclamationmark.octagon.fill.svg"},
    {"shield.fill", {}, "shield.fill.svg"},
    {"lock.fill", {"Adwaita/scalable/status/changes-prevent-symbolic.svg"}, nullptr},
    {"lock.open.fill", {"Adwaita/scalable/status/changes-allow-symbolic.svg"}, nullptr},
    {"eye.fill", {"Adwaita/scalable/actions/view-reveal-symbolic.svg"}, nullptr},
    {"questionmark", {}, "questionmark.svg"},
    // The stamp library's placeholder and import button, and the fill panel's tiles.
    {"questionmark.square.dashed", {}, "questionmark.square.dashed.svg"},
    {"square.and.arrow.down", {}, "square.and.arrow.down.svg"},
    // The plain movie player's "Export GIF".
    {"square.and.arrow.up", {}, "square.and.arrow.up.svg"},
    {"eyedropper", {}, "eyedropper.svg"},
    {"triangle.fill", {}, "triangle.fill.svg"},
    // Labels of the arrow panel's width slider.
    {"minus", {"breeze/actions/22/list-remove.svg", "Adwaita/scalable/actions/list-remove-symbolic.svg"}, nullptr},
    {"plus", {"breeze/actions/22/list-add.svg", "Adwaita/scalable/actions/list-add-symbolic.svg"}, nullptr},
    // Orientation and output size of the image information inspector.
    {"rotate.left", {"breeze/actions/22/object-rotate-left.svg", "Adwaita/scalable/actions/object-rotate-left-symbolic.svg"}, nullptr},
    {"rotate.right", {"breeze/actions/22/object-rotate-right.svg", "Adwaita/scalable/actions/object-rotate-right-symbolic.svg"}, nullptr},
    {"arrow.left.and.right.righttriangle.left.righttriangle.right",
     {"breeze/actions/22/object-flip-horizontal.svg", "Adwaita/scalable/actions/object-flip-horizontal-symbolic.svg"}, nullptr},
    {"arrow.up.and.down.righttriangle.up.righttriangle.down",
     {"breeze/actions/22/object-flip-vertical.svg", "Adwaita/scalable/actions/object-flip-vertical-symbolic.svg"}, nullptr},
    {"arrow.counterclockwise", {"breeze/actions/22/edit-reset.svg", "Adwaita/scalable/actions/edit-undo-symbolic.svg"}, nullptr},
    // The playback bar's button.
    {"play.fill", {"breeze/actions/22/media-playback-start.svg", "Adwaita/scalable/actions/media-playback-start-symbolic.svg"}, nullptr},
    {"pause.fill", {"breeze/actions/22/media-playback-pause.svg", "Adwaita/scalable/actions/media-playback-pause-symbolic.svg"}, nullptr},
    // The apply button of the colour picker's hex field.
    {"checkmark", {"breeze/actions/22/checkmark.svg", "Adwaita/scalable/actions/object-select-symbolic.svg"}, nullptr},
    // The save-target badge of the editing area.
    {"folder", {"Adwaita/scalable/places/folder-symbolic.svg", "breeze/places/16/folder.svg"}, nullptr},
    // The main toolbar's own controls.
    {"camera.viewfinder", {"Adwaita/scalable/devices/camera-photo-symbolic.svg"}, nullptr},
    {"record.circle", {"breeze/actions/22/media-record.svg", "Adwaita/scalable/actions/media-record-symbolic.svg"}, nullptr},
    {"square.on.circle", {"breeze/actions/22/shapes.svg"}, nullptr},
    {"slider.horizontal.3", {"breeze/actions/22/games-config-options.svg"}, nullptr},
    {"info.circle", {"breeze/actions/22/help-about.svg", "Adwaita/scalable/actions/help-about-symbolic.svg"}, nullptr},
    {"doc.on.doc", {"breeze/actions/22/edit-copy.svg", "Adwaita/scalable/actions/edit-copy-symbolic.svg"}, nullptr},
    {"text.viewfinder", {"breeze/actions/22/document-scan.svg"}, nullptr},
    {"arrow.uturn.backward", {"breeze/actions/22/edit-undo.svg", "Adwaita/scalable/actions/edit-undo-symbolic.svg"}, nullptr},
    // The tray menu's items (under the icon theme's own there) and the source picker's tiles
    // without a picture and its area switch.
    {"rectangle.dashed", {"breeze/actions/22/select-rectangular.svg", "Adwaita/scalable/actions/edit-select-symbolic.svg"}, "rectangle.dashed.svg"},
    {"display", {"breeze/devices/22/monitor.svg", "Adwaita/scalable/devices/video-display-symbolic.svg"}, "display.svg"},
    {"macwindow", {"breeze/actions/22/window.svg", "Adwaita/scalable/ui/focus-windows-symbolic.svg"}, "macwindow.svg"},
    {"power", {}, "power.svg"},
    // The scroll capture's tray item and the buttons of its control panel.
    {"scroll", {"breeze/actions/22/go-down-skip.svg", "Adwaita/scalable/actions/go-down-symbolic.svg"}, nullptr},
    {"arrow.down", {"breeze/actions/22/arrow-down.svg", "Adwaita/scalable/actions/go-down-symbolic.svg"}, nullptr},
    {"xmark", {"breeze/actions/22/window-close.svg", "Adwaita/scalable/ui/window-close-symbolic.svg"}, nullptr},
    {"arrow.uturn.forward", {"breeze/actions/22/edit-redo.svg", "Adwaita/scalable/actions/edit-redo-symbolic.svg"}, nullptr},
    // The logs page of the settings window: clear the log, send the debug logs.
    {"trash", {"breeze/actions/22/edit-delete.svg", "Adwaita/scalable/actions/edit-delete-symbolic.svg"}, nullptr},
    {"paperplane", {"breeze/actions/22/document-send.svg", "Adwaita/scalable/actions/mail-send-symbolic.svg"}, nullptr},
    // The recording panel's restart and cancel buttons.
    {"arrow.clockwise", {"breeze/actions/22/view-refresh.svg", "Adwaita/scalable/actions/view-refresh-symbolic.svg"}, nullptr},
    {"xmark", {"breeze/actions/22/window-close.svg", "Adwaita/scalable/ui/window-close-symbolic.svg"}, nullptr},
    // The callout style menus: their faces, marks and shape symbols.
    {"chevron.down", {"Adwaita/scalable/ui/pan-down-symbolic.svg"}, "chevron.down.svg"},
    {"paintbucket", {}, "paintbucket.svg"},
    {"paintbucket.fill", {}, "paintbucket.fill.svg"},
    {"circle.lefthalf.filled", {}, "circle.lefthalf.filled.svg"},
    {"square", {}, "square.svg"},
    {"circle.dashed", {}, "circle.dashed.svg"},
    {"rectangle.fill", {}, "rectangle.fill.svg"},
    {"rectangle.roundedtop.fill", {}, "rectangle.roundedtop.fill.svg"},
    {"arrow.right.square.fill", {}, "arrow.right.square.fill.svg"},
    {"cloud.fill", {"Adwaita/scalable/status/weather-overcast-symbolic.svg"}, "cloud.fill.svg"},
    // The video effects panel's annotation list and style section: add a text, an image or
    // an arrow, add with the current tool.
    {"textformat", {}, "textformat.svg"},
    {"photo", {"breeze/actions/22/insert-image.svg", "Adwaita/scalable/actions/insert-image-symbolic.svg"}, "photo.svg"},
    {"arrow.up.right", {}, "arrow.up.right.svg"},
    {"plus.circle", {}, "plus.circle.svg"},
    // The video effects panel's track buttons: hide the webcam, mute the system audio or
    // the microphone for five seconds at the playhead.
    {"eye.slash", {"breeze/actions/22/view-hidden.svg", "Adwaita/scalable/actions/view-conceal-symbolic.svg"}, nullptr},
    {"speaker.slash", {"breeze/status/22/audio-volume-muted.svg", "Adwaita/scalable/status/audio-volume-muted-symbolic.svg"}, nullptr},
    {"mic.slash", {"breeze/status/22/mic-off.svg", "Adwaita/scalable/status/microphone-disabled-symbolic.svg"}, nullptr},
    // The video editor's toolbar: a speed region at the playhead.
    {"forward.fill", {"breeze/actions/22/media-seek-forward.svg", "Adwaita/scalable/actions/media-seek-forward-symbolic.svg"}, nullptr},
    // The categories of feedback tickets (the question mark is the stamp's above).
    {"ant.fill", {}, "ant.fill.svg"},
    {"lightbulb.fill", {}, "lightbulb.fill.svg"},
    {"ellipsis.circle.fill", {}, "ellipsis.circle.fill.svg"},
    // The effect panels: the rounded shape segment and tile, and the Auto Simplify button.
    {"rectangle.roundedtop", {}, "rectangle.roundedtop.svg"},
    // The mosaic section's buttons and shape picker, and the stamp section's flips.
    {"wand.and.stars", {}, "wand.and.stars.svg"},
    {"rectangle.stack.badge.checkmark", {}, "rectangle.stack.badge.checkmark.svg"},
    {"lasso", {}, "lasso.svg"},
    {"arrow.left.and.right", {}, "arrow.left.and.right.svg"},
    {"arrow.up.and.down", {}, "arrow.up.and.down.svg"},
    {"sparkles.rectangle.stack", {}, "sparkles.rectangle.stack.svg"},
    // The feedback panel: compose, back and forward, the empty list, the failed load and
    // the support team's comments.
    {"square.and.pencil", {}, "square.and.pencil.svg"},
    {"chevron.left", {}, "chevron.left.svg"},
    {"chevron.right", {}, "chevron.right.svg"},
    {"bubble.left.and.bubble.right", {}, "bubble.left.and.bubble.right.svg"},
    {"exclamationmark.triangle", {}, "exclamationmark.triangle.svg"},
    {"person.badge.shield.checkmark.fill", {}, "person.badge.shield.checkmark.fill.svg"},
};

const SymbolSource* find(const QString& name) {
    for (const SymbolSource& s : kSymbols)
        if (name == QLatin1StringView(s.name))
            return &s;
    return nullptr;
}

QStringList iconFolders() {
    QStringList folders;
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << data + QStringLiteral("/icons");
    // Qt's test mode leaves the system data folders out of the list above.
    for (const char* fallback : {"/usr/local/share/icons", "/usr/share/icons"})
        if (!folders.contains(QLatin1StringView(fallback)))
            folders << QString::fromLatin1(fallback);
    return folders;
}

std::optional<QString> locate(const SymbolSource& symbol) {
    const QStringList folders = iconFolders();
    for (const char* icon : symbol.themeIcons) {
        if (!icon)
            continue;
        for (const QString& folder : folders) {
            const QString path = folder + QLatin1Char('/') + QLatin1StringView(icon);
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    if (symbol.ownSvg) {
        const QString path = QStringLiteral(":/symbols/") + QLatin1StringView(symbol.ownSvg);
        if (QFileInfo::exists(path))
            return path;
    }
    return std::nullopt;
}

} // namespace

QStringList SymbolCatalog::names() {
    QStringList list;
    for (const SymbolSource& s : kSymbols)
        list << QString::fromLatin1(s.name);
    return list;
}

bool SymbolCatalog::contains(const QString& name) { return find(name) != nullptr; }

std::optional<QString> SymbolCatalog::sourcePath(const QString& name) {
    // Theme folders do not change while the program runs; look each name up once.
    static QMutex mutex;
    static QHash<QString, std::optional<QString>> cache;
    const QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    const SymbolSource* symbol = find(name);
    std::optional<QString> path = symbol ? locate(*symbol) : std::nullopt;
    cache.insert(name, path);
    return path;
}

namespace {

// Rendered symbols, by name, size and colour. The inspector draws the same few symbols
// in the same sizes each time a panel is built or painted (an icon is four renders), and
// each render parses its SVG file; the files do not change while the program runs.
// Bounded by the images' bytes; callers get shared copies that detach if they draw on them.
constexpr int kRenderCacheKilobytes = 8 * 1024;

QString renderKey(const QString& name, QSize size, const QColor& color) {
    return name + QLatin1Char('\n') + QString::number(size.width()) + QLatin1Char('x') +
           QString::number(size.height()) + QLatin1Char('\n') + QString::number(quint64(color.rgba64()), 16);
}

} // namespace

QImage SymbolCatalog::render(const QString& name, QSize size, const QColor& color) {
    static QMutex mutex;
    static QCache<QString, QImage> rendered(kRenderCacheKilobytes);
    const QString key = renderKey(name, size, color);
    {
        const QMutexLocker lock(&mutex);
        if (const QImage* image = rendered.object(key))
            return *image;
    }
    QImage image = renderUncached(name, size, color);
    if (!image.isNull()) {
        const QMutexLocker lock(&mutex);
        rendered.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    }
    return image;
}

QImage SymbolCatalog::renderUncached(const QString& name, QSize size, const QColor& color) {
    const std::optional<QString> path = sourcePath(name);
    if (!path || size.isEmpty())
        return {};
    QSvgRenderer renderer(*path);
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QSizeF drawn = renderer.defaultSize().isEmpty() ? QSizeF(size) : QSizeF(renderer.defaultSize());
    drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    renderer.render(&painter, target);
    // Template tinting: keep the drawing's coverage, take the caller's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace vesk

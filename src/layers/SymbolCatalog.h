#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// The symbol images the toolbar, inspector and stamps show, looked up by their symbol
// names (the names are the stored keys). Each name maps to an icon file of an installed
// freedesktop icon theme (searched for in the icon folders of the data directories) or
// to an SVG of our own compiled into the program. Symbols are monochrome: they are drawn
// in the colour the caller asks for.
class SymbolCatalog {
public:
    // Every symbol name the catalogue knows, in table order.
    static QStringList names();
    static bool contains(const QString& name);

    // The SVG file the symbol is drawn from: a theme icon's path, or a ":/symbols/…"
    // resource. Absent for an unknown name or when none of its sources exists.
    static std::optional<QString> sourcePath(const QString& name);

    // The symbol drawn into a `size` image, centred with its aspect ratio kept, in
    // `color` (its own shading kept as alpha). A null image for an unknown name or an
    // unreadable source.
    // Repeated requests share one rendering.
    static QImage render(const QString& name, QSize size, const QColor& color);

private:
    static QImage renderUncached(const QString& name, QSize size, const QColor& color);
};

} // namespace vesk

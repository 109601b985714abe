// Real input for trying the built program by hand on a test display: clicks, drags and keys
// through XTEST, in X root pixels, one command per call, e.g.
//   manual_xinput click 640 400        manual_xinput rclick 640 400
//   manual_xinput drag 100 100 900 700  manual_xinput key Escape
//   manual_xinput key equal ctrl       manual_xinput type "Hello"
//   manual_xinput scroll 640 400 -5    (wheel clicks: positive up, negative down)
#include "support/XTestInput.h"

#include <QGuiApplication>
#include <QStringList>

#include <X11/Xlib.h>

#include <cstdio>

using vesk::test::XTestInput;

namespace {

Qt::KeyboardModifiers modifiersOf(const QStringList& words) {
    Qt::KeyboardModifiers modifiers;
    for (const QString& word : words) {
        if (word == QLatin1String("ctrl"))
            modifiers |= Qt::ControlModifier;
        else if (word == QLatin1String("shift"))
            modifiers |= Qt::ShiftModifier;
        else if (word == QLatin1String("alt"))
            modifiers |= Qt::AltModifier;
        else if (word == QLatin1String("super"))
            modifiers |= Qt::MetaModifier;
    }
    return modifiers;
}

} // namespace

int main(int argc, char** argv) {
    // Root pixels throughout: the scale of the program under test is not this one's.
    qputenv("QT_SCALE_FACTOR", "1");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: manual_xinput click|rclick|move X Y | scroll X Y N | drag X1 Y1 X2 Y2 | key NAME [mods] | type TEXT\n");
        return 2;
    }
    XTestInput input;
    const QString verb = args[0];
    const auto at = [&](int i) { return QPointF(args.value(i).toDouble(), args.value(i + 1).toDouble()); };
    if (verb == QLatin1String("click"))
        input.click(at(1), Qt::LeftButton, modifiersOf(args.mid(3)));
    else if (verb == QLatin1String("rclick"))
        input.click(at(1), Qt::RightButton);
    else if (verb == QLatin1String("move"))
        input.moveTo(at(1));
    else if (verb == QLatin1String("drag"))
        input.drag(at(1), at(3), modifiersOf(args.mid(5)));
    else if (verb == QLatin1String("key"))
        input.key(static_cast<std::uint32_t>(XStringToKeysym(args.value(1).toLatin1().constData())), modifiersOf(args.mid(2)));
    else if (verb == QLatin1String("scroll")) {
        input.moveTo(at(1));
        input.scroll(args.value(3).toInt());
    } else if (verb == QLatin1String("type"))
        input.type(args.value(1));
    else
        return 2;
    input.sync();
    return 0;
}

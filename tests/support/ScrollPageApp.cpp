// A long page in a scroll area, for the scroll-capture tests and benchmarks.
//
//   ScrollPageApp PAGE [--lines N] [--at X,Y] [--size W,H]
//                 [--render-whole PATH | --render-viewport OFFSET PATH]
//
// PAGE is text, grid, sticky or repeated. Without a render option it shows the page in a
// frameless window and reports on standard output: "ready" once shown, every wheel event
// ("wheel <delta>") and every Space, Return and Escape press ("key <name>"); a line
// "offset" on standard input is answered with "offset <scroll bar value>", so a tool that
// scrolls the page with XTEST learns the true offsets, and "geometry" with "geometry X Y W H"
// (the window on the screen, in logical pixels), and "focus" with "focus 1" once the window
// has the keyboard focus, else "focus 0" (the window manager may make a window active a
// while before its focus-in reaches the program). The render options paint with the
// same code into a PNG and exit: the whole page (header, content, footer) or what the
// window shows at a scroll offset.

#include "ScrollPage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdio>
#include <unistd.h>

using vesk::test::ScrollPage;

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class ContentWidget : public QWidget {
public:
    explicit ContentWidget(const ScrollPage& page) : m_page(page) {
        setFixedSize(page.width(), page.contentHeight());
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        m_page.paintContent(p, event->rect());
    }

private:
    const ScrollPage& m_page;
};

class BarWidget : public QWidget {
public:
    BarWidget(const ScrollPage& page, bool header) : m_page(page), m_header(header) {
        setFixedHeight(header ? ScrollPage::kHeaderHeight : ScrollPage::kFooterHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (m_header)
            m_page.paintHeader(p);
        else
            m_page.paintFooter(p);
    }

private:
    const ScrollPage& m_page;
    bool m_header;
};

// Reports what reached the program, without taking it from the widgets.
class InputReporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Input reaches the window (a QWindow) once, before it goes to its widgets and up
        // their parent chain.
        if (!watched->isWindowType())
            return false;
        if (event->type() == QEvent::Wheel) {
            say("wheel " + QByteArray::number(static_cast<QWheelEvent*>(event)->angleDelta().y()));
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Space)
                say("key Space");
            else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                say("key Return");
            else if (key->key() == Qt::Key_Escape)
                say("key Escape");
        }
        return false;
    }
};

bool parsePair(const QString& text, int& a, int& b) {
    const QStringList parts = text.split(QLatin1Char(','));
    bool ok1 = false, ok2 = false;
    if (parts.size() == 2) {
        a = parts[0].toInt(&ok1);
        b = parts[1].toInt(&ok2);
    }
    return ok1 && ok2;
}

int usage() {
    std::fputs("usage: ScrollPageApp text|grid|sticky|repeated [--lines N] [--at X,Y] [--size W,H]\n"
               "       [--render-whole PATH | --render-viewport OFFSET PATH]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const auto kind = ScrollPage::kindFromName(args[0]);
    if (!kind)
        return usage();
    int lines = 400, x = 0, y = 0, width = 800, height = 600, offset = 0;
    QString wholePath, viewportPath;
    for (int i = 1; i < args.size(); ++i) {
        const QString& option = args[i];
        const bool hasValue = i + 1 < args.size();
        if (option == QLatin1String("--lines") && hasValue)
            lines = args[++i].toInt();
        else if (option == QLatin1String("--at") && hasValue && parsePair(args[i + 1], x, y))
            ++i;
        else if (option == QLatin1String("--size") && hasValue && parsePair(args[i + 1], width, height))
            ++i;
        else if (option == QLatin1String("--render-whole") && hasValue)
            wholePath = args[++i];
        else if (option == QLatin1String("--render-viewport") && i + 2 < args.size()) {
            offset = args[++i].toInt();
            viewportPath = args[++i];
        } else
            return usage();
    }
    if (lines < 1 || width < 1 || height <= ScrollPage::kHeaderHeight + ScrollPage::kFooterHeight)
        return usage();

    const ScrollPage page(*kind, width, lines);
    if (!wholePath.isEmpty())
        return page.renderWhole().save(wholePath, "PNG") ? 0 : 1;
    if (!viewportPath.isEmpty())
        return page.renderViewport(offset, height).save(viewportPath, "PNG") ? 0 : 1;

    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setObjectName(QStringLiteral("ScrollPageApp"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (page.headerHeight() > 0)
        layout->addWidget(new BarWidget(page, true));
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(new ContentWidget(page));
    layout->addWidget(area, 1);
    if (page.footerHeight() > 0)
        layout->addWidget(new BarWidget(page, false));
    window.setFixedSize(width, height);
    window.move(x, y);

    InputReporter reporter;
    app.installEventFilter(&reporter);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit(); // the driving program went away
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "offset") {
                say("offset " + QByteArray::number(area->verticalScrollBar()->value()));
            } else if (command == "geometry") {
                const QRect g(window.mapToGlobal(QPoint(0, 0)), window.size());
                say("geometry " + QByteArray::number(g.x()) + " " + QByteArray::number(g.y()) + " " +
                    QByteArray::number(g.width()) + " " + QByteArray::number(g.height()));
            } else if (command == "focus") {
                say(QByteArray("focus ") + (QGuiApplication::focusWindow() ? "1" : "0"));
            }
        }
    });

    window.show();
    window.activateWindow();
    say("ready");
    return app.exec();
}

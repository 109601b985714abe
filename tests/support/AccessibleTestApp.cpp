// A small Qt application for the accessibility tests, run as a child process with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1: a text edit, a table and a list at known places in
// one frameless window at the top-left corner of the screen (so its client area starts at
// the given root position). Commands on standard input: "end" scrolls the text edit to its
// end. It prints "ready" once its window is shown.
//
//   vesk_accessible_test_app [--at X,Y] [--widgets N]
//
// --widgets N adds N buttons in a grid below the three views, for trees of a known size.
#include <QApplication>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTableWidget>
#include <QTextEdit>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPoint at(0, 0);
    int extra = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--at")) {
            const QStringList xy = args[i + 1].split(u',');
            if (xy.size() == 2)
                at = QPoint(xy[0].toInt(), xy[1].toInt());
        } else if (args[i] == QLatin1String("--widgets")) {
            extra = args[i + 1].toInt();
        }
    }

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("Accessible Probe"));
    window.setFixedSize(900, extra > 0 ? 1000 : 660);

    auto* text = new QTextEdit(&window);
    text->setObjectName(QStringLiteral("text"));
    text->setGeometry(20, 20, 400, 300);
    QString body;
    for (int i = 0; i < 200; ++i)
        body += QStringLiteral("Line %1 of a long text that scrolls.\n").arg(i);
    text->setPlainText(body);

    auto* table = new QTableWidget(30, 4, &window);
    table->setObjectName(QStringLiteral("table"));
    table->setGeometry(440, 20, 400, 300);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 4; ++c)
            table->setItem(r, c, new QTableWidgetItem(QStringLiteral("%1:%2").arg(r).arg(c)));

    auto* list = new QListWidget(&window);
    list->setObjectName(QStringLiteral("list"));
    list->setGeometry(20, 340, 400, 300);
    for (int i = 0; i < 50; ++i)
        list->addItem(QStringLiteral("Item %1").arg(i));

    if (extra > 0) {
        auto* grid = new QWidget(&window);
        grid->setGeometry(20, 660, 860, 320);
        auto* layout = new QGridLayout(grid);
        layout->setSpacing(1);
        const int columns = 25;
        for (int i = 0; i < extra; ++i) {
            auto* b = new QPushButton(QString::number(i), grid);
            b->setMinimumSize(10, 10);
            layout->addWidget(b, i / columns, i % columns);
        }
    }

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            app.quit();
            return;
        }
        if (QByteArray(line).trimmed() == "end")
            text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
        std::printf("done\n");
        std::fflush(stdout);
    });

    window.move(at);
    window.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

// The "Trim Video" dialog on the X display as a user meets it: it paints its texts and
// fields, takes typed seconds, and gives them back on "Trim"; Esc is Cancel.
#include "capture/TrimDialog.h"

#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// The share of pixels clearly darker than the dialog's background: its text.
double inkShare(const QImage& image) {
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += QColor(image.pixel(x, y)).lightness() < 110;
    return image.isNull() ? 0.0 : double(ink) / (double(image.width()) * image.height());
}

QWidget* openDialog() {
    QWidget* dialog = nullptr;
    waitUntil([&] {
        dialog = QApplication::activeModalWidget();
        return dialog && dialog->isVisible() && dialog->windowHandle() && dialog->windowHandle()->isExposed();
    }, 30s);
    return dialog;
}

TEST(TrimDialogX11, ItPaintsTakesTypedSecondsAndTrimsOrCancels) {
    XTestInput input;
    ScreenGrab grab;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = openDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Trim Video"));
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Duration: 12.3s. Enter start and end seconds:"))) << qPrintable(texts.join('|'));
        EXPECT_TRUE(texts.contains(QStringLiteral("Start:")));
        EXPECT_TRUE(texts.contains(QStringLiteral("End:")));
        auto* start = dialog->findChild<QLineEdit*>(QStringLiteral("trimStart"));
        auto* end = dialog->findChild<QLineEdit*>(QStringLiteral("trimEnd"));
        ASSERT_TRUE(start && end);
        EXPECT_EQ(start->text(), QStringLiteral("0"));
        EXPECT_EQ(end->text(), QStringLiteral("12.3"));
        EXPECT_EQ(end->placeholderText(), QStringLiteral("12.3"));
        // It paints: its texts and fields show on the screen.
        ASSERT_TRUE(waitUntil([&] { return inkShare(grab.grabWidget(*dialog)) > 0.01; }, 30s));
        // The user types a start over the selected "0", then clicks Trim.
        ASSERT_TRUE(waitUntil([&] { return start->hasFocus(); }, 30s));
        input.type(QStringLiteral("2.5"));
        ASSERT_TRUE(waitUntil([&] { return start->text() == QStringLiteral("2.5"); }, 30s));
        QPushButton* trim = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Trim"))
                trim = b;
        ASSERT_TRUE(trim);
        EXPECT_TRUE(trim->isDefault());
        input.click(QRectF(trim->mapToGlobal(QPoint(0, 0)), QSizeF(trim->size())).center());
        checked = true;
    });
    TrimDialog dialog;
    const auto answer = dialog.ask(12.34);
    ASSERT_TRUE(checked);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->start, QStringLiteral("2.5"));
    EXPECT_EQ(answer->end, QStringLiteral("12.3"));

    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(openDialog());
        input.key(XK_Escape);
    });
    EXPECT_FALSE(dialog.ask(4.0));
}

} // namespace
} // namespace vesk::test

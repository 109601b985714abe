// The container's save-target badge, copy notices and text mini bar off screen.
#include "EditorFixtures.h"

#include "editor/ToolStyleState.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "editor/canvas/hosts/CopyConfirmationOverlay.h"
#include "editor/canvas/hosts/SaveTarget.h"
#include "editor/canvas/hosts/SaveTargetBadgeView.h"
#include "editor/canvas/hosts/TextMiniBarView.h"
#include "foundation/Cfg.h"
#include "foundation/NotificationHub.h"
#include "support/ManualClock.h"
#include "support/RecordingMainWindowPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

void settleOverlays() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A press of `button` on the middle of `widget`, as the bar's buttons act on the press.
void press(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void touch(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("png");
}

// The container with a recording port installed before it is made.
struct Fixture {
    RecordingMainWindowPort port;
    ScopedMainWindowPort installed{port};
    ManualClock clock;
    CanvasContainerView view{nullptr, clock};
    Fixture() {
        view.resize(900, 700);
        view.show();
        settleOverlays();
    }
    QList<CopyConfirmationOverlay*> notices() { return view.findChildren<CopyConfirmationOverlay*>(); }
};

} // namespace

TEST(SaveTargetBadge, ShowsWhereTheMediaIsSavedUnlessItIsInTheSaveFolder) {
    QTemporaryDir root;
    const QString saveFolder = root.filePath(QStringLiteral("library"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    const QString deleted = root.filePath(QStringLiteral("deleted"));
    for (const QString& folder : {saveFolder, elsewhere, deleted})
        ASSERT_TRUE(QDir().mkpath(folder));
    touch(saveFolder + QStringLiteral("/in.png"));
    touch(elsewhere + QStringLiteral("/out.png"));
    touch(deleted + QStringLiteral("/was.png"));
    ASSERT_TRUE(QDir(deleted).removeRecursively());
    // The save folder as settings may hold it, with a trailing slash and a "." part.
    Cfg::shared().setSaveDirectory(root.path() + QStringLiteral("/./library/"));

    Fixture f;
    const QString in = saveFolder + QStringLiteral("/in.png");
    const QString out = elsewhere + QStringLiteral("/out.png");
    const QString missingIn = saveFolder + QStringLiteral("/gone.png");
    const QString missingOut = elsewhere + QStringLiteral("/gone.png");
    const QString inDeletedFolder = deleted + QStringLiteral("/was.png");
    const QString odd = elsewhere + QStringLiteral("/bad\uFFFDname\u0001.png");
    using Mode = MainWindowMode;
    enum Shown { hidden, folder, red };
    struct Case {
        Mode mode;
        std::optional<QString> userSaved, approved;
        Shown shown;
        QString path;
    };
    const Case cases[] = {
        {Mode::image, in, {}, hidden, {}},
        {Mode::image, out, {}, folder, out},
        {Mode::image, missingIn, {}, red, missingIn}, // missing, even in the save folder
        {Mode::image, missingOut, {}, red, missingOut},
        {Mode::image, inDeletedFolder, {}, red, inDeletedFolder},
        {Mode::image, elsewhere, {}, red, elsewhere}, // a folder is no saved file
        {Mode::image, odd, {}, red, odd},
        {Mode::image, {}, out, hidden, {}},  // an image shows where the user saved it
        {Mode::image, QString(), {}, hidden, {}},
        {Mode::video, {}, out, folder, out},
        {Mode::video, {}, in, hidden, {}},
        {Mode::video, {}, missingIn, red, missingIn},
        {Mode::video, out, {}, hidden, {}}, // a video shows the entry's approved target
        {Mode::loadingVideo, out, out, hidden, {}},
        {Mode::empty, out, out, hidden, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << int(k.mode) << " " << k.userSaved.value_or("-").toStdString() << " "
                                        << k.approved.value_or("-").toStdString());
        f.port.setUserSavedURL(k.userSaved);
        f.port.setApprovedSaveTargetURL(k.approved);
        f.port.setMode(k.mode);
        settleOverlays();
        const SaveTargetBadgeView* badge = f.view.saveTargetBadge();
        ASSERT_EQ(badge->isHidden(), k.shown == hidden);
        // The pages end 11 above the container's bottom while the badge shows.
        EXPECT_EQ(f.view.pagesGeometry().bottom(), 699 - (k.shown == hidden ? 0 : 11));
        if (k.shown == hidden)
            continue;
        EXPECT_EQ(badge->path(), k.path);
        EXPECT_EQ(badge->toolTip(), k.path);
        EXPECT_EQ(badge->fileExists(), k.shown == folder);
        EXPECT_EQ(badge->symbolName(), k.shown == folder ? "folder" : "xmark.circle.fill");
        EXPECT_EQ(badge->geometry().bottom(), 699 - 1);
        EXPECT_NEAR(badge->geometry().center().x(), 450, 1);
    }

    // A new save folder is read again: the file elsewhere is now in it.
    f.port.setMode(Mode::image);
    f.port.setUserSavedURL(out);
    settleOverlays();
    ASSERT_FALSE(f.view.saveTargetBadge()->isHidden());
    Cfg::shared().setSaveDirectory(elsewhere);
    settleOverlays();
    EXPECT_TRUE(f.view.saveTargetBadge()->isHidden());
}

TEST(SaveTargetBadge, ALongPathLosesItsMiddleAndTheHomeFolderIsATilde) {
    Cfg::shared().setSaveDirectory(QDir::home().filePath(QStringLiteral("Pictures/vesk")));
    QString deep = QDir::homePath();
    for (int i = 0; i < 40; ++i)
        deep += QStringLiteral("/folder%1").arg(i);
    const QString file = deep + QStringLiteral("/capture-final.png");
    ASSERT_TRUE(QDir().mkpath(deep));
    touch(file);

    Fixture f;
    f.port.setMode(MainWindowMode::image);
    f.port.setUserSavedURL(file);
    settleOverlays();
    const SaveTargetBadgeView* badge = f.view.saveTargetBadge();
    ASSERT_FALSE(badge->isHidden());
    EXPECT_TRUE(badge->shownText().startsWith(QStringLiteral("~/folder0/")));
    EXPECT_TRUE(badge->shownText().endsWith(QStringLiteral("/capture-final.png")));
    EXPECT_TRUE(badge->shownText().contains(QChar(0x2026)));
    EXPECT_EQ(badge->toolTip(), file);
    EXPECT_GE(badge->geometry().left(), 14);
    EXPECT_LE(badge->geometry().right(), 900 - 14);
    // The home folder itself, and a path that only starts like it.
    EXPECT_EQ(SaveTarget::abbreviated(QDir::homePath(), QDir::homePath()), QStringLiteral("~"));
    EXPECT_EQ(SaveTarget::abbreviated(QDir::homePath() + QStringLiteral("x/a.png"), QDir::homePath()),
              QDir::homePath() + QStringLiteral("x/a.png"));
}

TEST(CopyNotices, EachCopyGetsANoticeUnlessTheFailureWasReported) {
    Fixture f;
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kDidCopyImage));
    EXPECT_TRUE(f.notices().empty()); // on the next turn of the event loop
    settleOverlays();
    ASSERT_EQ(f.notices().size(), 1);
    EXPECT_EQ(f.notices()[0]->content().message, QStringLiteral("Copied"));
    EXPECT_EQ(f.notices()[0]->geometry(), QRect(330, 290, 240, 120)); // centred

    // Already reported by the main window: nothing, and the flag is reset...
    f.port.setCopyFailureReported(true);
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kCopyUnavailable));
    settleOverlays();
    EXPECT_EQ(f.notices().size(), 1);
    EXPECT_FALSE(f.port.copyFailureReported());
    // ...so the next one shows, on top of the first, and each leaves on its own time.
    f.clock.advance(500ms);
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kCopyUnavailable));
    settleOverlays();
    ASSERT_EQ(f.notices().size(), 2);
    QPointer<CopyConfirmationOverlay> copied = f.notices()[0];
    QPointer<CopyConfirmationOverlay> nothing = f.notices()[1];
    EXPECT_EQ(nothing->content().message, QStringLiteral("Nothing to copy"));
    EXPECT_EQ(nothing->content().symbol, QStringLiteral("!"));
    f.clock.advance(1100ms); // 1.6 s after the first
    settleOverlays();
    EXPECT_FALSE(copied);
    ASSERT_TRUE(nothing);
    f.clock.advance(500ms);
    settleOverlays();
    EXPECT_FALSE(nothing);
}

TEST(TextMiniBar, StepsTheFontSizeBetweenTenAndOneHundredTwenty) {
    struct Case {
        double from, minus, plus;
    };
    const Case cases[] = {
        {24, 22, 26}, {13, 12, 16}, {11, 10, 14}, {119, 118, 120}, {120, 118, 120},
        {12, 10, 14}, {8, 10, 10},  {9, 10, 12},  {13.5, 12, 16},  {200, 120, 120},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.from);
        EXPECT_EQ(TextMiniBarView::steppedFontSize(k.from, -1), k.minus);
        EXPECT_EQ(TextMiniBarView::steppedFontSize(k.from, +1), k.plus);
    }
    EXPECT_FALSE(TextMiniBarView::steppedFontSize(std::numeric_limits<double>::quiet_NaN(), +1));

    EXPECT_EQ(TextMiniBarView::fontSizeText(13.5), QStringLiteral("14 pt"));
    EXPECT_EQ(TextMiniBarView::fontSizeText(24), QStringLiteral("24 pt"));
    EXPECT_EQ(TextMiniBarView::fontSizeText(12.5), QStringLiteral("13 pt"));
    EXPECT_EQ(TextMiniBarView::fontSizeText(std::numeric_limits<double>::infinity()), QStringLiteral("\u2013 pt"));
}

TEST(TextMiniBar, ChangesOnlyTheModelsStylesAndHoldsTheModelWeakly) {
    auto vm = std::make_unique<EditorVM>(filledImage(100, 80));
    ToolStyleState& styles = *vm->styles();
    styles.setFontSize(24);
    const CodableColor bubble = styles.strokeColor();

    TextMiniBarView callout(vm.get(), true);
    EXPECT_EQ(callout.fontSizeReadOut(), QStringLiteral("24 pt"));
    callout.increaseFontSize();
    EXPECT_EQ(styles.fontSize(), 26);
    callout.decreaseFontSize();
    callout.decreaseFontSize();
    EXPECT_EQ(styles.fontSize(), 22);
    // The read-out follows the model, whoever changes it, after the store.
    styles.setFontSize(13.5);
    settleOverlays();
    EXPECT_EQ(callout.fontSizeReadOut(), QStringLiteral("14 pt"));

    // The swatches colour the callout's text in a callout edit, the text in a text edit.
    const auto& swatches = TextMiniBarView::swatchColors();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(callout.swatch(i));
    press(callout.swatch(1));
    EXPECT_EQ(styles.calloutTextColor(), swatches[1]);
    EXPECT_EQ(styles.strokeColor(), bubble);
    TextMiniBarView text(vm.get(), false);
    press(text.swatch(4));
    EXPECT_EQ(styles.strokeColor(), swatches[4]);
    EXPECT_EQ(styles.calloutTextColor(), swatches[1]);
    press(text.increaseButton(), Qt::RightButton); // only the left button acts
    EXPECT_EQ(styles.fontSize(), 13.5);

    // The model goes: the bar's actions do nothing, and a new bar is empty.
    vm.reset();
    text.increaseFontSize();
    press(text.swatch(0));
    TextMiniBarView orphan(nullptr, false);
    EXPECT_EQ(orphan.swatch(0), nullptr);
    EXPECT_EQ(orphan.increaseButton(), nullptr);
}

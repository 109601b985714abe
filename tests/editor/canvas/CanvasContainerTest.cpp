// The canvas container off screen: what it shows, fit and zoom, and where its overlays
// put the pages.
#include "EditorFixtures.h"

#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/ResponderChain.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "editor/canvas/hosts/CaptureWarningBanner.h"
#include "editor/canvas/hosts/TextMiniBarView.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using namespace vesk::test;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A model whose document is `canvas` (plus the canvas view's margins of 48 x 36) over a
// small image, so that large documents cost no memory.
std::unique_ptr<EditorVM> documentOf(QSizeF canvas) {
    auto vm = std::make_unique<EditorVM>(filledImage(200, 150, QColor(40, 90, 160)));
    vm->setCanvasRect(QRectF(QPointF(0, 0), canvas));
    return vm;
}

struct Container {
    ManualClock clock;
    CanvasContainerView view{nullptr, clock};
    Container() {
        view.resize(1000, 800);
        view.show();
        settle();
    }
    CanvasScrollArea& area() { return *view.scrollArea(); }
    QRectF visible() { return area().visibleDocumentRect(); }
};

} // namespace

TEST(CanvasContainer, FitsTheCanvasIntoTheViewportNeverEnlargingIt) {
    Container c;
    struct Case {
        QSizeF canvas;
        double magnification;
    };
    // The fit measures the canvas view's document, which is the canvas plus 48 x 36.
    const Case cases[] = {
        {{400, 300}, 1},                                        // small: 100 %
        {{4000, 3000}, 0.95 * std::min(1000.0 / 4048, 800.0 / 3036)}, // about 0.2347
        {{12000, 9000}, 0.1},                                   // below 0.1: clamped
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.canvas.width() << " x " << k.canvas.height());
        auto vm = documentOf(k.canvas);
        c.view.rebuildCanvas(vm.get());
        settle();
        ASSERT_EQ(c.view.content(), CanvasContainerView::Content::canvas);
        EXPECT_EQ(c.area().size(), QSize(1000, 800));
        EXPECT_NEAR(c.view.magnification(), k.magnification, 1e-12);
        // The document's centre lies in the middle of the view.
        const QSizeF document = c.view.canvas()->documentSize();
        EXPECT_NEAR(c.visible().center().x(), document.width() / 2, 1 / k.magnification);
        EXPECT_NEAR(c.visible().center().y(), document.height() / 2, 1 / k.magnification);
        c.view.rebuildCanvas(nullptr);
        settle();
    }

    // A 400 x 300 image is centred at 100 %: its first visible document unit is
    // floor((document - visible) / 2) on each axis.
    auto small = documentOf({400, 300});
    c.view.rebuildCanvas(small.get());
    settle();
    EXPECT_EQ(c.visible().topLeft(), QPointF(std::floor((448 - 1000) / 2.0), std::floor((336 - 800) / 2.0)));
}

TEST(CanvasContainer, ZoomStepsKeepTheCentreOfWhatIsVisibleAndClamp) {
    Container c;
    auto vm = documentOf({12000, 9000});
    c.view.rebuildCanvas(vm.get());
    settle();

    struct Case {
        double from;
        void (CanvasContainerView::*zoom)();
        double to;
    };
    const Case cases[] = {
        {7, &CanvasContainerView::zoomIn, 8},    // 8.4 clamped
        {2, &CanvasContainerView::zoomIn, 2.4},
        {0.11, &CanvasContainerView::zoomOut, 0.1}, // 0.0917 clamped
        {1.2, &CanvasContainerView::zoomOut, 1},
        {0.2347, &CanvasContainerView::zoomToActualSize, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "from " << k.from);
        c.area().setMagnification(k.from, QPointF(5000, 4000));
        const QPointF centre = c.visible().center();
        (c.view.*k.zoom)();
        EXPECT_NEAR(c.view.magnification(), k.to, 1e-9);
        // Scrolling moves by whole viewport pixels.
        EXPECT_NEAR(c.visible().center().x(), centre.x(), 1 / k.to + 1 / k.from);
        EXPECT_NEAR(c.visible().center().y(), centre.y(), 1 / k.to + 1 / k.from);
    }
    EXPECT_EQ(c.view.magnification(), 1.0); // Actual Size is exactly 1

    // Zoom to Fit through the responder chain, from the canvas up to the container.
    ASSERT_TRUE(ResponderChain::perform(EditorCommand::zoomToFit, c.view.canvas()));
    EXPECT_EQ(c.view.magnification(), 0.1);
}

TEST(CanvasContainer, ANarrowDocumentIsCentredAcrossAndScrollsDown) {
    Container c;
    auto vm = documentOf({300, 3000});
    c.view.rebuildCanvas(vm.get());
    settle();
    c.view.zoomToActualSize();
    settle();
    const double visibleWidth = c.area().viewport()->width(); // less a vertical scroll bar
    EXPECT_EQ(c.visible().x(), std::floor((348 - visibleWidth) / 2));
    EXPECT_GE(c.visible().y(), 0);
    c.area().scrollDocumentPointTo(QPointF(0, 2000), QPointF(0, 0));
    EXPECT_EQ(c.visible().y(), 2000);
    EXPECT_EQ(c.visible().x(), std::floor((348 - visibleWidth) / 2));
}

TEST(CanvasContainer, SwitchesReplaceTheCanvasAndKeepTheMagnification) {
    Container c;
    auto vm = documentOf({4000, 3000});
    c.view.rebuildCanvas(vm.get());
    settle();
    const double fitted = c.view.magnification();
    QPointer<CanvasView> canvas = c.view.canvas();
    QPointer<CanvasScrollArea> area = c.view.scrollArea();

    struct Step {
        void (*show)(CanvasContainerView&);
        CanvasContainerView::Content content;
        const char* placeholder;
        QString text;
    };
    // The empty state names the capture keys it was given.
    c.view.setCaptureKeys(QStringLiteral("Ctrl+Shift+4"));
    const QString empty = QStringLiteral("No capture loaded \u2014 press Ctrl+Shift+4 to start");
    const QString loading = QStringLiteral("Loading video\u2026");
    using Content = CanvasContainerView::Content;
    const auto showEmpty = [](CanvasContainerView& v) { v.rebuildCanvas(nullptr); };
    const auto showLoading = [](CanvasContainerView& v) { v.showLoadingVideo(); };
    const Step steps[] = {
        {showEmpty, Content::empty, "emptyState", empty},
        {showLoading, Content::loadingVideo, "loadingVideo", loading},
        {showEmpty, Content::empty, "emptyState", empty},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.placeholder);
        QPointer<QWidget> before = c.view.placeholder();
        step.show(c.view);
        EXPECT_EQ(c.view.content(), step.content);
        EXPECT_EQ(c.view.canvas(), nullptr);
        EXPECT_EQ(c.view.scrollArea(), nullptr);
        ASSERT_TRUE(c.view.placeholder());
        EXPECT_EQ(c.view.placeholder()->objectName(), QLatin1StringView(step.placeholder));
        EXPECT_EQ(c.view.placeholder()->size(), QSize(800, 600));
        QStringList texts;
        for (const QLabel* label : c.view.placeholder()->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_EQ(texts, QStringList{step.text});
        // Zoom does nothing without a canvas, and the magnification is kept.
        c.view.zoomToActualSize();
        c.view.zoomIn();
        EXPECT_FALSE(c.view.fitCanvasToViewport());
        EXPECT_FALSE(ResponderChain::validate(EditorCommand::zoomIn, &c.view));
        EXPECT_EQ(c.view.magnification(), fitted);
        settle();
        // What was shown before is gone after the deferred deletion.
        EXPECT_FALSE(canvas);
        EXPECT_FALSE(area);
        EXPECT_FALSE(before);
    }
    // The empty state shown follows a change of the keys, and says where else a capture
    // starts when there are none.
    c.view.setCaptureKeys(QStringLiteral("Alt+F9"));
    EXPECT_EQ(c.view.placeholder()->findChild<QLabel*>()->text(), QStringLiteral("No capture loaded \u2014 press Alt+F9 to start"));
    c.view.setCaptureKeys(std::nullopt);
    EXPECT_EQ(c.view.placeholder()->findChild<QLabel*>()->text(),
              QStringLiteral("No capture loaded \u2014 click Capture or use the tray menu to start"));

    // A canvas that cannot be fitted yet starts at the magnification kept.
    c.view.resize(0, 0);
    auto next = documentOf({400, 300});
    c.view.rebuildCanvas(next.get());
    EXPECT_EQ(c.view.magnification(), fitted);
    EXPECT_EQ(c.view.placeholder(), nullptr);
}

TEST(CanvasContainer, TheOldModelMayGoRightAfterASwitch) {
    Container c;
    auto first = documentOf({400, 300});
    c.view.rebuildCanvas(first.get());
    settle();
    // Changes the canvas would take in on the next turn of the event loop...
    first->setLayers({box(QRectF(10, 10, 50, 50))});
    first->setCanvasRect(QRectF(0, 0, 500, 400));
    first->setCurrentTool(ToolKind::text);
    // ...then a switch, and the main window frees the model before the loop runs again.
    auto second = documentOf({300, 200});
    c.view.rebuildCanvas(second.get());
    first.reset();
    settle(); // under the address sanitizer: no use of the freed model
    c.view.showLoadingVideo();
    second.reset();
    settle();
    EXPECT_EQ(c.view.content(), CanvasContainerView::Content::loadingVideo);
}

TEST(CanvasContainer, TheBannerPushesThePagesDownAndShowsAtMostTwoLines) {
    Container c;
    EXPECT_EQ(c.view.pagesGeometry(), QRect(0, 0, 1000, 800));

    c.view.setCaptureWarning(QStringLiteral("Note: Scrolling capture may be incomplete. Please check it carefully."));
    ASSERT_TRUE(c.view.captureWarningBanner());
    EXPECT_EQ(c.view.pagesGeometry(), QRect(0, 80, 1000, 720));
    EXPECT_EQ(c.view.captureWarningBanner()->shownLines().size(), 1);
    EXPECT_EQ(c.view.captureWarningBanner()->geometry().top(), 12);

    // Thousands of characters with line breaks: two lines, the second cut short, and the
    // banner stays within its room above the pages.
    QString huge;
    for (int i = 0; i < 600; ++i)
        huge += QStringLiteral("word%1\n").arg(i);
    c.view.setCaptureWarning(huge);
    const CaptureWarningBanner* banner = c.view.captureWarningBanner();
    ASSERT_TRUE(banner);
    ASSERT_EQ(banner->shownLines().size(), 2);
    EXPECT_TRUE(banner->shownLines()[0].startsWith(QStringLiteral("word0 word1 ")));
    EXPECT_TRUE(banner->shownLines()[1].endsWith(QChar(0x2026)));
    EXPECT_LE(banner->geometry().bottom(), 80 - 8);
    EXPECT_GE(banner->geometry().left(), 16);
    EXPECT_LE(banner->geometry().right(), 1000 - 16);

    for (const std::optional<QString>& none : {std::optional<QString>(QString()), std::optional<QString>()}) {
        c.view.setCaptureWarning(QStringLiteral("shown"));
        c.view.setCaptureWarning(none);
        EXPECT_EQ(c.view.captureWarningBanner(), nullptr);
        EXPECT_EQ(c.view.pagesGeometry(), QRect(0, 0, 1000, 800));
    }
}

TEST(CanvasContainer, TextMiniBarFollowsTheEditsOfTheCanvas) {
    Container c;
    auto vm = documentOf({400, 300});
    c.view.rebuildCanvas(vm.get());
    settle();
    CanvasView* canvas = c.view.canvas();
    ASSERT_TRUE(canvas->onBeginTextEditing && canvas->onEndTextEditing);

    // Two edits begun without an end leave one bar.
    canvas->onBeginTextEditing();
    QPointer<TextMiniBarView> first = c.view.textMiniBar();
    canvas->onBeginTextEditing();
    settle();
    EXPECT_FALSE(first);
    ASSERT_TRUE(c.view.textMiniBar());
    EXPECT_EQ(c.view.findChildren<TextMiniBarView*>().size(), 1);
    // 8 below the pages' top, centred on them; with the banner, below it.
    c.view.setCaptureWarning(QStringLiteral("notice"));
    const QRect bar = c.view.textMiniBar()->geometry();
    EXPECT_EQ(bar.top(), 80 + 8);
    EXPECT_NEAR(bar.center().x(), 500, 1);
    EXPECT_FALSE(c.view.textMiniBar()->editsCalloutText());

    canvas->onEndTextEditing();
    EXPECT_EQ(c.view.textMiniBar(), nullptr);

    // A callout edit sets the tool first: that bar colours the callout text.
    vm->setCurrentTool(ToolKind::callout);
    canvas->onBeginTextEditing();
    ASSERT_TRUE(c.view.textMiniBar());
    EXPECT_TRUE(c.view.textMiniBar()->editsCalloutText());

    // Every switch removes the bar.
    QPointer<TextMiniBarView> shown = c.view.textMiniBar();
    c.view.showLoadingVideo();
    EXPECT_EQ(c.view.textMiniBar(), nullptr);
    settle();
    EXPECT_FALSE(shown);
}

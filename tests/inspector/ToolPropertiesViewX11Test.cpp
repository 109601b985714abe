// The inspector pane in the real main window, driven through the window's model: what it
// shows for each editor mode, on its own brown under a light desktop palette, and a new
// pane for every new editor, even when the new editor could reuse the old one's address.
#include "app/view/MainWindowViewFixture.h"

#include "app/view/ToolPropertiesHostContainer.h"
#include "editor/EditorVM.h"
#include "inspector/view/ToolOptionsBody.h"
#include "inspector/view/ToolPropertiesView.h"
#include "support/Contrast.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/video/VideoModelFixture.h"
#include "ui/FusionAppearance.h"
#include "video/effects/VideoEffectsPanel.h"
#include "video/effects/model/VideoEffectsPanelModel.h"
#include "video/model/VideoEditorVM.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QWindow>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

void installPanes() {
    ToolPropertiesHostContainer::installInspectorFactory(
        [](const EditorMode& mode) -> QWidget* { return new ToolPropertiesView(mode); });
}

class InspectorPane : public test::MainWindowViewFixture {
protected:
    void SetUp() override {
        MainWindowViewFixture::SetUp();
        installPanes();
        // A light desktop: the pane must stay dark on its brown all the same.
        savedPalette = QApplication::palette();
        QApplication::setPalette(FusionAppearance::lightPalette());
    }
    void TearDown() override {
        MainWindowViewFixture::TearDown();
        ToolPropertiesHostContainer::installInspectorFactory({});
        QApplication::setPalette(savedPalette);
    }
    ToolPropertiesView* pane() const { return qobject_cast<ToolPropertiesView*>(window->sidebarContainer()->host()); }
    // The pane of the model's current mode, installed.
    bool paneForCurrentMode() {
        return waitUntil([&] { return pane() && pane()->modeKey() == modeKey(vm->editorMode()); });
    }
    bool backgroundOnScreen() {
        // Bottom-left corner of the pane: below everything the modes put in it.
        return waitUntil([&] {
            const QRgb pixel = grab.pixelAt(pane()->mapToGlobal(QPointF(4, pane()->height() - 4)));
            return std::abs(qRed(pixel) - 97) <= 2 && std::abs(qGreen(pixel) - 74) <= 2 && std::abs(qBlue(pixel) - 48) <= 2;
        });
    }
    // A light text colour where the label draws: the dark palette's text, not the light one's.
    bool lightTextOnScreen(const QLabel& label) {
        return waitUntil([&] {
            const QImage image = grab.grabWidget(label);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) > 140)
                        return true;
            return false;
        });
    }

    QPalette savedPalette;
    test::ScreenGrab grab;
};

TEST_F(InspectorPane, EachModeShowsItsContentOnTheBrownBackground) {
    startWindow();
    showWindow();

    // Nothing open: the hint, scrolling.
    ASSERT_TRUE(paneForCurrentMode());
    ASSERT_NE(pane()->message(), nullptr);
    EXPECT_EQ(pane()->message()->text(), QStringLiteral("Capture an image to start editing."));
    EXPECT_NE(pane()->scrollArea(), nullptr);
    EXPECT_TRUE(backgroundOnScreen());
    EXPECT_TRUE(lightTextOnScreen(*pane()->message()));

    // An image: the options body in its scrolling column.
    writePicture(path("c.png"), QSize(300, 200));
    CaptureResult capture;
    capture.image = picture(QSize(300, 200));
    vm->showCapturedEntry(capture, path("c.png"), QStringLiteral("CAPTURE"));
    ASSERT_TRUE(paneForCurrentMode());
    ASSERT_NE(pane()->optionsBody(), nullptr);
    EXPECT_EQ(&pane()->optionsBody()->vm(), image());
    EXPECT_EQ(pane()->optionsBody()->parentWidget()->parentWidget(), pane()->scrollArea()->viewport());
    EXPECT_TRUE(backgroundOnScreen());
    EXPECT_TRUE(lightTextOnScreen(*pane()->optionsBody()->headerName())) << "the body paints, dark";

    // A movie from outside the library: the spinner while it opens, then the panel. A quick
    // machine reads the movie's length before the window's pane has its turn, so the
    // spinner's pane is also looked at on its own.
    {
        const ToolPropertiesView loading(EditorMode{LoadingVideo{std::nullopt}});
        ASSERT_EQ(loading.modeKey(), QStringLiteral("loadingVideo-transient"));
        ASSERT_NE(loading.spinner(), nullptr);
        EXPECT_EQ(loading.spinner()->maximum(), 0) << "indeterminate";
        EXPECT_EQ(loading.message()->text(), QStringLiteral("Loading video…"));
    }
    writeMovie(path("m.mp4"));
    vm->openExternalVideo(path("m.mp4"));
    ASSERT_EQ(modeKey(vm->editorMode()), QStringLiteral("loadingVideo-transient"));
    waitForVideoLoad();
    ASSERT_NE(video(), nullptr);
    ASSERT_TRUE(paneForCurrentMode());
    ASSERT_NE(pane()->effectsPanel(), nullptr);
    EXPECT_EQ(&pane()->effectsPanel()->model().vm(), video());
    EXPECT_TRUE(backgroundOnScreen());
    // The pane hands the panel the editor's commands, bound to this editor.
    const auto& actions = pane()->effectsPanel()->actions();
    ASSERT_TRUE(actions && actions->addTrim);
    actions->addTrim();
    EXPECT_EQ(video()->trimRegions().size(), 1u);

    // A movie that cannot be read: loading, then nothing open again.
    QFile bad(path("bad.mp4"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a movie");
    bad.close();
    vm->openExternalVideo(path("bad.mp4"));
    waitForVideoLoad();
    ASSERT_TRUE(std::holds_alternative<Empty>(vm->editorMode()));
    ASSERT_TRUE(paneForCurrentMode());
    EXPECT_EQ(pane()->message()->text(), QStringLiteral("Capture an image to start editing."));
}

// Every label of every tool's options reads at 4.5 : 1 where it shows, on the pane's brown
// or on whatever it sits on: the hints, the captions and the secondary texts included.
TEST_F(InspectorPane, EveryToolsTextsReadOnThePane) {
    startWindow();
    showWindow();
    writePicture(path("c.png"), QSize(300, 200));
    CaptureResult capture;
    capture.image = picture(QSize(300, 200));
    vm->showCapturedEntry(capture, path("c.png"), QStringLiteral("CAPTURE"));
    ASSERT_TRUE(paneForCurrentMode());
    ToolOptionsBody* body = pane()->optionsBody();
    ASSERT_NE(body, nullptr);
    for (const ToolKind tool : ToolKinds::allCases()) {
        if (tool == ToolKind::chapter)
            continue; // the video editor's
        SCOPED_TRACE(ToolKinds::toRaw(tool).toStdString());
        image()->setCurrentTool(tool);
        ASSERT_TRUE(waitUntil([&] { return body->builtTool() == tool; }));
        ASSERT_TRUE(test::drainPostedEvents());
        for (QLabel* label : body->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().trimmed().isEmpty() || !label->pixmap().isNull())
                continue;
            pane()->scrollArea()->ensureWidgetVisible(label, 0, 0);
            ASSERT_TRUE(waitUntil([&] { return label->visibleRegion().boundingRect() == label->rect(); }))
                << label->text().toStdString();
            double contrast = 0;
            EXPECT_TRUE(waitUntil([&] { return (contrast = test::textContrast(grab.grabWidget(*label))) >= 4.5; }, 2s))
                << '"' << label->text().toStdString() << "\" " << contrast;
        }
    }
}

TEST_F(InspectorPane, TheSameVideoRepublishedKeepsItsPanelAndItsState) {
    startWindow({videoEntryFor(0, "a.mp4")});
    waitForVideoLoad();
    showWindow();
    ASSERT_TRUE(paneForCurrentMode());
    VideoEffectsPanel* panel = pane()->effectsPanel();
    ASSERT_NE(panel, nullptr);
    panel->model().setChapterSearchText(QStringLiteral("intro"));
    emit vm->modeChanged();
    settleWindow();
    EXPECT_EQ(pane()->effectsPanel(), panel);
    EXPECT_EQ(panel->model().chapterSearchText(), QStringLiteral("intro"));
}

// The host and a pane per editor, with two editors one after the other and nothing in
// between: the old pane keeps its editor until it goes, so the new editor cannot take
// the old one's address, its key differs, and it always gets a panel of its own.
class PaneHost : public test::VideoModelTest {
protected:
    void SetUp() override { installPanes(); }
    void TearDown() override { ToolPropertiesHostContainer::installInspectorFactory({}); }
};

TEST_F(PaneHost, AnotherVideoEditorAlwaysGetsANewPanelBoundToIt) {
    ToolPropertiesHostContainer host(EditorMode(Empty{}));
    for (int round = 0; round < 20; ++round) {
        std::shared_ptr<VideoEditorVM> first = makeModel();
        host.update(EditorMode(first));
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<ToolPropertiesView*>(host.host()); }));
        QPointer<VideoEffectsPanel> oldPanel = static_cast<ToolPropertiesView*>(host.host())->effectsPanel();
        std::weak_ptr<VideoEditorVM> watch = first;
        first.reset();
        EXPECT_FALSE(watch.expired()) << "the pane keeps its editor";

        std::shared_ptr<VideoEditorVM> second = makeModel();
        host.update(EditorMode(second));
        ASSERT_TRUE(waitUntil([&] {
            auto* pane = qobject_cast<ToolPropertiesView*>(host.host());
            return pane && pane->effectsPanel() && &pane->effectsPanel()->model().vm() == second.get();
        })) << "round " << round;
        // The old pane goes when the event loop deletes what was handed to deleteLater.
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return oldPanel.isNull() && watch.expired();
        }));
        host.update(EditorMode(Empty{}));
    }
}

} // namespace
} // namespace vesk

// The panel's model over a real editor: the layout follows the facts it reads and nothing
// else, and the chapter display style follows the stored setting.
#include "foundation/Defaults.h"
#include "foundation/NotificationHub.h"
#include "support/video/VideoModelFixture.h"
#include "video/VideoChapterDisplayStyle.h"
#include "video/effects/model/VideoEffectsPanelModel.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using enum PanelSectionId;

class EffectsPanelModel : public test::VideoModelTest {
protected:
    // The chapter style lives in the shared defaults, which outlast a single test. Removing the
    // key lets the next test start from the unset setting, which has to read as titles.
    void TearDown() override { Defaults::shared().remove(QString::fromLatin1(VideoChapterDisplayStyles::kDefaultsKey)); }
};

TEST_F(EffectsPanelModel, TheLayoutFollowsToolSelectionAndTelemetryButNotThePlayhead) {
    std::shared_ptr<VideoEditorVM> vm = makeModel();
    VideoEffectsPanelModel model(vm);
    int layouts = 0;
    QObject::connect(&model, &VideoEffectsPanelModel::layoutChanged, [&] { ++layouts; });
    EXPECT_EQ(model.displayMode(), PanelDisplayMode::full);

    vm->setPlayheadPosition(3);
    // Writing the opposite of the current value makes this a real change whatever the model starts
    // with, so a count of zero cannot come from setting the same value again.
    vm->setShowShadow(!vm->showShadow());
    EXPECT_EQ(layouts, 0);

    vm->setCurrentTool(ToolKind::arrow);
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(model.displayMode(), PanelDisplayMode::style);
    // The display mode stays at style from arrow to line, so the second signal has to come from
    // the change of tool kind alone.
    vm->setCurrentTool(ToolKind::line);
    EXPECT_EQ(layouts, 2) << "another style tool is another layout";
    EXPECT_EQ(model.styleToolKind(), ToolKind::line);

    vm->setCurrentTool(ToolKind::selection);
    // With the selection tool the full panel is back, and one sample in each list must be enough
    // for the cursorTrail and clickRipple sections to be there.
    vm->applyCursorTelemetry({{0, 0.1, 0.1}}, {{0, 0.1, 0.1}});
    EXPECT_EQ(model.layout().sections,
              (std::vector{video, background, canvas, effects, cursorTrail, clickRipple, trimRegions, speedRegions,
                           annotations}));

    // A selected annotation that is deleted leaves a stale selection: the style section
    // of the selection tool.
    const std::optional<RegionRef> added = vm->addAnnotation(ToolKind::text, QPointF(0.5, 0.5));
    ASSERT_TRUE(added.has_value());
    ASSERT_NE(model.selectedAnnotation(), nullptr);
    vm->setAnnotationRegions({});
    vm->setCurrentTool(ToolKind::selection);
    EXPECT_EQ(model.selectedAnnotation(), nullptr);
    EXPECT_EQ(model.displayMode(), PanelDisplayMode::style);
    EXPECT_EQ(model.styleToolKind(), ToolKind::selection);
}

TEST_F(EffectsPanelModel, ChapterStyleFollowsTheSettingWhileViewStateSurvivesLayoutChanges) {
    std::shared_ptr<VideoEditorVM> vm = makeModel();
    // Held by pointer so that the test can destroy the panel model while the editor and the
    // setting live on.
    auto model = std::make_unique<VideoEffectsPanelModel>(vm);
    EXPECT_EQ(model->chapterDisplayStyle(), VideoChapterDisplayStyle::titles);
    model->setChapterSearchText(QStringLiteral("intro"));
    model->setChapterBatchPrefix(QStringLiteral("Part "));

    VideoChapterDisplayStyles::setCurrent(VideoChapterDisplayStyle::pill);
    EXPECT_EQ(model->chapterDisplayStyle(), VideoChapterDisplayStyle::pill);
    // Going to the chapter tool and back changes the layout, which must not clear the typed search
    // text and prefix.
    vm->setCurrentTool(ToolKind::chapter);
    vm->setCurrentTool(ToolKind::selection);
    EXPECT_EQ(model->chapterSearchText(), QStringLiteral("intro"));
    EXPECT_EQ(model->chapterBatchPrefix(), QStringLiteral("Part "));

    // A panel that has gone hears nothing more.
    model.reset();
    // Nothing is expected after this write: the test passes if the change does not reach the
    // destroyed model.
    VideoChapterDisplayStyles::setCurrent(VideoChapterDisplayStyle::meter);
}

} // namespace
} // namespace vesk

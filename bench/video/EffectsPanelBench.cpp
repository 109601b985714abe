// The video effects panel following its model, offscreen, 280 wide, over a project of 200
// annotations and 100 chapters with every section shown by the stand-in builders of the
// frame's tests (each with its controls bound to the model):
//
// - PanelRebuild: the panel built from scratch for the model and laid out;
// - PanelTick: one playheadPositionChanged (a new playhead), until laid out again;
// - PanelOneField: one write of annotationRegions changing one annotation's text;
// - PanelModeChange: one display-mode change, alternately full → style and back (the
//   sections of the full list were built once before).
//
// - ModelTick, ModelOneField: the tick and the write with no panel, the model's own share.
//
// Compare each with PanelRebuild from the same run; the ratios are the figures.

#include "media/player/MediaPlayer.h"
#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "support/video/TestSectionBuilders.h"
#include "video/effects/VideoEffectsPanel.h"
#include "video/model/VideoEditorVM.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vesk;

constexpr double kDuration = 600;

struct SilentBeeper final : Beeper {
    void beep() override {}
};

struct Project {
    QTemporaryDir dir;
    SilentBeeper beeper;
    std::shared_ptr<VideoEditorVM> model;
    test::TestSectionBuilders builders;

    Project() {
        media::MediaPlayer::Options options;
        options.sound = media::MediaPlayer::SoundOutput::none;
        auto player = std::make_unique<media::MediaPlayer>(dir.filePath(QStringLiteral("none.mp4")), options);
        model = std::make_shared<VideoEditorVM>(dir.filePath(QStringLiteral("Long.mp4")), kDuration,
                                                QStringLiteral("/nowhere/webcam.mp4"), std::move(player),
                                                VideoEditorServices{SystemClock::shared(), SystemClock::shared(), beeper});
        std::vector<AnnotationRegion> annotations;
        for (int i = 0; i < 200; ++i) {
            AnnotationRegion region;
            region.startSec = i * 2.5;
            region.endSec = region.startSec + 2;
            region.text = QStringLiteral("Note %1").arg(i);
            annotations.push_back(region);
        }
        model->setAnnotationRegions(annotations);
        std::vector<ChapterSegment> chapters;
        for (int i = 0; i < 100; ++i)
            chapters.push_back(ChapterSegment{QUuid::createUuid(), i * 6.0, i * 6.0 + 6, QStringLiteral("Chapter %1").arg(i),
                                              std::nullopt, false});
        model->setChapterSegments(chapters);
        model->setHasAudioTrack(true);
        model->applyCursorTelemetry({{0, 0.1, 0.1}}, {{0, 0.1, 0.1}});
        model->setCurrentTool(ToolKind::selection);
        model->setSelectedRegionId(std::nullopt);
    }

    std::unique_ptr<VideoEffectsPanel> makePanel() {
        auto panel = std::make_unique<VideoEffectsPanel>(model);
        panel->resize(280, 900);
        panel->show();
        settle();
        return panel;
    }

    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

void PanelRebuild(benchmark::State& state) {
    Project project;
    for (auto _ : state) {
        auto panel = project.makePanel();
        benchmark::DoNotOptimize(panel.get());
        panel.reset();
        Project::settle();
    }
}

void PanelTick(benchmark::State& state) {
    Project project;
    auto panel = project.makePanel();
    double time = 0;
    for (auto _ : state) {
        time += 1.0 / 30.0;
        project.model->setPlayheadPosition(time);
        Project::settle();
    }
}

void PanelOneField(benchmark::State& state) {
    Project project;
    auto panel = project.makePanel();
    std::vector<AnnotationRegion> list = project.model->annotationRegions();
    int n = 0;
    for (auto _ : state) {
        list[100].text = QStringLiteral("Edited %1").arg(++n);
        project.model->setAnnotationRegions(list);
        Project::settle();
    }
}

// The same tick with no panel: the model's own share of PanelTick.
void ModelTick(benchmark::State& state) {
    Project project;
    double time = 0;
    for (auto _ : state) {
        time += 1.0 / 30.0;
        project.model->setPlayheadPosition(time);
        Project::settle();
    }
}

// The same write with no panel: the model's own share of PanelOneField.
void ModelOneField(benchmark::State& state) {
    Project project;
    std::vector<AnnotationRegion> list = project.model->annotationRegions();
    int n = 0;
    for (auto _ : state) {
        list[100].text = QStringLiteral("Edited %1").arg(++n);
        project.model->setAnnotationRegions(list);
        Project::settle();
    }
}

void PanelModeChange(benchmark::State& state) {
    Project project;
    auto panel = project.makePanel();
    bool styled = false;
    for (auto _ : state) {
        styled = !styled;
        project.model->setCurrentTool(styled ? ToolKind::arrow : ToolKind::selection);
        Project::settle();
    }
}

BENCHMARK(PanelRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(PanelTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(PanelOneField)->Unit(benchmark::kMicrosecond);
BENCHMARK(ModelTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(ModelOneField)->Unit(benchmark::kMicrosecond);
BENCHMARK(PanelModeChange)->Unit(benchmark::kMillisecond);

} // namespace

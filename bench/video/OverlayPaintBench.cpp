// The overlays over the playing video, repainted once each at 1280 × 720 as on every
// playback tick: the tool overlay over 1,000 annotations of which 50 lie at the playhead
// (a tick; a repaint after the list was stored again, after a drag step moved one of
// them, and with every annotation painted afresh), and the chapter bar over 200
// chapters in each of the six styles (a tick, a repaint after the bar changed, and the
// painter alone). Beside them, the picture they lie over: one
// drawImage of a 1280 × 720 RGB32 frame into the same size.

#include "export/video/ChapterBarPainter.h"
#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "media/player/MediaPlayer.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/ChapterPreviewOverlayView.h"
#include "video/view/VideoToolOverlayView.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace vesk;

constexpr double kDuration = 600;
constexpr QSize kSize(1280, 720);
constexpr int kRepetitions = 9;

struct SilentBeeper final : Beeper {
    void beep() override {}
};

struct Scene {
    QTemporaryDir dir;
    SilentBeeper beeper;
    std::unique_ptr<VideoEditorVM> model;
    std::unique_ptr<VideoToolOverlayView> tools;
    std::unique_ptr<ChapterPreviewOverlayView> chapters;

    // `onlyKind`: every annotation at the playhead is of this kind (to see each kind's share).
    explicit Scene(std::optional<AnnotationKind> onlyKind = std::nullopt) {
        media::MediaPlayer::Options options;
        options.sound = media::MediaPlayer::SoundOutput::none;
        auto player = std::make_unique<media::MediaPlayer>(dir.filePath(QStringLiteral("none.mp4")), options);
        model = std::make_unique<VideoEditorVM>(dir.filePath(QStringLiteral("Long.mp4")), kDuration, std::nullopt,
                                                std::move(player),
                                                VideoEditorServices{SystemClock::shared(), SystemClock::shared(), beeper});
        std::mt19937 random(7);
        std::uniform_real_distribution<double> unit(0, 0.8);
        const AnnotationKind kinds[] = {AnnotationKind::text,  AnnotationKind::arrow,     AnnotationKind::line,
                                        AnnotationKind::callout, AnnotationKind::shape,   AnnotationKind::highlight,
                                        AnnotationKind::image, AnnotationKind::spotlight};
        std::vector<AnnotationRegion> annotations;
        for (int i = 0; i < 1000; ++i) {
            AnnotationRegion a;
            // Every kind among those at the playhead as among the others.
            a.kind = kinds[(i + i / 20) % 8];
            if (onlyKind && i % 20 == 0)
                a.kind = *onlyKind;
            // Every twentieth is at the playhead (100 s); the rest lie elsewhere.
            a.startSec = i % 20 == 0 ? 98 : 200 + (i % 300);
            a.endSec = a.startSec + 5;
            a.rect = QRectF(unit(random), unit(random), 0.15, 0.1);
            a.fontSize = 14 + (i % 20);
            a.colorRGBA = {1, 0.4, 0.2, 0.9};
            a.text = a.kind == AnnotationKind::shape ? QStringLiteral("ellipse") : QStringLiteral("Note %1").arg(i);
            a.lineStyleRaw = i % 3 == 0 ? QStringLiteral("dashed") : QStringLiteral("solid");
            annotations.push_back(std::move(a));
        }
        model->setAnnotationRegions(std::move(annotations));
        std::vector<ChapterSegment> list;
        for (int i = 0; i < 200; ++i)
            list.push_back(ChapterSegment{QUuid::createUuid(), kDuration * i / 200, kDuration * (i + 1) / 200,
                                          QStringLiteral("Chapter title %1").arg(i + 1), std::nullopt, false});
        model->setChapterSegments(std::move(list));
        model->setPlayheadPosition(100);
        model->cancelPendingAutosave();
        tools = std::make_unique<VideoToolOverlayView>(model.get(), nullptr);
        tools->resize(kSize);
        chapters = std::make_unique<ChapterPreviewOverlayView>(model.get(), nullptr);
        chapters->resize(kSize);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

QImage target() {
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

void BM_FrameDraw(benchmark::State& state) {
    QImage frame(kSize, QImage::Format_RGB32);
    frame.fill(QColor(90, 120, 150));
    QImage image = target();
    for (auto _ : state) {
        QPainter painter(&image);
        painter.drawImage(QPointF(0, 0), frame);
    }
    benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_FrameDraw)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// A playback tick: the playhead moves and the same annotations stay visible.
void BM_ToolOverlayRepaint(benchmark::State& state) {
    Scene& s = scene();
    QImage image = target();
    double t = 100;
    for (auto _ : state) {
        t = t == 100 ? 100.001 : 100;
        s.model->setPlayheadPosition(t);
        s.tools->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    }
}
BENCHMARK(BM_ToolOverlayRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The repaint after the list was stored again with nothing in it changed, as after a
// model write that touched no visible annotation: the kept pictures of the annotations
// are drawn again.
void repaintAfterChange(benchmark::State& state, Scene& s) {
    QImage image = target();
    for (auto _ : state) {
        s.model->setAnnotationRegions(s.model->annotationRegions());
        s.tools->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    s.model->cancelPendingAutosave();
}

void BM_ToolOverlayRepaintAfterChange(benchmark::State& state) { repaintAfterChange(state, scene()); }
BENCHMARK(BM_ToolOverlayRepaintAfterChange)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// The same with the 50 annotations at the playhead all of one kind.
void BM_ToolOverlayRepaintAfterChangeOfOneKind(benchmark::State& state) {
    const auto kind = static_cast<AnnotationKind>(state.range(0));
    state.SetLabel(AnnotationKinds::toRaw(kind).toStdString());
    Scene s(kind);
    repaintAfterChange(state, s);
}
BENCHMARK(BM_ToolOverlayRepaintAfterChangeOfOneKind)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond)->Repetitions(3)
    ->ReportAggregatesOnly(true);

// A drag step: one annotation at the playhead moves a little and is painted again; the
// others come from their kept pictures.
void BM_ToolOverlayRepaintAfterDragStep(benchmark::State& state) {
    Scene& s = scene();
    QImage image = target();
    std::size_t moved = 0;
    const auto& first = s.model->annotationRegions();
    while (moved < first.size() && (first[moved].startSec > 100 || first[moved].endSec < 100 ||
                                    first[moved].kind == AnnotationKind::spotlight))
        ++moved;
    int step = 0;
    for (auto _ : state) {
        std::vector<AnnotationRegion> list = s.model->annotationRegions();
        list[moved].rect.moveLeft(0.2 + 0.001 * (step++ % 50));
        s.model->setAnnotationRegions(std::move(list));
        s.tools->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    s.model->cancelPendingAutosave();
}
BENCHMARK(BM_ToolOverlayRepaintAfterDragStep)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Every annotation painted afresh, none from a kept picture: the widget's size changes
// by a pixel each time (as while the window is resized), which moves every annotation.
void BM_ToolOverlayRepaintAfresh(benchmark::State& state) {
    Scene& s = scene();
    QImage image = target();
    bool taller = false;
    for (auto _ : state) {
        taller = !taller;
        s.tools->resize(kSize.width(), kSize.height() - (taller ? 0 : 1));
        s.tools->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    s.tools->resize(kSize);
}
BENCHMARK(BM_ToolOverlayRepaintAfresh)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// Copying and storing the list alone, the part of the above that is not painting.
void BM_StoreTheSameList(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        s.model->setAnnotationRegions(s.model->annotationRegions());
    s.model->cancelPendingAutosave();
}
BENCHMARK(BM_StoreTheSameList)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// A playback tick at 30 frames a second in each style: the playhead moves on, and every
// 90 ticks into the next chapter. What the overlay's paint does: the input from the model,
// then the bar over the picture.
void BM_ChapterOverlayRepaint(benchmark::State& state) {
    Scene& s = scene();
    const auto style = static_cast<VideoChapterDisplayStyle>(state.range(0));
    state.SetLabel(VideoChapterDisplayStyles::toRaw(style).toStdString());
    QImage image = target();
    double t = 100;
    for (auto _ : state) {
        t += 1.0 / 30;
        if (t >= kDuration)
            t = 0;
        s.model->setPlayheadPosition(t);
        ChapterBarInput input = s.chapters->barInput();
        input.style = style;
        QPainter painter(&image);
        s.chapters->paintBar(painter, s.chapters->videoRect(), input);
    }
    s.model->setPlayheadPosition(100);
}
BENCHMARK(BM_ChapterOverlayRepaint)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// The repaint when the bar itself changes: here the current chapter, on every repaint.
void BM_ChapterOverlayRepaintAfterChange(benchmark::State& state) {
    Scene& s = scene();
    const auto style = static_cast<VideoChapterDisplayStyle>(state.range(0));
    state.SetLabel(VideoChapterDisplayStyles::toRaw(style).toStdString());
    QImage image = target();
    double t = 100;
    for (auto _ : state) {
        t = t == 100 ? 104 : 100;
        s.model->setPlayheadPosition(t);
        ChapterBarInput input = s.chapters->barInput();
        input.style = style;
        QPainter painter(&image);
        s.chapters->paintBar(painter, s.chapters->videoRect(), input);
    }
    s.model->setPlayheadPosition(100);
}
BENCHMARK(BM_ChapterOverlayRepaintAfterChange)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

// The painter alone drawing the whole bar, as the export burns it into every frame.
void BM_ChapterBarPaint(benchmark::State& state) {
    Scene& s = scene();
    const auto style = static_cast<VideoChapterDisplayStyle>(state.range(0));
    state.SetLabel(VideoChapterDisplayStyles::toRaw(style).toStdString());
    QImage image = target();
    ChapterBarInput input = s.chapters->barInput();
    input.style = style;
    for (auto _ : state) {
        QPainter painter(&image);
        ChapterBarPainter::paint(painter, s.chapters->videoRect(), input);
    }
}
BENCHMARK(BM_ChapterBarPaint)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// The share of the chapter repaint that reads the model: the active chapters with their
// titles and colours.
void BM_ChapterBarInput(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.chapters->barInput());
}
BENCHMARK(BM_ChapterBarInput)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);

} // namespace

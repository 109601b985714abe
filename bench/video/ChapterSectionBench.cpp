// The Chapter section of the video effects panel following its model, offscreen, 280
// wide, over a project of 500 chapters:
//
// - ChapterRebuild: the section built from scratch for the model and laid out;
// - ChapterKeystroke: one keystroke in the search field ("chapter 4" and "chapter 47" in
//   turn), until the cards show the filtered list and are laid out;
// - ChapterTitleChange: one published change of one chapter's title, until laid out.
//
// The figures are the ratios of the last two to ChapterRebuild from the same run.

#include "media/player/MediaPlayer.h"
#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "video/effects/ChapterSection.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/VideoEffectsPanelModel.h"
#include "video/model/VideoEditorVM.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vesk;

constexpr double kDuration = 3000;
constexpr int kChapters = 500;

struct SilentBeeper final : Beeper {
    void beep() override {}
};

struct Project {
    QTemporaryDir dir;
    SilentBeeper beeper;
    std::shared_ptr<VideoEditorVM> model;
    std::unique_ptr<VideoEffectsPanelModel> panel;

    Project() {
        media::MediaPlayer::Options options;
        options.sound = media::MediaPlayer::SoundOutput::none;
        auto player = std::make_unique<media::MediaPlayer>(dir.filePath(QStringLiteral("none.mp4")), options);
        model = std::make_shared<VideoEditorVM>(dir.filePath(QStringLiteral("Long.mp4")), kDuration, std::nullopt,
                                                std::move(player),
                                                VideoEditorServices{SystemClock::shared(), SystemClock::shared(), beeper});
        std::vector<ChapterSegment> chapters;
        const double length = kDuration / kChapters;
        for (int i = 0; i < kChapters; ++i)
            chapters.push_back(ChapterSegment{QUuid::createUuid(), i * length, (i + 1) * length, std::nullopt,
                                              std::nullopt, false});
        model->setChapterSegments(chapters);
        model->setCurrentTool(ToolKind::chapter);
        panel = std::make_unique<VideoEffectsPanelModel>(model);
    }

    struct Built {
        std::unique_ptr<VideoPanelSection> section;
        ChapterSection* content;
    };
    Built build() {
        auto section = std::make_unique<VideoPanelSection>(QStringLiteral("Chapter"), Qt::cyan, 0);
        auto* content = new ChapterSection(*section, *panel);
        section->contentLayout()->addWidget(content);
        section->resize(280, 900);
        section->show();
        settle();
        return {std::move(section), content};
    }

    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

void ChapterRebuild(benchmark::State& state) {
    Project project;
    for (auto _ : state) {
        auto built = project.build();
        benchmark::DoNotOptimize(built.content);
        built.section.reset();
        Project::settle();
    }
}

void ChapterKeystroke(benchmark::State& state) {
    Project project;
    auto built = project.build();
    project.panel->setChapterSearchText(QStringLiteral("chapter 4"));
    Project::settle();
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        // What the field's textEdited does.
        project.panel->setChapterSearchText(longer ? QStringLiteral("chapter 47") : QStringLiteral("chapter 4"));
        Project::settle();
    }
    state.counters["shown"] = double(built.content->shownCards().size());
}

void ChapterTitleChange(benchmark::State& state) {
    Project project;
    auto built = project.build();
    const QUuid id = project.model->chapterSegments()[250].id;
    int n = 0;
    for (auto _ : state) {
        project.model->renameChapter(id, QStringLiteral("Title %1").arg(++n));
        Project::settle();
    }
}

BENCHMARK(ChapterRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(ChapterKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(ChapterTitleChange)->Unit(benchmark::kMillisecond);

} // namespace

// The stamp tool's panel in the options body, offscreen, 240 wide, with 300 custom stamps
// (1024 × 1024 PNGs written here) shown under "Custom":
//
// - StampPanelPublication: one unrelated published change (strokeColor) until the body is
//   rendered again; the counter `decodes` is the number of stamp files read meanwhile
//   (must stay 0). Beside it PlainGridRepaint: the same grid of 300 pre-scaled pixmaps in
//   plain QToolButtons, rendered again.
// - StampPanelKeystroke: one keystroke in the search field (the text alternates between
//   "s" and "st", which every label contains) until the rebuilt body is rendered. Beside it
//   PlainGridBuild: the plain grid built from the pixmaps and rendered.
//
// Each reports the mean per iteration and, as the counter p95_ms, the 95th percentile.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/panels/StampLibraryPanel.h"
#include "inspector/view/ToolOptionsBody.h"
#include "layers/CustomStampMgr.h"
#include "layers/StampImageCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace vesk;

constexpr int kWidth = 240;
constexpr int kStamps = 300;

void layOutAndRender(QWidget& widget, QPixmap& target) {
    // Tiles of a rebuilt grid go when the event loop is back; that belongs to the change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget.adjustSize();
    widget.resize(kWidth, widget.sizeHint().height());
    if (target.size() != widget.size())
        target = QPixmap(widget.size());
    widget.render(&target);
}

void reportP95(benchmark::State& state, std::vector<double>& samples) {
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters["p95_ms"] = samples[std::min(samples.size() - 1, std::size_t(double(samples.size()) * 0.95))];
}

// The shared stamp store in a folder of its own with 300 stamps, and a body showing them.
struct Fixture {
    QTemporaryDir data;
    std::unique_ptr<EditorVM> vm;
    std::unique_ptr<ToolOptionsBody> body;
    std::vector<QPixmap> pixmaps; // the same pictures pre-scaled, for the plain grid

    Fixture() {
        // The shared store reads its folder when first used, which is here.
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        CustomStampMgr& store = CustomStampMgr::shared();
        QImage picture(1024, 1024, QImage::Format_ARGB32);
        for (int i = 0; i < kStamps; ++i) {
            picture.fill(QColor::fromHsv(i * 360 / kStamps, 200, 230));
            const QString path = data.filePath(QStringLiteral("stamp%1.png").arg(i));
            if (!picture.save(path, "PNG") || !store.importStamp(path))
                throw std::runtime_error("could not write the stamps");
            QFile::remove(path);
        }
        QImage base(800, 600, QImage::Format_ARGB32_Premultiplied);
        base.fill(Qt::white);
        vm = std::make_unique<EditorVM>(base);
        vm->setCurrentTool(ToolKind::stamp);
        body = std::make_unique<ToolOptionsBody>(*vm);
        body->state().stampCategory = StampLibraryModel::customCategory();
        body->stampLibraryPanel()->searchField()->setText(QStringLiteral("s"));
        QPixmap target;
        layOutAndRender(*body, target);
        for (const auto& stamp : store.customStamps())
            pixmaps.push_back(StampLibraryPanel::customPicture(QDir(store.dir()).filePath(stamp.filename), 1));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

std::unique_ptr<QWidget> buildPlainGrid(const std::vector<QPixmap>& pixmaps) {
    auto root = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(root.get());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (std::size_t i = 0; i < pixmaps.size(); ++i) {
        auto* button = new QToolButton(root.get());
        button->setAutoRaise(true);
        button->setIcon(QIcon(pixmaps[i]));
        button->setIconSize(QSize(36, 36));
        button->setFixedSize(40, 36);
        grid->addWidget(button, int(i) / 4, int(i) % 4);
    }
    return root;
}

void StampPanelPublication(benchmark::State& state) {
    Fixture& f = fixture();
    QPixmap target;
    layOutAndRender(*f.body, target);
    const int builds = f.body->stampLibraryPanel()->gridBuilds();
    const int decodes = StampImageCache::shared().decodeCount();
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        f.vm->styles()->setStrokeColor(++i % 2 ? CodableColor{1, 0, 0, 1} : CodableColor{0, 0, 1, 1});
        layOutAndRender(*f.body, target);
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["decodes"] = StampImageCache::shared().decodeCount() - decodes;
    state.counters["grid_builds"] = f.body->stampLibraryPanel()->gridBuilds() - builds;
    state.counters["tiles"] = double(f.body->stampLibraryPanel()->tiles().size());
    reportP95(state, samples);
}
BENCHMARK(StampPanelPublication)->Unit(benchmark::kMillisecond)->MinTime(2);

void PlainGridRepaint(benchmark::State& state) {
    Fixture& f = fixture();
    const std::unique_ptr<QWidget> plain = buildPlainGrid(f.pixmaps);
    QPixmap target;
    layOutAndRender(*plain, target);
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        layOutAndRender(*plain, target);
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    reportP95(state, samples);
}
BENCHMARK(PlainGridRepaint)->Unit(benchmark::kMillisecond)->MinTime(2);

void StampPanelKeystroke(benchmark::State& state) {
    Fixture& f = fixture();
    QLineEdit* search = f.body->stampLibraryPanel()->searchField();
    QPixmap target;
    const int decodes = StampImageCache::shared().decodeCount();
    std::vector<double> samples;
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        search->setText(++i % 2 ? QStringLiteral("st") : QStringLiteral("s"));
        layOutAndRender(*f.body, target);
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    state.counters["decodes"] = StampImageCache::shared().decodeCount() - decodes;
    state.counters["tiles"] = double(f.body->stampLibraryPanel()->tiles().size());
    reportP95(state, samples);
}
BENCHMARK(StampPanelKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2);

void PlainGridBuild(benchmark::State& state) {
    Fixture& f = fixture();
    QPixmap target;
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The grid it replaces goes too, as the panel's old tiles do.
        std::unique_ptr<QWidget> plain = buildPlainGrid(f.pixmaps);
        layOutAndRender(*plain, target);
        plain.reset();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    reportP95(state, samples);
}
BENCHMARK(PlainGridBuild)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

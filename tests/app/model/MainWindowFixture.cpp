#include "MainWindowFixture.h"

#include "editor/EditorVM.h"
#include "export/ExportTargetAuthorizations.h"
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "layers/RectLayer.h"
#include "support/LogLines.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace vesk::test {

void MainWindowFixture::SetUp() {
    LibraryFixture::SetUp();
    QCoreApplication::processEvents();
    AppLogger::shared().setRecentLogs({});
    videos = std::make_unique<VideoStore>(Cfg::shared(), std::chrono::seconds(20));
}

void MainWindowFixture::TearDown() {
    vm.reset();
    store.reset();
    // Nothing of this test may still run on a pool thread when the next one starts.
    QThreadPool::globalInstance()->waitForDone();
    HistoryStore::taskPool().waitForDone();
    LibraryFixture::TearDown();
}

void MainWindowFixture::start(std::vector<HistoryEntry> entries) {
    store = makeStore();
    store->setEntries(std::move(entries));
    store->persist();
    vm = std::make_unique<MainWindowVM>(MainWindowVM::Services{*store, Cfg::shared(), *videos, clock, clock, beeper});
    vm->setAlerts(&alerts);
    vm->setFilePicker(&picker);
    vm->setThumbnails(&thumbnails);
    vm->setWindowHost(&host);
    settle();
}

void MainWindowFixture::settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

QImage MainWindowFixture::picture(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

void MainWindowFixture::writePicture(const QString& filePath, QSize size, QColor color) const {
    ASSERT_TRUE(picture(size, color).save(filePath, "png")) << filePath.toStdString();
}

void MainWindowFixture::writeProject(const QString& filePath, int layers, QSize size,
                                     const std::optional<QString>& saveTarget) const {
    EditorVM editor(picture(size, Qt::darkYellow));
    LayerList boxes;
    for (int i = 0; i < layers; ++i) {
        RectLayer::Fields f;
        f.rect = QRectF(2 + i, 2 + i, 10, 8);
        f.color = CodableColor{1, 0, 0, 1};
        boxes.push_back(RectLayer::make(f));
    }
    editor.setLayers(boxes);
    editor.setSaveTargetPath(saveTarget);
    ASSERT_TRUE(editor.writeDocument(filePath).has_value()) << filePath.toStdString();
}

HistoryEntry MainWindowFixture::imageEntryFor(int n, const QString& name, bool writeFile) const {
    if (writeFile)
        writePicture(path(name));
    HistoryEntry entry = imageEntry(testId(n), name);
    entry.widthPx = 40;
    entry.heightPx = 30;
    return entry;
}

void MainWindowFixture::approve(const HistoryEntry& entry, const QString& target) const {
    ExportTargetAuthorizations(Cfg::shared().defaults()).authorize(entry.id, path(entry.filename), target, {entry.id});
}

void MainWindowFixture::edit() const {
    ASSERT_NE(image(), nullptr);
    RectLayer::Fields f;
    f.rect = QRectF(1, 1, 5, 5);
    f.color = CodableColor{0, 0, 1, 1};
    f.strokeWidth = 0;
    f.fillColor = f.color;
    image()->addLayer(RectLayer::make(f));
}

int MainWindowFixture::autosaveWrites() const {
    return static_cast<int>(loggedLines().filter(QStringLiteral("[MainWindowVM] autosave: ")).size());
}

} // namespace vesk::test

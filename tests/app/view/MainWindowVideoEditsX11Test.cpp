// Trims and speed regions of a recording as a user makes them in the main window, with the
// mouse and the keys only (the editor's toolbar, the Edit menu's keys, the trim and speed
// rows' menus, a grip, Delete, Ctrl+Z), and the edited movie as the page's Export and Copy
// and the File menu's Save As write it, read back by ffprobe and ffmpeg.
#include "MainWindowVideoFixture.h"

#include "app/menu/ApplicationMenus.h"
#include "app/view/MainWindow.h"
#include "app/view/ToolPropertiesHostContainer.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "foundation/Cfg.h"
#include "inspector/view/ToolPropertiesView.h"
#include "support/Contrast.h"
#include "support/WaitUntil.h"
#include "ui/FusionAppearance.h"
#include "video/effects/AnnotationSectionBuilders.h"
#include "video/effects/RegionSectionBuilders.h"
#include "video/effects/SettingsSectionBuilders.h"
#include "video/effects/VideoEffectsPanel.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/QuickRegion.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/VideoEditorToolbar.h"
#include "video/view/VideoEditorView.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/RowView.h"
#include "video/view/timeline/TimelineEditorView.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QMimeData>
#include <QProcess>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using Button = VideoEditorToolbar::Button;

constexpr double kFps = 30;

// 12 s of numbered frames at 30 fps, with a tone.
test::PatternMovieSettings twelveSeconds() {
    test::PatternMovieSettings clip;
    clip.seconds = 12;
    clip.size = QSize(320, 240);
    clip.keyFrameInterval = 30;
    clip.audioTracks = 1;
    return clip;
}

class MainWindowVideoEdits : public test::MainWindowVideoFixture {
public:
    void openTwelveSeconds() {
        openRecording([&] { menus.emplace(*vm, *window, Cfg::shared(), beeper, [] {}); }, twelveSeconds());
    }
    void click(Button which) {
        QToolButton* button = editor()->toolbar()->button(which);
        ASSERT_TRUE(button && button->isEnabled());
        input.click(centreOf(*button));
        input.sync();
    }
    void seek(double seconds) {
        video()->seek(seconds);
        settleWindow();
    }
    DragThroughView* row(RowKind kind) { return editor()->timelineView()->row(kind)->spanContainer(); }
    // The centre of the row's only span once it shows, in the row's span container.
    QPointF spanCentre(RowKind kind, std::size_t index = 0) {
        DragThroughView* spans = row(kind);
        EXPECT_TRUE(waitUntil([&] { return spans->spans().size() > index; }));
        settleWindow();
        return spans->spans().size() > index ? spans->spans()[index]->frame().center() : QPointF();
    }
    std::size_t steps() const { return video()->undoStack().size(); }

    std::optional<ApplicationMenus> menus;
};

TEST_F(MainWindowVideoEdits, TrimsAndSpeedsFromTheToolbarTheKeysAndTheRowsMenus) {
    openTwelveSeconds();
    VideoEditorVM& edit = *video();

    // The toolbar's Add Trim: 5 s from the playhead, selected, one undo step.
    seek(2);
    std::size_t before = steps();
    click(Button::addTrim);
    ASSERT_TRUE(waitUntil([&] { return edit.trimRegions().size() == 1; }));
    EXPECT_EQ(edit.trimRegions()[0].startSec, 2);
    EXPECT_EQ(edit.trimRegions()[0].endSec, 7);
    EXPECT_EQ(edit.selectedRegionId(), (RegionRef{RegionKind::trim, edit.trimRegions()[0].id}));
    EXPECT_EQ(steps(), before + 1);
    grab.grabWidget(*window->window()).save(QDir::temp().filePath(QStringLiteral("vesk-video-edits-trim.png")));

    // Delete takes the selected trim away, Ctrl+Z brings it back.
    key(XK_Delete);
    ASSERT_TRUE(waitUntil([&] { return edit.trimRegions().empty(); }));
    key(XK_z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return edit.trimRegions().size() == 1; }));

    // Ctrl+Shift+F, the Edit menu's Add Speed Region, near the end: moved back to end there.
    seek(9);
    before = steps();
    key(XK_f, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return edit.speedRegions().size() == 1; }));
    EXPECT_EQ(edit.speedRegions()[0].startSec, edit.duration() - 5);
    EXPECT_EQ(edit.speedRegions()[0].endSec, edit.duration());
    EXPECT_EQ(edit.speedRegions()[0].speed, 2);
    EXPECT_EQ(steps(), before + 1);

    // The speed row's menu on the region: three times as fast, one undo step.
    const QPointF onSpeed = spanCentre(RowKind::speed);
    before = steps();
    ASSERT_TRUE(chooseFromMenu(row(RowKind::speed)->mapToGlobal(onSpeed), {QStringLiteral("Speed"), QStringLiteral("3.0x")}));
    ASSERT_TRUE(waitUntil([&] { return edit.speedRegions()[0].speed == 3; }));
    EXPECT_EQ(steps(), before + 1);

    // The trim row's menu where it is empty: a trim at the playhead, which the right click
    // on the speed region moved there.
    const double playhead = edit.playheadPosition();
    EXPECT_NEAR(playhead, 9.5, 0.2);
    const std::optional<TimeSpan> expected = quickRegion(edit.duration(), playhead);
    ASSERT_TRUE(expected);
    DragThroughView* trims = row(RowKind::trim);
    ASSERT_TRUE(chooseFromMenu(trims->mapToGlobal(QPointF(onSpeed.x(), trims->height() / 2.0)),
                               {QStringLiteral("Add Trim Region")}));
    ASSERT_TRUE(waitUntil([&] { return edit.trimRegions().size() == 2; }));
    EXPECT_EQ(edit.trimRegions()[1].startSec, expected->start);
    EXPECT_EQ(edit.trimRegions()[1].endSec, expected->end);
    EXPECT_EQ(edit.playheadPosition(), playhead) << "a right click on empty space does not seek";

    // The first trim's left grip dragged a little over half a second: it lands on the
    // quarter-second grid, one undo step.
    ASSERT_TRUE(waitUntil([&] { return trims->spans().size() == 2; }));
    settleWindow();
    const QRectF first = trims->spans()[0]->frame();
    const double perSecond = first.width() / 5;
    before = steps();
    input.drag(trims->mapToGlobal(QPointF(first.left() + 2, first.center().y())),
               trims->mapToGlobal(QPointF(first.left() + 2 + 0.55 * perSecond, first.center().y())));
    input.sync();
    ASSERT_TRUE(waitUntil([&] { return edit.trimRegions()[0].startSec > 2.2; }));
    EXPECT_EQ(edit.trimRegions()[0].startSec, 2.5);
    EXPECT_EQ(edit.trimRegions()[0].endSec, 7);
    EXPECT_EQ(steps(), before + 1);
    grab.grabWidget(*window->window()).save(QDir::temp().filePath(QStringLiteral("vesk-video-edits-rows.png")));

    // Ctrl+Shift+K clears every edit in one step; one Ctrl+Z brings all of them back.
    before = steps();
    key(XK_k, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return edit.trimRegions().empty() && edit.speedRegions().empty(); }));
    EXPECT_EQ(steps(), before + 1);
    key(XK_z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return edit.trimRegions().size() == 2 && edit.speedRegions().size() == 1; }));

    // The edits reach the project file once the autosave's delay has passed.
    const std::optional<QString> project = edit.projectFiles().autosaveTarget;
    ASSERT_TRUE(project);
    clock.advance(2s);
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        QFile file(*project);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const nlohmann::json stored = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        return !stored.is_discarded() && stored["trimRegions"].size() == 2 && stored["speedRegions"].size() == 1 &&
               stored["speedRegions"][0]["speed"] == 3;
    })) << project->toStdString();
}

// The editor's toolbar, the Edit menu's Video items with their keys and the side panel's
// add buttons as they reach the screen, in the light and the dark appearance: every text
// read back from the X server at 4.5 : 1 against its own background.
class MainWindowVideoLooks : public MainWindowVideoEdits, public ::testing::WithParamInterface<bool> {
public:
    void SetUp() override {
        MainWindowVideoEdits::SetUp();
        m_palette = QApplication::palette();
        QApplication::setPalette(GetParam() ? FusionAppearance::darkPalette() : FusionAppearance::lightPalette());
        installRegionSectionBuilders();
        installSettingsSectionBuilders();
        installAnnotationSectionBuilders();
        ToolPropertiesHostContainer::installInspectorFactory([](const EditorMode& mode) -> QWidget* {
            return new ToolPropertiesView(mode);
        });
    }
    void TearDown() override {
        MainWindowVideoEdits::TearDown();
        ToolPropertiesHostContainer::installInspectorFactory({});
        QApplication::setPalette(m_palette);
    }
    QImage kept(const QImage& image, const char* what) {
        // Beside the other window tests' pictures, to look at by eye.
        image.save(QDir::temp().filePath(QStringLiteral("vesk-video-%1-%2.png").arg(GetParam() ? "dark" : "light", what)));
        return image;
    }
    QImage grabOf(const QWidget& widget) { return grab.grabLogical(QRectF(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()))); }

private:
    QPalette m_palette;
};

TEST_P(MainWindowVideoLooks, ToolbarMenuAndPanelButtonsReadAtFourAndAHalfToOne) {
    openTwelveSeconds();
    video()->addTrimRegion(2, 4);
    video()->addSpeedRegion(6, 9, 1.5);
    settleWindow();
    kept(grab.grabWidget(*window->window()), "window");

    VideoEditorToolbar& toolbar = *editor()->toolbar();
    for (int i = 0; i < VideoEditorToolbar::kButtonCount; ++i) {
        const QToolButton& button = *toolbar.button(static_cast<Button>(i));
        EXPECT_TRUE(button.isVisible() && button.isEnabled()) << button.text().toStdString();
        EXPECT_TRUE(toolbar.rect().contains(button.geometry())) << button.text().toStdString() << " is cut off";
        EXPECT_TRUE(waitUntil([&] { return test::textContrast(grabOf(button)) >= 4.5; }))
            << button.text().toStdString() << ": " << test::textContrast(grabOf(button));
    }
    kept(grabOf(toolbar), "toolbar");
    EXPECT_TRUE(toolbar.showsLabels());

    // The window at its smallest: every button inside the toolbar (where the labels no
    // longer fit, the symbols alone, their labels in the tooltips).
    const QSize wide = window->window()->size();
    window->window()->resize(MainWindow::kMinimumSize);
    ASSERT_TRUE(waitUntil([&] { return editor()->width() == container().width() && window->window()->size() == MainWindow::kMinimumSize; }));
    settleWindow();
    for (int i = 0; i < VideoEditorToolbar::kButtonCount; ++i) {
        const QToolButton& button = *toolbar.button(static_cast<Button>(i));
        EXPECT_TRUE(toolbar.rect().contains(button.geometry())) << button.text().toStdString() << " is cut off";
        EXPECT_FALSE(button.toolTip().isEmpty());
    }
    kept(grabOf(toolbar), "toolbar-narrow");
    window->window()->resize(wide);
    settleWindow();

    // Edit > Video, opened by clicks as a user opens it: the items with their keys.
    auto* bar = window->window()->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    QMenu* edit = nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == QStringLiteral("Edit"))
            edit = a->menu();
    ASSERT_TRUE(edit);
    input.click(QPointF(bar->mapToGlobal(bar->actionGeometry(edit->menuAction()).center())));
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible() && edit->windowHandle()->isExposed(); }));
    QAction* videoItem = nullptr;
    for (QAction* a : edit->actions())
        if (a->menu() && a->text() == QStringLiteral("Video"))
            videoItem = a;
    ASSERT_TRUE(videoItem);
    EXPECT_TRUE(videoItem->isEnabled());
    input.click(QPointF(edit->mapToGlobal(edit->actionGeometry(videoItem).center())));
    QMenu* videoMenu = videoItem->menu();
    ASSERT_TRUE(waitUntil([&] { return videoMenu->isVisible() && videoMenu->windowHandle()->isExposed(); }));
    QStringList shown;
    for (QAction* a : videoMenu->actions()) {
        if (a->isSeparator())
            continue;
        shown << a->text() + QLatin1Char(' ') + a->shortcut().toString();
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
        const QRect row = videoMenu->actionGeometry(a).translated(videoMenu->mapToGlobal(QPoint(0, 0)));
        EXPECT_TRUE(waitUntil([&] { return test::textContrast(grab.grabLogical(QRectF(row))) >= 4.5; }))
            << a->text().toStdString();
    }
    EXPECT_EQ(shown, (QStringList{"Add Trim Region Ctrl+Shift+T", "Add Speed Region Ctrl+Shift+F",
                                  "Clear All Edits Ctrl+Shift+K", "Extract Frame for OCR Ctrl+Shift+R",
                                  "Export Video... Ctrl+Shift+E", "Show in Folder Ctrl+Shift+G"}));
    kept(grab.grabLogical(QRectF(edit->geometry().united(videoMenu->geometry()))), "menu");
    input.key(XK_Escape);
    input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !edit->isVisible(); }));

    // The side panel's add buttons, with the speed row's field.
    auto* panel = window->window()->findChild<VideoEffectsPanel*>();
    ASSERT_TRUE(panel);
    for (const PanelSectionId id : {PanelSectionId::trimRegions, PanelSectionId::speedRegions}) {
        VideoPanelSection* section = panel->section(id);
        ASSERT_TRUE(section && section->accessory());
        panel->scrollArea()->ensureWidgetVisible(section);
        ASSERT_TRUE(waitUntil([&] { return !section->accessory()->visibleRegion().isEmpty(); }));
        settleWindow();
        kept(grabOf(*section), id == PanelSectionId::trimRegions ? "trims" : "speeds");
    }
    const std::size_t trims = video()->trimRegions().size();
    input.click(centreOf(*panel->section(PanelSectionId::trimRegions)->accessory()));
    EXPECT_TRUE(waitUntil([&] { return video()->trimRegions().size() == trims + 1; }));
}

INSTANTIATE_TEST_SUITE_P(Appearances, MainWindowVideoLooks, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "dark" : "light"; });

// What ffprobe says of a movie's picture and sound, and the frame numbers ffmpeg decodes at
// chosen output frames.
struct Decoded {
    double videoSeconds = 0;
    double audioSeconds = 0;
    std::map<int, std::optional<int>> sourceFrames;
};

Decoded decode(const QString& movie, const std::vector<int>& outputFrames) {
    Decoded decoded;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                            QStringLiteral("-of"), QStringLiteral("json"), movie});
    EXPECT_TRUE(probe.waitForFinished(60000));
    const nlohmann::json streams = nlohmann::json::parse(probe.readAllStandardOutput().toStdString(), nullptr, false);
    EXPECT_FALSE(streams.is_discarded());
    if (!streams.is_discarded())
        for (const nlohmann::json& stream : streams["streams"]) {
            const double seconds = std::stod(stream.value("duration", std::string("0")));
            if (stream["codec_type"] == "video")
                decoded.videoSeconds = seconds;
            else if (stream["codec_type"] == "audio")
                decoded.audioSeconds = seconds;
        }
    const QDir folder = QFileInfo(movie).dir();
    for (const int frame : outputFrames) {
        const QString still = folder.filePath(QStringLiteral("frame-%1.png").arg(frame));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), movie,
                      QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(frame), QStringLiteral("-frames:v"),
                      QStringLiteral("1"), still});
        EXPECT_TRUE(ffmpeg.waitForFinished(60000));
        decoded.sourceFrames[frame] = test::patternFrameIndex(QImage(still));
        QFile::remove(still);
    }
    return decoded;
}

// Trimmed at the start, in the middle and at the end, and twice as fast over two seconds:
// source [1, 5] plays at once, [6, 7] and [9, 11] too, [7, 9] in one second, 8 s in all.
void expectTheEdit(const QString& movie) {
    SCOPED_TRACE(movie.toStdString());
    ASSERT_TRUE(QFileInfo::exists(movie));
    // Output frame -> source frame: out t < 4 shows 1 + t; t < 5, 6 + (t - 4); t < 6,
    // 7 + 2 (t - 5); then 9 + (t - 6).
    const std::vector<std::pair<int, int>> shown{{0, 30},    {15, 45},   {117, 147}, {125, 185},
                                                 {135, 195}, {165, 240}, {195, 285}, {237, 327}};
    std::vector<int> frames;
    for (const auto& [out, source] : shown)
        frames.push_back(out);
    const Decoded decoded = decode(movie, frames);
    EXPECT_NEAR(decoded.videoSeconds, 8.0, 1.0 / kFps + 1e-3);
    EXPECT_NEAR(decoded.audioSeconds, decoded.videoSeconds, 1.0 / kFps + 1024.0 / 48000)
        << "the sound is as long as the picture";
    for (const auto& [out, source] : shown) {
        const std::optional<int> seen = decoded.sourceFrames.at(out);
        ASSERT_TRUE(seen) << "output frame " << out << " shows no readable frame number";
        EXPECT_LE(std::abs(*seen - source), 1) << "output frame " << out << " shows source frame " << *seen;
    }
}

TEST_F(MainWindowVideoEdits, ExportCopyAndSaveAsWriteTheEditedMovie) {
    openTwelveSeconds();
    VideoEditorVM& edit = *video();
    edit.addTrimRegion(0, 1);
    edit.addTrimRegion(5, 6);
    edit.addTrimRegion(11, 12);
    edit.addSpeedRegion(7, 9, 2);
    settleWindow();

    // The toolbar's Export: the save dialog proposes the edited name beside the recording;
    // the movie is shown in the file manager once written.
    click(Button::exportVideo);
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(widget); d && d->isVisible() && d->windowHandle() &&
                                                              d->windowHandle()->isExposed())
                dialog = d;
        return dialog != nullptr;
    }, 20s));
    EXPECT_EQ(dialog->selectedFiles().value(0), path(QStringLiteral("rec-edited.mp4")));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    for (int attempt = 0; attempt < 5 && !waitUntil([&] { return name->hasFocus() && dialog->isActiveWindow(); }, 2s);
         ++attempt)
        input.click(centreOf(*name));
    input.key(XK_Return);
    const QString exported = path(QStringLiteral("rec-edited.mp4"));
    ASSERT_TRUE(waitUntil([&] { return fileManager->calls == 1; }, 5min)) << "the export was not shown";
    EXPECT_EQ(fileManager->shownUris, QStringList{QUrl::fromLocalFile(exported).toString()});
    expectTheEdit(exported);

    // The toolbar's Copy: the edited movie as a file on the clipboard.
    QGuiApplication::clipboard()->clear();
    click(Button::copyVideo);
    QString copied;
    ASSERT_TRUE(waitUntil([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (data && data->hasUrls() && !data->urls().isEmpty())
            copied = data->urls().front().toLocalFile();
        return copied.endsWith(QStringLiteral("-edited.mp4")) && QFileInfo(copied).size() > 0;
    }, 5min));
    expectTheEdit(copied);

    // File > Save As (Ctrl+Shift+S): the main window's movie panel, then its export.
    key(XK_s, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return !panels.moviePanels.empty(); }));
    // Outside the library, which Save As refuses to write into.
    ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("Movies")));
    const QString saved = m_root.filePath(QStringLiteral("Movies/Saved As.mp4"));
    panels.answerMovie(saved);
    ASSERT_TRUE(waitUntil([&] { return !panels.sheets.empty(); }));
    EXPECT_EQ(panels.runSheet(), ExportOutcome::success());
    expectTheEdit(saved);
}

} // namespace
} // namespace vesk

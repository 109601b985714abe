#pragma once

#include "app/model/ExportedFilePicker.h"
#include "app/model/MainWindowAlerts.h"
#include "app/model/MainWindowPanels.h"
#include "app/model/MainWindowVM.h"
#include "export/ImageExportPanelModel.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailSink.h"
#include "library/VideoStore.h"
#include "support/CountingBeeper.h"
#include "support/ManualClock.h"
#include "support/TestMainWindowHost.h"

#include "../../library/LibraryFixture.h"

#include <QColor>
#include <QImage>

#include <deque>
#include <memory>
#include <vector>

namespace vesk::test {

// Answers the model's alerts as a user would, and remembers them.
struct RecordingAlerts final : MainWindowAlerts {
    struct Shown {
        QString message;
        QString informativeText;
        bool prompt = false;
    };
    std::vector<Shown> shown;
    // Answers to the prompts, in turn; cancel once they run out.
    std::deque<SwitchAnswer> answers;
    // Runs while an alert is up, as if the user did something meanwhile.
    std::function<void()> whileShown;

    void showWarning(const QString& message, const QString& informativeText) override {
        shown.push_back({message, informativeText, false});
        if (whileShown)
            whileShown();
    }
    SwitchAnswer askToDiscard(const QString& message, const QString& informativeText) override {
        shown.push_back({message, informativeText, true});
        if (answers.empty())
            return SwitchAnswer::cancel;
        const SwitchAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int prompts() const {
        return static_cast<int>(std::count_if(shown.begin(), shown.end(), [](const Shown& s) { return s.prompt; }));
    }
};

// The open panel: remembers what it was asked and picks what the test says.
struct ScriptedPicker final : ExportedFilePicker {
    std::vector<Request> requests;
    std::optional<QString> answer;
    std::optional<QString> chooseExportedFile(const Request& request) override {
        requests.push_back(request);
        return answer;
    }
};

// The save and open panels: each one shown waits until the test answers it, as a user
// answers a sheet some time after it appeared. Export sheets wait likewise until the test
// runs their work; while one waits or runs, another is refused as the real sheet refuses
// it (the sheet's beep counted in `refusals`, a cancellation reported).
struct ScriptedPanels final : MainWindowPanels {
    struct MoviePanel {
        MovieSaveRequest request;
        OpenAnswer answer;
    };
    struct Sheet {
        QString title;
        ExportWork work;
        std::function<void(ExportOutcome)> completion; // none: the copy variant
    };
    struct GifExport {
        QString source;
        QString destination;
        std::function<void(ExportOutcome)> completion;
    };
    std::deque<MoviePanel> moviePanels;
    std::deque<Sheet> sheets;
    std::deque<GifExport> gifExports;
    std::vector<ExportOutcome> copyOutcomes;
    QStringList revealed;
    std::vector<double> progress;
    int refusals = 0;
    bool running = false;
    QObject sheetContext;

    void presentMovieSavePanel(const MovieSaveRequest& request, OpenAnswer answer) override {
        moviePanels.push_back({request, std::move(answer)});
    }
    void presentExportSheet(const QString& title, ExportWork work, std::function<void(ExportOutcome)> completion) override {
        if (busy()) {
            ++refusals;
            completion(ExportOutcome::cancellation());
            return;
        }
        sheets.push_back({title, std::move(work), std::move(completion)});
    }
    void presentCopySheet(const QString& title, ExportWork work) override {
        if (busy()) {
            ++refusals;
            return;
        }
        sheets.push_back({title, std::move(work), {}});
    }
    void presentGifExport(const QString& source, const QString& destination,
                          std::function<void(ExportOutcome)> completion) override {
        gifExports.push_back({source, destination, std::move(completion)});
    }
    void revealFile(const QString& path) override { revealed << path; }

    bool busy() const { return running || !sheets.empty(); }
    // Answers the oldest movie or GIF save panel with `path` (none cancels).
    void answerMovie(const std::optional<QString>& path) {
        ASSERT_FALSE(moviePanels.empty()) << "no movie save panel is showing";
        MoviePanel panel = std::move(moviePanels.front());
        moviePanels.pop_front();
        panel.answer(path);
    }
    // Runs the oldest sheet's work to its end, the user pressing Cancel at once when
    // `cancel`, and hands its outcome to the sheet's completion.
    ExportOutcome runSheet(bool cancel = false);

    struct ImagePanel {
        ImageExportPanelSetup setup;
        ImageSaveAnswer answer;
    };
    struct OpenPanel {
        OpenRequest request;
        OpenAnswer answer;
    };
    std::deque<ImagePanel> imagePanels;
    std::deque<OpenPanel> openPanels;
    int imagePanelsShown = 0;

    void presentImageSavePanel(const ImageExportPanelSetup& setup, ImageSaveAnswer answer) override {
        ++imagePanelsShown;
        imagePanels.push_back({setup, std::move(answer)});
    }
    void presentOpenPanel(const OpenRequest& request, OpenAnswer answer) override {
        openPanels.push_back({request, std::move(answer)});
    }
    // Answers the oldest image panel with `path` (none cancels), after `choose` has set
    // its options as the user would.
    void answerImage(const std::optional<QString>& path, const std::function<void(ImageExportPanelModel&)>& choose = {}) {
        ASSERT_FALSE(imagePanels.empty()) << "no save panel is showing";
        ImagePanel panel = std::move(imagePanels.front());
        imagePanels.pop_front();
        ImageExportPanelModel model(panel.setup, ImageExportPanelModel::Environment::system());
        if (choose)
            choose(model);
        panel.answer(path, model);
    }
    void answerOpen(const std::optional<QString>& path) {
        ASSERT_FALSE(openPanels.empty()) << "no open panel is showing";
        OpenPanel panel = std::move(openPanels.front());
        openPanels.pop_front();
        panel.answer(path);
    }
};

struct RecordingThumbnails final : ThumbnailSink {
    QStringList invalidated;
    std::vector<std::pair<QString, QImage>> stored;
    void invalidate(const QString& id) override { invalidated << id; }
    void store(const QImage& image, const QString& id) override { stored.emplace_back(id, image); }
};

// A library in a folder of its own, a main window model over it with a manual clock,
// and test answers for its dialogs. The model is made by start(), after the test has
// laid out the files and the entries.
class MainWindowFixture : public LibraryFixture {
public:
    using LibraryFixture::folder;
    using LibraryFixture::folderNames;
    using LibraryFixture::m_root;
    using LibraryFixture::path;
    using LibraryFixture::readFile;
    using LibraryFixture::writeFile;

    void SetUp() override;
    void TearDown() override;

    // Makes the store with `entries` (newest first) and the model over it, and lets the
    // model's first look at the library run.
    void start(std::vector<HistoryEntry> entries = {});
    // What start() gives the model: the store, the test's clock and beeper, and players
    // on that clock.
    MainWindowVM::Services services();
    // Runs what was posted for a later turn of the event loop.
    static void settle();

    // A picture of one colour, and one written as PNG at `filePath`.
    static QImage picture(QSize size, QColor color = Qt::darkCyan);
    void writePicture(const QString& filePath, QSize size = QSize(40, 30), QColor color = Qt::darkCyan) const;
    // An image project at `filePath` over a picture of `size` with `layers` boxes.
    void writeProject(const QString& filePath, int layers, QSize size = QSize(40, 30),
                      const std::optional<QString>& saveTarget = std::nullopt) const;
    // An image entry for `name` (a PNG of the default size is written unless told not to).
    HistoryEntry imageEntryFor(int n, const QString& name, bool writeFile = true) const;
    void approve(const HistoryEntry& entry, const QString& target) const;
    // A short movie (a second of 64×36 frames) copied to `filePath`, and a video entry for
    // one in the save folder (the movie is written unless told not to).
    void writeMovie(const QString& filePath) const;
    HistoryEntry videoEntryFor(int n, const QString& name, bool writeFile = true) const;
    // Runs the event loop until the recording being opened is in the video editor or has
    // failed.
    void waitForVideoLoad() const;
    VideoEditorVM* video() const { return videoEditorOf(vm->editorMode()).get(); }

    EditorVM* image() const { return imageEditorOf(vm->editorMode()).get(); }
    // Adds a box to the image on screen: a change the autosave must write.
    void edit() const;
    int autosaveWrites() const;

    ManualClock clock;
    CountingBeeper beeper;
    RecordingAlerts alerts;
    ScriptedPicker picker;
    ScriptedPanels panels;
    RecordingThumbnails thumbnails;
    TestMainWindowHost host;
    std::unique_ptr<HistoryStore> store;
    std::unique_ptr<VideoStore> videos;
    std::unique_ptr<MainWindowVM> vm;
};

} // namespace vesk::test

// The main window's controller: building the window and its panes, following the
// model's mode, showing and focusing, the library navigation keys and the window's frame.

#include "app/view/MainWindow.h"

#include "app/alerts/MessageBoxMainWindowAlerts.h"
#include "app/alerts/SheetMainWindowPanels.h"
#include "app/model/MainWindowVM.h"
#include "app/view/HistoryNavigationKeys.h"
#include "app/view/MainToolbarView.h"
#include "app/view/ToolPropertiesHostContainer.h"
#include "editor/EditorNotifications.h"
#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/MainWindowPort.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"
#include "foundation/GlobalHotkeyBindings.h"
#include "foundation/NotificationHub.h"
#include "foundation/SteadyClock.h"
#include "ui/FusionAppearance.h"
#include "ui/ScreenFit.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QUrl>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace vesk {
namespace {

// The top-level widget of the main window: it reports its close and its changes of frame
// to the controller and is deleted once closed (with its panes).
class MainWindowFrame final : public QWidget {
public:
    std::function<void()> onClose;
    std::function<void()> onResize;
    std::function<void()> onMove;

    MainWindowFrame() {
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Vesk"));
        setMinimumSize(MainWindow::kMinimumSize);
        setAutoFillBackground(true);
        // The window's surfaces are dark in either appearance, so everything drawn on them
        // (the menu bar above all) takes the dark palette's light text, in every colour
        // group; a dark background alone left the light palette's black text on it.
        QPalette palette = FusionAppearance::darkPalette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Window, QColor::fromRgbF(0.16f, 0.16f, 0.16f));
        setPalette(palette);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && onClose)
            onClose();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        if (onMove)
            onMove();
    }
};

// How long after the last move or resize the frame is written to the defaults.
constexpr int kFrameSaveDelayMs = 500;

} // namespace

MainWindow::MainWindow(MainWindowVM& model, MainWindowServices services, QObject* parent)
    : QObject(parent), m_model(model), m_services(std::move(services)) {
    if (!mainWindowPort())
        setMainWindowPort(&m_model);
    m_model.setWindowHost(this);
    // The model's save and open panels go on this window as sheets, unless the
    // application gave it others.
    if (!m_model.panels()) {
        m_sheets = std::make_unique<SheetMainWindowPanels>([this] { return SheetMainWindowPanels::defaultSheetHost(window()); });
        m_model.setPanels(m_sheets.get());
    }
    // Its warnings as message boxes, unless the application gave it others: without any,
    // a capture that could not be saved or a failed Save As would only reach the log.
    if (!m_model.alerts()) {
        m_messageBoxes = std::make_unique<MessageBoxMainWindowAlerts>();
        m_model.setAlerts(m_messageBoxes.get());
    }
    m_frameSave = new QTimer(this);
    m_frameSave->setSingleShot(true);
    m_frameSave->setInterval(kFrameSaveDelayMs);
    connect(m_frameSave, &QTimer::timeout, this, &MainWindow::saveFrame);

    // The mode follower: each change is applied at once, while the editor it replaces is
    // still alive, so the old canvas is retired before its model goes.
    connect(&m_model, &MainWindowPort::modeChanged, this, &MainWindow::applyMode);
    // The strip's selection and the recording notice follow the entry on screen (the model
    // publishes a recording's entry after its mode).
    connect(&m_model, &MainWindowPort::currentEntryIdChanged, this, &MainWindow::followCurrentEntry);
    // A project that cannot be written is said in the banner over whatever is on screen.
    connect(&m_model, &MainWindowVM::autosaveFailureMessageChanged, this, &MainWindow::followCurrentEntry);
}

MainWindow::MainWindow(MainWindowVM& model, QObject* parent) : MainWindow(model, MainWindowServices::application(), parent) {}

MainWindow::~MainWindow() {
    m_model.setWindowHost(nullptr);
    if (m_sheets && m_model.panels() == m_sheets.get())
        m_model.setPanels(nullptr);
    if (m_messageBoxes && m_model.alerts() == m_messageBoxes.get())
        m_model.setAlerts(nullptr);
    m_historyNavigationMonitor.reset();
    if (m_window) {
        saveFrame();
        delete m_window.data();
    }
}

// ----- Building ------------------------------------------------------------------------------

void MainWindow::makeWindow() {
    auto* window = new MainWindowFrame;
    window->onClose = [this, window] {
        if (window != m_window)
            return;
        saveFrame();
        // After the close has returned: the window itself goes with its deferred deletion.
        QTimer::singleShot(0, this, [this, window] {
            if (window == m_window)
                windowClosed();
        });
    };
    window->onResize = [this, window] {
        if (window != m_window)
            return;
        scheduleFrameSave();
        QTimer::singleShot(0, this, &MainWindow::windowResized);
    };
    window->onMove = [this, window] {
        if (window == m_window)
            scheduleFrameSave();
    };

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* toolbar = new MainToolbarView(&m_model, m_services, window);
    toolbar->setCopyAvailable(true);
    layout->addWidget(toolbar);

    auto* middle = new QWidget(window);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    auto* container = new CanvasContainerView(middle);
    middleLayout->addWidget(container, 1);
    auto* sidebar = new ToolPropertiesHostContainer(m_model.editorMode(), middle);
    middleLayout->addWidget(sidebar);
    layout->addWidget(middle, 1);

    auto* strip = new ThumbnailStripView(m_services.store, m_services.thumbnails, window);
    strip->setCurrentEntryId(m_model.currentEntryId());
    // A user's choice: the model may ask about unsaved work first; the keyboard then goes
    // to the canvas whatever the answer.
    connect(strip, &ThumbnailStripView::openRequested, this, [this](const HistoryEntry& entry) {
        m_model.openEntry(entry, true);
        focusCanvas();
    });
    connect(strip, &ThumbnailStripView::deleteRequested, this,
            [this](const HistoryEntry& entry) { m_model.deleteEntry(entry); });
    // Save As for the entries the model can export (images; recordings wait for the
    // video export).
    strip->setSaveAsOffered([this](const HistoryEntry& entry) { return m_model.canSaveAsEntry(entry); });
    connect(strip, &ThumbnailStripView::saveAsRequested, this,
            [this](const HistoryEntry& entry) { m_model.saveAsEntry(entry); });
    layout->addWidget(strip);

    m_window = window;
    m_toolbarView = toolbar;
    m_canvasContainer = container;
    m_sidebarContainer = sidebar;
    m_thumbnailStrip = strip;
    addMenuBar();
    placeNewWindow();

    m_subs.push_back(connect(&NotificationHub::shared(), &NotificationHub::notified, this,
                             [this](const QString& name, const QVariant& object) { notified(name, object); }));
    // The empty state names the area capture's hot key as the settings hold it now.
    const auto showCaptureKeys = [this] {
        if (m_canvasContainer)
            m_canvasContainer->setCaptureKeys(GlobalHotkeyBindings::keysText(
                m_services.defaults, QString::fromLatin1(GlobalHotkeyBindings::kAreaCaptureId)));
    };
    showCaptureKeys();
    m_subs.push_back(connect(&m_services.defaults, &Defaults::valueChanged, this, [showCaptureKeys](const QString& key) {
        if (key == QLatin1String(GlobalHotkeyBindings::kKey))
            showCaptureKeys();
    }));
}

void MainWindow::setMenuBarFiller(std::function<void(QMenuBar&)> fill) {
    m_fillMenuBar = std::move(fill);
    addMenuBar();
}

void MainWindow::addMenuBar() {
    if (!m_window || !m_fillMenuBar || m_window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* bar = new QMenuBar(m_window);
    m_window->layout()->setMenuBar(bar);
    m_fillMenuBar(*bar);
}

void MainWindow::placeNewWindow() {
    const std::optional<QString> saved = m_services.defaults.string(QString::fromLatin1(kFrameKey));
    if (!saved || !m_window->restoreGeometry(QByteArray::fromBase64(saved->toLatin1()))) {
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kInitialSize);
        // Centred, at most as large as the screen's room with the title bar and borders
        // around it (at a scale of 1.5 a 1080-pixel screen has 720 pixels of height).
        const QSize size = kInitialSize.boundedTo(available.size().shrunkBy(ScreenFit::frameMargins(*m_window)));
        m_window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
    }
    // A frame saved on a larger screen, or at a smaller scale, comes back inside this one.
    ScreenFit::fitToScreen(*m_window);
}

void MainWindow::windowClosed() {
    m_historyNavigationMonitor.reset();
    for (const auto& connection : m_subs)
        disconnect(connection);
    m_subs.clear();
    m_frameSave->stop();
    m_window = nullptr;
    m_canvasContainer = nullptr;
    m_toolbarView = nullptr;
    m_sidebarContainer = nullptr;
    m_thumbnailStrip = nullptr;
}

void MainWindow::windowResized() {
    // The canvas is fitted to the window's size; a video page fills it.
    if (!m_canvasContainer)
        return;
    if (m_canvasContainer->videoEditorView() || m_canvasContainer->playerView())
        m_canvasContainer->fitDocumentViewToClip();
    else
        m_canvasContainer->fitCanvasToViewport();
}

void MainWindow::scheduleFrameSave() { m_frameSave->start(); }

void MainWindow::saveFrame() {
    m_frameSave->stop();
    if (m_window)
        m_services.defaults.set(QString::fromLatin1(kFrameKey), QString::fromLatin1(m_window->saveGeometry().toBase64()));
}

void MainWindow::notified(const QString& name, const QVariant& object) {
    if (!m_canvasContainer)
        return;
    if (name == QLatin1String(Notifications::kShowVideoPlayer)) {
        showVideoPlayer(object);
        return;
    }
    if (name != QLatin1String(Notifications::kCanvasNeedsRedraw))
        return;
    if (CanvasView* canvas = m_canvasContainer->canvas())
        canvas->update();
}

void MainWindow::showVideoPlayer(const QVariant& object) {
    // The object comes from whoever posted: only a local file is played, and the
    // container checks that it is a regular file before the player opens it.
    std::optional<QString> path;
    if (object.typeId() == QMetaType::QString) {
        path = object.toString();
    } else if (object.typeId() == QMetaType::QUrl) {
        const QUrl url = object.toUrl();
        if (url.isLocalFile())
            path = url.toLocalFile();
    }
    if (!path || !QDir::isAbsolutePath(*path)) {
        AppLogger::log(QStringLiteral("[MainWindow] veskShowVideoPlayer ignored: the object is not a local movie file"),
                       LogLevel::warning);
        return;
    }
    if (!m_canvasContainer->showVideoPlayer(*path))
        return;
    if (m_toolbarView) {
        m_toolbarView->refresh();
        m_toolbarView->updateGeometry();
        if (QWidget* parent = m_toolbarView->parentWidget(); parent && parent->layout())
            parent->layout()->activate();
    }
}

void MainWindow::showVideoEditor(const std::shared_ptr<VideoEditorVM>& editor) {
    m_canvasContainer->showVideoEditor(*editor);
    // The page outlives its switch by a turn of the event loop (it may be the one that
    // asked for the switch), while the model goes with its mode at once: the page keeps
    // its model until it is gone, so nothing it still runs reads a released model.
    if (QWidget* page = m_canvasContainer->videoEditorView(); page && page != m_keptVideoPage) {
        m_keptVideoPage = page;
        connect(page, &QObject::destroyed, this, [keep = editor] {});
    }
}

// ----- Following the mode ----------------------------------------------------------------------

void MainWindow::applyMode() {
    const EditorMode& mode = m_model.editorMode();
    if (m_sidebarContainer)
        m_sidebarContainer->update(mode);
    followCurrentEntry();
    if (m_canvasContainer) {
        if (const auto& image = imageEditorOf(mode)) {
            // The same editor keeps its canvas, with its zoom and scroll.
            CanvasView* shown = m_canvasContainer->canvas();
            if (!shown || &shown->vm() != image.get())
                m_canvasContainer->rebuildCanvas(image.get());
        } else if (const auto& video = videoEditorOf(mode)) {
            showVideoEditor(video);
        } else if (std::holds_alternative<LoadingVideo>(mode)) {
            m_canvasContainer->showLoadingVideo();
        } else {
            m_canvasContainer->rebuildCanvas(nullptr);
        }
    }
    if (m_toolbarView)
        m_toolbarView->refresh();
}

void MainWindow::followCurrentEntry() {
    if (m_thumbnailStrip)
        m_thumbnailStrip->setCurrentEntryId(m_model.currentEntryId());
    if (!m_canvasContainer)
        return;
    std::optional<QString> warning;
    if (m_model.autosaveFailureMessage())
        warning = m_model.autosaveFailureMessage();
    else if (const auto& image = imageEditorOf(m_model.editorMode()))
        warning = image->captureWarningMessage();
    else if (m_recordingNotice && m_recordingNotice->entryId == m_model.currentEntryId())
        warning = m_recordingNotice->message;
    m_canvasContainer->setCaptureWarning(warning);
}

void MainWindow::showRecordingNotice(const QString& message) {
    m_recordingNotice = RecordingNotice{m_model.currentEntryId(), message};
    if (m_canvasContainer)
        m_canvasContainer->setCaptureWarning(message);
}

// ----- Showing -----------------------------------------------------------------------------------

bool MainWindow::isVisible() const { return m_window && m_window->isVisible(); }

QRect MainWindow::frame() const { return m_window ? m_window->geometry() : QRect(); }

void MainWindow::hide() {
    if (m_window)
        m_window->hide();
}

void MainWindow::setShowWithoutActivating(bool without) {
    m_window->setAttribute(Qt::WA_ShowWithoutActivating, without);
    // The widget hands the attribute to its native window only when it makes it; a window
    // shown before needs it on the window itself (xcb then maps it with a user time of 0,
    // which tells the window manager not to activate it).
    if (QWindow* handle = m_window->windowHandle())
        handle->setProperty("_q_showWithoutActivating", without);
}

void MainWindow::showBehind(const std::optional<QRect>& frame) {
    if (!m_window)
        return;
    if (frame)
        m_window->setGeometry(*frame);
    setShowWithoutActivating(true);
    m_window->show();
    m_window->lower();
}

void MainWindow::bringToFront() {
    setShowWithoutActivating(false);
    if (m_window->isMinimized())
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainWindow::show(const std::optional<QRect>& frame) {
    const bool built = !m_window;
    if (built) {
        makeWindow();
        m_historyNavigationMonitor = std::make_unique<HistoryNavigationMonitor>(
            *m_window, [this](const HistoryNavigation& navigation) { navigate(navigation); });
    }
    bringToFront();
    if (frame)
        m_window->setGeometry(*frame);
    if (built)
        applyMode();
}

void MainWindow::focusCanvas() {
    CanvasView* canvas = m_canvasContainer ? m_canvasContainer->canvas() : nullptr;
    if (!canvas) {
        // The video editor takes the keys in its place (Space, the tool letters).
        if (m_canvasContainer && m_canvasContainer->videoEditorView() && !m_canvasContainer->focusVideoEditor())
            AppLogger::log(QStringLiteral("[CanvasContainer] makeFirstResponder failed (focusCanvas)"), LogLevel::warning);
        return;
    }
    canvas->setFocus(Qt::OtherFocusReason);
    // The window's focus widget takes the keys while the window is active (the canvas or
    // the widget it hands its focus to); an inactive window gives it the keys once active.
    QWidget* target = canvas;
    while (target->focusProxy())
        target = target->focusProxy();
    if (canvas->window() != m_window || m_window->focusWidget() != target)
        AppLogger::log(QStringLiteral("[CanvasContainer] makeFirstResponder failed (focusCanvas)"), LogLevel::warning);
}

void MainWindow::showAndFocusCanvas() {
    show();
    focusCanvas();
    // Other windows may take the focus back while they settle (the capture overlay going,
    // a window manager's focus-stealing prevention): try again a few times. A window the user
    // hid meanwhile (Ctrl+Q) stays hidden.
    for (const int delay : kRefocusDelaysMs) {
        m_services.timers.singleShot(std::chrono::milliseconds(delay), this, [this, window = m_window] {
            if (!window || window != m_window || !window->isVisible())
                return;
            bringToFront();
            focusCanvas();
        });
    }
}

void MainWindow::navigate(const HistoryNavigation& navigation) {
    if (navigation.kind == HistoryNavigation::Kind::step)
        m_model.navigateHistory(navigation.value);
    else
        m_model.openHistoryEntry(navigation.value);
    focusCanvas();
}

} // namespace vesk

#include "moc_MainWindow.cpp"

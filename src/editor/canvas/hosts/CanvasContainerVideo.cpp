// The container's video pages: the video editor and the plain movie player with its
// playback bar and toolbar, each filling the pages' area, and their tear-down.

#include "editor/EditorNotifications.h"
#include "editor/canvas/MainWindowPort.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "editor/canvas/hosts/VideoPageFactory.h"
#include "foundation/AppLogger.h"
#include "foundation/NotificationHub.h"
#include "library/VideoStore.h"
#include "media/player/MediaPlayer.h"
#include "platform/dbus/FileManagerReveal.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemBeeper.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace vesk {
namespace {

// Holding the pointer in a function-local static makes it ready at first use, whatever the order
// in which other static objects are set up. It is null until a factory is installed, so callers
// test for that.
std::shared_ptr<VideoPageFactory>& installedFactory() {
    static std::shared_ptr<VideoPageFactory> factory;
    return factory;
}

// removeWidget() neither deletes the page nor gives up its parent, so that is done here. The
// deletion is deferred because the call may come from a handler of one of the page's own widgets,
// such as a toolbar button.
void retire(QStackedWidget& pages, QWidget* page) {
    pages.removeWidget(page);
    page->hide();
    page->deleteLater();
}

// Whether `path` names a regular file that can be opened without blocking: the player
// opens its movie on the GUI thread, where a pipe would wait for a writer and a device
// for data. Symbolic links count by what they lead to.
std::optional<QString> refusalOf(const QString& path) {
    // An empty result means the path may be played; otherwise the text is the reason for the log.
    // A relative path is refused because it would depend on the process's working directory.
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return QStringLiteral("not an absolute path");
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("no such file");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not a regular file");
    return std::nullopt;
}

// The player toolbar's grey: white 0.12.
QColor toolbarColor() { return QColor::fromRgbF(0.12f, 0.12f, 0.12f); }

QToolButton* makeToolbarButton(QWidget* parent, const QString& label, const QString& symbol) {
    auto* button = new QToolButton(parent);
    QPalette palette = button->palette();
    // Inactive is set along with Active so that the label stays white when the window loses
    // activation. The Disabled group keeps its own colour.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Button, toolbarColor());
    button->setPalette(palette);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The icon is made from the palette, so this comes after its colours are set.
    button->setIcon(symbolIcon(symbol, palette));
    // A leading space between the symbol and the label.
    button->setText(QLatin1Char(' ') + label);
    // The accessible name and the tooltip take the plain label, without the leading space.
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = button->font();
    font.setPixelSize(12);
    button->setFont(font);
    return button;
}

} // namespace

// The pointer is borrowed and the installed factory can be replaced, so it is fetched again for
// each use instead of being kept.
VideoPageFactory* videoPageFactory() { return installedFactory().get(); }

void installVideoPageFactory(std::shared_ptr<VideoPageFactory> factory) { installedFactory() = std::move(factory); }

// ----- The pages ---------------------------------------------------------------------

media::IPlayer* CanvasContainerView::moviePlayer() const { return m_player; }

// The content kind decides, not which pointer happens to be set; null means that no video page is
// the current content.
QWidget* CanvasContainerView::videoPage() const {
    if (m_content == Content::videoEditor)
        return m_videoEditorView;
    if (m_content == Content::player)
        return m_playerPage;
    return nullptr;
}

void CanvasContainerView::showVideoEditor(VideoEditorVM& vm) {
    // Asking again for the same model keeps the page and only fits it to the area. Models are
    // compared by address, so a different object gets a new page.
    if (m_content == Content::videoEditor && m_videoEditorView && m_videoEditorModel == &vm
        && m_pages->currentWidget() == m_videoEditorView) {
        fitDocumentViewToClip();
        return;
    }
    tearDownVideoViews();
    removeTextMiniBar();
    retireCanvas();
    showPlaceholder(nullptr, Content::none);
    VideoPageFactory* factory = videoPageFactory();
    // The previous content has already been taken down here, unlike in showVideoPlayer(), which
    // looks for the factory first and leaves the current page alone when there is none.
    if (!factory) {
        AppLogger::log(QStringLiteral("[CanvasContainer] No video page factory installed; the video editor is not shown"),
                       LogLevel::error);
        return;
    }
    QWidget* page = factory->makeEditorPage(vm);
    m_videoEditorView = page;
    m_videoEditorModel = &vm;
    installFullViewportDocument(page, Content::videoEditor);
    // This has to follow the installation, which sets m_content: focusVideoEditor() refuses for
    // any other content.
    focusVideoEditor();
}

bool CanvasContainerView::showVideoPlayer(const QString& path) {
    if (const auto refusal = refusalOf(path)) {
        AppLogger::log(QStringLiteral("[CanvasContainer] Not playing %1: %2").arg(path, *refusal), LogLevel::warning);
        return false;
    }
    VideoPageFactory* factory = videoPageFactory();
    if (!factory) {
        AppLogger::log(QStringLiteral("[CanvasContainer] No video page factory installed; the movie is not played"),
                       LogLevel::error);
        return false;
    }
    removeTextMiniBar();
    retireCanvas();
    // The editor page goes as well: hidden behind the player it would keep its players
    // and its key monitor.
    tearDownVideoViews();
    showPlaceholder(nullptr, Content::none);
    // Set after tearDownVideoViews(), which resets this member.
    m_currentVideoURL = path;

    auto* page = new QWidget;
    // The player goes with its page, after the page's views that watch it.
    auto* player = new media::MediaPlayer(path, page);
    player->setMuted(false);
    player->setVolume(1.0f);
    QWidget* view = factory->makePlayerView(*player);
    QWidget* bar = factory->makePlayerBar(*player);
    QWidget* toolbar = makeVideoToolbar();
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Adding the widgets to the page's layout makes them its children, so retiring the page
    // deletes them too. The view has the only stretch and takes the height that the two fixed bars
    // leave.
    stack->addWidget(view, 1);
    stack->addWidget(bar);
    stack->addWidget(toolbar);
    bar->setFixedHeight(kPlayerBarHeight);
    toolbar->setFixedHeight(kVideoToolbarHeight);

    m_playerPage = page;
    m_player = player;
    m_playerView = view;
    m_videoPlaybackBar = bar;
    m_videoToolbar = toolbar;
    installFullViewportDocument(page, Content::player);

    // The length comes from the library's reader (bounded in time); until then, or when
    // it cannot be read, the bar learns it from the player's ticks.
    auto* watcher = new QFutureWatcher<double>(this);
    // The bar may be gone before the length is known, so it is held weakly, and the factory is
    // looked up anew. The connection is made before setFuture(), so that the signal of a future
    // that has already finished is not missed.
    connect(watcher, &QFutureWatcher<double>::finished, this, [watcher, weakBar = QPointer<QWidget>(bar)] {
        const double seconds = watcher->result();
        watcher->deleteLater();
        if (VideoPageFactory* f = videoPageFactory(); f && weakBar)
            f->updatePlayerBarDuration(weakBar, seconds);
    });
    watcher->setFuture(VideoStore::shared().duration(path));

    player->play();
    return true;
}

void CanvasContainerView::installFullViewportDocument(QWidget* page, Content content) {
    // A video page is shown at its own scale; the next canvas starts from 100 % when it
    // cannot be fitted.
    m_magnification = 1;
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
    // videoPage() finds the page through m_content and the caller's page member, so both must be
    // set before the fitting below; callers assign their member first.
    m_content = content;
    relayout();
    fitDocumentViewToClip();
    // Once more when the window's layout has settled.
    QTimer::singleShot(0, this, [this, weak = QPointer<QWidget>(page)] {
        // The pointer is null once the page is deleted, and the comparison turns away a page that
        // has been replaced, whose successor has a timer of its own.
        if (weak && weak == videoPage())
            fitDocumentViewToClip();
    });
}

void CanvasContainerView::fitDocumentViewToClip() {
    QWidget* page = videoPage();
    const QRect area = m_pages->contentsRect();
    // The area can be empty before the first layout or when the insets use up the height; the page
    // then keeps its geometry.
    if (!page || area.width() <= 0 || area.height() <= 0)
        return;
    page->setGeometry(area);
}

void CanvasContainerView::tearDownVideoViews() {
    // The page is deleted only on a later turn of the event loop, so the player is paused now and
    // does not play on until then.
    if (m_player)
        m_player->pause();
    if (m_playerPage)
        retire(*m_pages, m_playerPage);
    // The objects still exist until their deferred deletion, but clearing the pointers now keeps
    // later calls from reaching them.
    m_playerPage = nullptr;
    m_player = nullptr;
    m_playerView = nullptr;
    m_videoPlaybackBar = nullptr;
    m_videoToolbar = nullptr;
    m_currentVideoURL.reset();

    if (m_videoEditorView) {
        // Playback is stopped through the model, so this has to happen before the model's pointer
        // is cleared below.
        if (VideoPageFactory* factory = videoPageFactory(); factory && m_videoEditorModel)
            factory->stopEditorPlayback(*m_videoEditorModel);
        retire(*m_pages, m_videoEditorView);
    }
    m_videoEditorView = nullptr;
    m_videoEditorModel = nullptr;
    // Only video content is replaced, so a call made while something else is showing leaves that
    // in place.
    if (m_content == Content::videoEditor || m_content == Content::player)
        showPlaceholder(nullptr, Content::none);
}

bool CanvasContainerView::focusVideoEditor() {
    VideoPageFactory* factory = videoPageFactory();
    if (m_content != Content::videoEditor || !m_videoEditorView || !factory)
        return false;
    QWidget* target = factory->editorFocusTarget(m_videoEditorView);
    if (!target)
        return false;
    target->setFocus(Qt::OtherFocusReason);
    // In an inactive window setFocus() only records the widget as the window's focus widget, and
    // hasFocus() would be false until activation. Comparing with focusWidget() gives the right
    // answer in both cases.
    return target->window()->focusWidget() == target;
}

// ----- The player's toolbar ----------------------------------------------------------

QWidget* CanvasContainerView::makeVideoToolbar() {
    auto* toolbar = new QWidget;
    // A plain child widget does not paint its palette's Window colour unless this is on.
    toolbar->setAutoFillBackground(true);
    QPalette palette = toolbar->palette();
    palette.setColor(QPalette::Window, toolbarColor());
    toolbar->setPalette(palette);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kVideoToolbarSpacing);
    // This stretch and the equal one after the buttons keep them centred at any width.
    row->addStretch(1);
    const struct {
        const char* label;
        const char* symbol;
        void (CanvasContainerView::*action)();
    } buttons[] = {
        {"Trim", "scissors", &CanvasContainerView::_videoToolbarTrimClicked},
        {"Copy", "doc.on.doc", &CanvasContainerView::_videoToolbarCopyClicked},
        {"Export GIF", "square.and.arrow.up", &CanvasContainerView::_videoToolbarGifClicked},
        {"Show in Folder", "folder", &CanvasContainerView::_videoToolbarFinderClicked},
    };
    for (const auto& spec : buttons) {
        QToolButton* button = makeToolbarButton(toolbar, tr(spec.label), QString::fromLatin1(spec.symbol));
        connect(button, &QToolButton::clicked, this, spec.action);
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    return toolbar;
}

void CanvasContainerView::_videoToolbarTrimClicked() {
    if (m_port)
        m_port->trimCurrentVideo();
}

void CanvasContainerView::_videoToolbarCopyClicked() {
    // A missing port and a failed copy end the same way. The notification posted below comes back
    // to this container's notified(), which shows the notice unless the port has already reported
    // the failure.
    if (m_port && m_port->copyCurrentMedia())
        return;
    appBeeper().beep();
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kCopyUnavailable));
}

void CanvasContainerView::_videoToolbarGifClicked() {
    if (m_port)
        m_port->exportCurrentVideoAsGIF();
}

void CanvasContainerView::_videoToolbarFinderClicked() {
    // The path is set only while the movie player's page is up, so without one there is nothing to
    // reveal.
    if (m_currentVideoURL)
        reveal().showItem(*m_currentVideoURL);
}

FileManagerReveal& CanvasContainerView::reveal() {
    // A reveal object set in m_reveal takes precedence; otherwise one is created at the first use
    // and kept by the container.
    if (m_reveal)
        return *m_reveal;
    if (!m_ownReveal)
        m_ownReveal = std::make_unique<FileManagerReveal>();
    return *m_ownReveal;
}

} // namespace vesk

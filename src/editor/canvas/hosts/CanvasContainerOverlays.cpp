// The container's overlays: the text mini bar, the capture-warning banner, the
// save-target badge and the copy notices, and where they sit around the pages.

#include "editor/EditorVM.h"
#include "editor/canvas/MainWindowPort.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "editor/canvas/hosts/CaptureWarningBanner.h"
#include "editor/canvas/hosts/CopyConfirmationOverlay.h"
#include "editor/canvas/hosts/SaveTarget.h"
#include "editor/canvas/hosts/SaveTargetBadgeView.h"
#include "editor/canvas/hosts/TextMiniBarView.h"
#include "foundation/Cfg.h"
#include "foundation/NotificationHub.h"

#include <QStackedWidget>

#include <algorithm>

namespace vesk {
namespace {

// Where the banner sits: 12 below the container's top, at least 8 above the pages, at
// least 16 in from each side.
constexpr int kBannerTop = 12;
constexpr int kBannerGapAbovePages = 8;
constexpr int kBannerSideMargin = 16;
// The badge: 1 above the container's bottom, at least 14 in from each side.
constexpr int kBadgeBottom = 1;
constexpr int kBadgeSideMargin = 14;
// The mini bar: 8 below the pages' top.
constexpr int kMiniBarTop = 8;

void retire(QWidget* widget) {
    widget->hide();
    widget->deleteLater();
}

} // namespace

void CanvasContainerView::setUpOverlays() {
    m_badge = new SaveTargetBadgeView(this);
    m_badge->hide();
    subscribeSaveTarget();
    // Posting runs its observers at once; the notices come on the next turn of the event
    // loop, after whatever posted them has finished.
    connect(&NotificationHub::shared(), &NotificationHub::notified, this,
            [this](const QString& name, const QVariant&) { notified(name); }, Qt::QueuedConnection);
}

void CanvasContainerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void CanvasContainerView::relayout() {
    const QRect pages = rect().adjusted(0, m_topInset, 0, -m_bottomInset);
    m_pages->setGeometry(pages);
    fitPlaceholder();
    if (m_banner) {
        m_banner->fitWithin(width() - 2 * kBannerSideMargin, m_topInset - kBannerTop - kBannerGapAbovePages);
        m_banner->move((width() - m_banner->width()) / 2, kBannerTop);
    }
    if (m_badge && !m_badge->isHidden()) {
        m_badge->fitWithin(width() - 2 * kBadgeSideMargin);
        m_badge->move((width() - m_badge->width()) / 2, height() - kBadgeBottom - m_badge->height());
    }
    if (m_miniBar) {
        m_miniBar->adjustSize();
        m_miniBar->move(pages.left() + (pages.width() - m_miniBar->width()) / 2, pages.top() + kMiniBarTop);
    }
}

// ----- Text mini bar -----------------------------------------------------------------

void CanvasContainerView::showTextMiniBar(EditorVM& vm) {
    removeTextMiniBar();
    // Opening a callout edit makes the callout tool current before it reports the edit,
    // so the tool tells which colour the swatches set.
    m_miniBar = new TextMiniBarView(&vm, vm.currentTool() == ToolKind::callout, this);
    m_miniBar->show();
    m_miniBar->raise();
    relayout();
}

void CanvasContainerView::removeTextMiniBar() {
    if (!m_miniBar)
        return;
    retire(m_miniBar);
    m_miniBar = nullptr;
}

// ----- Capture-warning banner --------------------------------------------------------

void CanvasContainerView::setCaptureWarning(const std::optional<QString>& message) {
    if (m_banner) {
        retire(m_banner);
        m_banner = nullptr;
    }
    m_topInset = 0;
    if (message && !message->isEmpty()) {
        m_topInset = kBannerTopInset;
        m_banner = new CaptureWarningBanner(*message, this);
        m_banner->show();
        m_banner->raise();
    }
    relayout();
}

// ----- Save-target badge -------------------------------------------------------------

void CanvasContainerView::subscribeSaveTarget() {
    if (m_port) {
        for (auto signal : {&MainWindowPort::modeChanged, &MainWindowPort::currentEntryIdChanged,
                            &MainWindowPort::currentEntryFileURLChanged, &MainWindowPort::userSavedURLChanged,
                            &MainWindowPort::approvedSaveTargetURLChanged})
            connect(m_port, signal, this, &CanvasContainerView::scheduleSaveTargetRefresh);
    }
    connect(&Cfg::shared(), &Cfg::saveDirectoryChanged, this, &CanvasContainerView::scheduleSaveTargetRefresh);
    refreshSaveTargetBadge();
}

void CanvasContainerView::scheduleSaveTargetRefresh() {
    // One refresh, later, reads every value the changes of this turn left behind.
    if (m_badgeRefreshQueued)
        return;
    m_badgeRefreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_badgeRefreshQueued = false;
            refreshSaveTargetBadge();
        },
        Qt::QueuedConnection);
}

void CanvasContainerView::refreshSaveTargetBadge() {
    std::optional<QString> target;
    if (m_port) {
        const MainWindowMode mode = m_port->mode();
        target = SaveTarget::current(mode, mode == MainWindowMode::image ? m_port->userSavedURL() : std::nullopt,
                                     mode == MainWindowMode::video ? m_port->approvedSaveTargetURL() : std::nullopt);
    }
    const auto badge = SaveTarget::badge(target, Cfg::shared().saveDirectory());
    if (!badge) {
        setSaveTargetBadgeVisible(false);
        return;
    }
    m_badge->setTarget(badge->path, badge->fileExists);
    setSaveTargetBadgeVisible(true);
}

void CanvasContainerView::setSaveTargetBadgeVisible(bool visible) {
    m_badge->setVisible(visible);
    if (visible)
        m_badge->raise();
    m_bottomInset = visible ? kBadgeBottomInset : 0;
    relayout();
}

// ----- Copy notices ------------------------------------------------------------------

void CanvasContainerView::notified(const QString& name) {
    if (name == QLatin1StringView(Notifications::kDidCopyImage)) {
        CopyConfirmationOverlay::show(*this, CopyConfirmationOverlay::copied(), m_timers);
    } else if (name == QLatin1StringView(Notifications::kCopyUnavailable)) {
        // The main window has already told the user about this failure: no second notice.
        if (m_port && m_port->copyFailureReported()) {
            m_port->setCopyFailureReported(false);
            return;
        }
        CopyConfirmationOverlay::show(*this, CopyConfirmationOverlay::nothingToCopy(), m_timers);
    }
}

} // namespace vesk

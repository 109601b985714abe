#include "settings/view/SettingsRootView.h"

#include "capture/PermissionBanner.h"
#include "foundation/Cfg.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "settings/GeneralPageRules.h"
#include "settings/SettingsVM.h"
#include "settings/view/SettingsControls.h"
#include "settings/view/SettingsScaffold.h"
#include "update/VersionMgr.h"
#include "update/companion/FenuInstaller.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vesk {
namespace {

// The background of the tab bar: the text colour at a low alpha, so it reads in light and
// dark alike.
class TabBarContainer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.06f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

QLabel* plainLabel(const QString& text, qreal points, QFont::Weight weight, const QColor& color) {
    auto* label = new QLabel;
    // Texts here may come from outside (versions, messages): never guessed to be markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont font = label->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

SettingsRootView::SettingsRootView(Cfg& cfg, SettingsServices services, SettingsTab initialTab, TimerFactory& timers,
                                   QWidget* parent)
    : QWidget(parent), m_vm(new SettingsVM(cfg, std::move(services), initialTab, this)), m_timers(timers) {
    m_hotkeyEditor = new GlobalHotkeyEditor(m_vm->services().globalHotkeys, cfg.defaults(), this);
    // A row's answer (bound, refused, waiting for the desktop) is shown in place: a rebuild
    // would take the focus from the recorder the user is typing into.
    connect(m_hotkeyEditor, &GlobalHotkeyEditor::changed, this, &SettingsRootView::refreshGlobalHotkeyRows);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    m_builtPalette = palette();
    buildLayout();
    connect(m_vm, &SettingsVM::cfgChanged, this, &SettingsRootView::onCfgChanged);
    connect(m_vm, &SettingsVM::updateChanged, this, &SettingsRootView::scheduleRebuild);
    // The link block follows the flag itself: a change rebuilds nothing, so a registration
    // under way keeps its row.
    FenuInstaller& links = FenuInstaller::shared();
    m_vm->setFenuInstalled(links.isInstalled());
    connect(&links, &FenuInstaller::isInstalledChanged, m_vm, &SettingsVM::setFenuInstalled);
    connect(m_vm, &SettingsVM::logsChanged, this, [this] {
        if (m_vm->selectedTab() == SettingsTab::logs)
            scheduleRebuild();
    });
    connect(m_vm, &SettingsVM::debugLogChanged, this, &SettingsRootView::refreshDebugSendState);
    connect(m_vm, &SettingsVM::selectedTabChanged, this, [this](SettingsTab tab) {
        refreshTabItems();
        showSelectedPage();
        if (tab == SettingsTab::settings)
            evaluateAutomaticUpdateCheck(QStringLiteral("tab switched"));
    });
    connect(m_vm, &SettingsVM::recordingStateChanged, this, &SettingsRootView::refreshChangeFolderButton);
    // Accessibility is switched on in the desktop's settings: coming back to Vesk asks again.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && m_accessibilityRow)
            checkAccessibility();
    });
    refreshTabItems();
    showSelectedPage();
    if (m_vm->selectedTab() == SettingsTab::settings)
        evaluateAutomaticUpdateCheck(QStringLiteral("tab switched"));
}

SettingsRootView::~SettingsRootView() = default;

SettingsTab SettingsRootView::selectedTab() const {
    return m_vm->selectedTab();
}

void SettingsRootView::buildLayout() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->setSpacing(12);

    m_headerBox = new QWidget;
    m_header = new QHBoxLayout(m_headerBox);
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setSpacing(12);
    outer->addWidget(m_headerBox);
    rebuildHeader();

    // Takes no room while the screen can be read.
    m_banner = new PermissionBanner;
    outer->addWidget(m_banner);

    m_tabBar = new TabBarContainer;
    m_tabBar->setFixedHeight(38);
    auto* tabs = new QHBoxLayout(m_tabBar);
    tabs->setContentsMargins(3, 3, 3, 3);
    tabs->setSpacing(4);
    for (SettingsTab tab : kSettingsTabs) {
        auto* item = new SettingsTabItemView(settingsTabTitle(tab), QString::number(settingsTabIndex(tab) + 1),
                                             [this, tab] { selectTab(tab); });
        m_tabItems[tab] = item;
        tabs->addWidget(item, 1);
    }
    outer->addWidget(m_tabBar);

    auto* contentBox = new QWidget;
    m_content = new QVBoxLayout(contentBox);
    m_content->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(contentBox, 1);
}

void SettingsRootView::rebuildHeader() {
    while (QLayoutItem* item = m_header->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QPalette colors = palette();

    // Our mark is drawn in white for the dark toolbar of the main window; here it takes the
    // text colour, so it reads on the light and the dark window alike.
    const qreal ratio = devicePixelRatioF();
    QImage logo(QStringLiteral(":/brand/VeskLogo.png"));
    if (!logo.isNull()) {
        logo = logo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&logo);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(logo.rect(), colors.color(QPalette::WindowText));
    } else if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
        logo = icon.pixmap(QSize(48, 48), ratio).toImage();
    }
    if (!logo.isNull()) {
        auto* image = new QLabel;
        image->setObjectName(QStringLiteral("logo"));
        image->setFixedSize(48, 48);
        QPixmap scaled = QPixmap::fromImage(logo.scaled(QSize(48, 48) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        scaled.setDevicePixelRatio(ratio);
        image->setPixmap(scaled);
        image->setAlignment(Qt::AlignCenter);
        m_header->addWidget(image);
    }

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(plainLabel(QStringLiteral("Vesk"), 18, QFont::DemiBold, colors.color(QPalette::WindowText)));
    const VersionMgr& version = VersionMgr::shared();
    const QString versionText = version.version() + QStringLiteral(" (Build ") + version.buildNumber() + u')';
    texts->addWidget(plainLabel(localized("v%1  \u00B7  Screenshot tool for Linux").arg(versionText), 12, QFont::Normal,
                                settingsSecondaryColor(colors)));
    m_header->addLayout(texts);
    m_header->addStretch(1);

    UpdatePort* updater = m_vm->updater();
    if (updater && updater->status().kind == UpdatePort::Status::Kind::updateAvailable) {
        QLabel* badge = plainLabel(localized("Update available"), 11, QFont::DemiBold, Qt::white);
        badge->setObjectName(QStringLiteral("updateBadge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumWidth(108);
        badge->setFixedHeight(22);
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 4px; padding: 0 6px; }")
                                 .arg(settingsFilledGreen().name()));
        m_header->addWidget(badge, 0, Qt::AlignVCenter);
    }
}

SettingsTabItemView* SettingsRootView::tabItem(SettingsTab tab) const {
    const auto it = m_tabItems.find(tab);
    return it == m_tabItems.end() ? nullptr : it->second;
}

QPushButton* SettingsRootView::debugSendButton() const {
    return m_debugSendButton;
}

void SettingsRootView::selectTab(SettingsTab tab) {
    m_vm->selectTab(tab);
}

void SettingsRootView::refreshTabItems() {
    for (const auto& [tab, item] : m_tabItems) {
        item->setSelectedTab(tab == m_vm->selectedTab());
        item->applyStyle();
    }
}

void SettingsRootView::showSelectedPage() {
    // A rebuild of the shown page keeps where the user was: the scroll position, and the
    // focus when the focused control has a name of its own on the page (a key field typed
    // into stores at once and brings the page back rebuilt).
    int keptScroll = -1;
    QString keptFocus;
    if (m_page && m_pageTab == m_vm->selectedTab()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(m_page.data()))
            keptScroll = scroll->verticalScrollBar()->value();
        if (QWidget* focus = QApplication::focusWidget(); focus && m_page->isAncestorOf(focus))
            keptFocus = focus->objectName();
    }
    if (m_page) {
        m_content->removeWidget(m_page);
        m_page->hide();
        // Later, not now: the request may come from a signal of one of this page's widgets.
        m_page->deleteLater();
    }
    m_pageTab = m_vm->selectedTab();
    m_page = makePage(m_pageTab);
    m_content->addWidget(m_page);
    m_page->show();
    if (!keptFocus.isEmpty()) {
        const QList<QWidget*> named = m_page->findChildren<QWidget*>(keptFocus);
        if (named.size() == 1)
            named.front()->setFocus(Qt::OtherFocusReason);
    }
    if (keptScroll > 0) {
        // The new page has its height once it is laid out, in the next turn.
        QMetaObject::invokeMethod(
            this,
            [page = QPointer<QWidget>(m_page), keptScroll] {
                if (auto* scroll = qobject_cast<QScrollArea*>(page.data()))
                    scroll->verticalScrollBar()->setValue(keptScroll);
            },
            Qt::QueuedConnection);
    }
}

void SettingsRootView::scheduleRebuild() {
    // Every change asks for a rebuild; one rebuild in the next turn shows them all, so a
    // burst of log lines does not build the same page a hundred times.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<SettingsRootView>(this)] {
            if (!self)
                return;
            self->m_rebuildPending = false;
            self->rebuild();
        },
        Qt::QueuedConnection);
}

void SettingsRootView::rebuild() {
    m_builtPalette = palette();
    rebuildHeader();
    // The feedback page is built only when its tab is chosen: it holds a reply or a ticket
    // being typed and its own reloads, and the changes that rebuild other pages (a mark
    // saved by the reply watcher, the update state) say nothing about what it shows. A new
    // appearance reaches it with the next panel.
    if (m_page && m_pageTab == SettingsTab::feedback && m_vm->selectedTab() == SettingsTab::feedback)
        return;
    showSelectedPage();
}

void SettingsRootView::onCfgChanged(bool ownWrite) {
    // A page's own write already shows its new value; anything else may change what the
    // page shows.
    if (!ownWrite)
        scheduleRebuild();
    else if (m_historyLimitCaption)
        m_historyLimitCaption->setText(historyLimitCaptionText(m_vm->cfg().historyMaxCount()));
}

void SettingsRootView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Header and pages take their colours from the palette when they are built: a switch
    // between light and dark builds them again. Palette events that change no colour (the
    // first show sends some) build nothing.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) &&
        palette() != m_builtPalette) {
        refreshTabItems();
        scheduleRebuild();
    }
}

QWidget* SettingsRootView::makePage(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::settings:
        return makeGeneralPage();
    case SettingsTab::shortcuts:
        return makeShortcutsPage();
    case SettingsTab::changelog: return makeChangelogPage();
    case SettingsTab::feedback: return makeFeedbackPage();
    case SettingsTab::logs: return makeLogsPage();
    }
    return new QWidget;
}

QWidget* SettingsRootView::makeNotAvailablePage(const QString& text) {
    QLabel* label = plainLabel(text, 13, QFont::Normal, settingsSecondaryColor(palette()));
    label->setWordWrap(true);
    return makeScrollPage(padded(label));
}

QWidget* SettingsRootView::makeChangelogPage() {
    auto* view = new ChangelogTextView;
    view->setEntries(ChangelogEntry::all());
    return makeScrollPage(view, 20, 20, 24);
}

QWidget* SettingsRootView::makeFeedbackPage() {
    if (const FeedbackViewFactory& factory = m_vm->feedbackFactory()) {
        // No scroll page around it: the panel scrolls its list and conversation itself and
        // fills the page, padded 8.
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("feedbackPage"));
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(8, 8, 8, 8);
        if (QWidget* panel = factory(holder)) {
            panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            layout->addWidget(panel);
            return holder;
        }
        delete holder;
    }
    return makeNotAvailablePage(localized("Feedback is not available yet."));
}

} // namespace vesk

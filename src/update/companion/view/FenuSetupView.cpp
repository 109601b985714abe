/*
 * Shows the settings block that registers vesk: links and lists the capture commands to bind in
 * the desktop's keyboard settings. The constructor builds the widgets once; afterwards events
 * change a few members (registration running, status, error, copied command) and call render(),
 * which derives texts and visibility from them and from the settings model's installed flag.
 * applyColors() sets the colours and runs again when the palette changes. A click on a command
 * goes through its field to copyCommand(), whose timer later takes the badge away; the register
 * button goes through startInstall() to the installer, which answers by callback.
 */
#include "update/companion/view/FenuSetupView.h"

#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "settings/SettingsVM.h"
#include "ui/CommandTextColor.h"
#include "update/companion/FenuInstaller.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {
namespace {

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

// Readable on the light and the dark window colours alike.
QColor greenFor(const QPalette& palette) {
    return isDark(palette) ? QColor(0x30, 0xd1, 0x58) : QColor(0x1a, 0x7f, 0x37);
}
QColor redFor(const QPalette& palette) {
    return isDark(palette) ? QColor(0xff, 0x69, 0x61) : QColor(0xc6, 0x28, 0x28);
}
QColor secondaryFor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.62f);
    return color;
}

// Both roles are set because a label draws its text with WindowText and a line edit with Text.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QFont pointFont(const QFont& base, qreal points, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// A small keyboard: filled in green while links reach Vesk, an outline otherwise.
class KeyboardGlyph : public QWidget {
public:
    KeyboardGlyph() { setFixedSize(18, 13); }
    void setActive(bool active, const QColor& color) {
        m_active = active;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 1.5 pen width, so that the outline's outer edge falls on the widget's
        // edge and is not clipped.
        const QRectF body = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        painter.setPen(QPen(m_color, 1.5));
        painter.setBrush(m_active ? QBrush(m_color) : Qt::NoBrush);
        painter.drawRoundedRect(body, 2.5, 2.5);
        const QColor keys = m_active ? palette().color(QPalette::Window) : m_color;
        painter.setPen(Qt::NoPen);
        painter.setBrush(keys);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 4; ++col)
                painter.drawRect(QRectF(3.5 + col * 3, 3 + row * 3, 1.6, 1.6));
        painter.drawRect(QRectF(5, 9, 8, 1.6));
    }

private:
    bool m_active = false;
    QColor m_color;
};

} // namespace

// The row's box and its badge: outside the unnamed namespace, since a row of the view (a
// member type of a class with linkage) holds them; named after the view, as they link.
namespace detail {

// "Copied": green on a pale green, drawn over the end of its command; clicks pass through.
class FenuCopiedBadge : public QLabel {
public:
    explicit FenuCopiedBadge(QWidget* parent) : QLabel(localized("Copied"), parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setContentsMargins(5, 1, 5, 1);
        setFont(pointFont(font(), 10, QFont::Medium));
        // An explicitly hidden child stays hidden when its parent is shown; render() decides when
        // the badge appears.
        hide();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.12f);
        // Drawn on the box's own background first, so the command beneath does not show
        // through the pale fill.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(parentWidget()->palette().color(QPalette::Window));
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
        // QLabel::paintEvent() opens a painter of its own on this widget, and a widget takes one
        // active painter at a time.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The command's box: a faint rounded background, room at its end for the badge, the badge
// laid over that end.
class FenuCommandBox : public QWidget {
public:
    FenuCommandBox(CopyableCommandField* field, const QString& command) : m_badge(new FenuCopiedBadge(this)) {
        setToolTip(command);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 2, 6, 2);
        layout->setSpacing(8);
        layout->addWidget(field, 1);
        layout->addSpacing(46);
    }
    QLabel* badge() const { return m_badge; }
    // Right-aligned 6 from the box's end and centred in height: a box of 300 by 24 with a badge of
    // 50 by 16 puts it at x 244, y 4. The field joins the box after the badge and would lie above
    // it, hence the raise().
    void placeBadge() {
        m_badge->adjustSize();
        m_badge->move(width() - m_badge->width() - 6, (height() - m_badge->height()) / 2);
        m_badge->raise();
    }

protected:
    void resizeEvent(QResizeEvent*) override { placeBadge(); }
    void paintEvent(QPaintEvent*) override {
        QColor fill = secondaryFor(palette());
        fill.setAlphaF(0.08f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
    }

private:
    FenuCopiedBadge* m_badge;
};

} // namespace detail

// The widgets belong to the view's widget tree; a Row only points at them, and deleting it deletes
// none of them. The command is kept as the key that render() compares with the copied one.
struct FenuSetupView::Row {
    QString command;
    QLabel* label = nullptr;
    CopyableCommandField* field = nullptr;
    detail::FenuCommandBox* box = nullptr;
};

CopyableCommandField::CopyableCommandField(const QString& text, QWidget* parent) : QLineEdit(text, parent) {
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(text);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(10);
    setFont(mono);
    QPalette colors = palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    setPalette(colors);
    setAutoFillBackground(false);
    // Ignored drops the width hint, so a long command does not widen the window; paintEvent()
    // elides what does not fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(40);
}

// A plain left click copies; a drag that selects text does not, nor does a release outside the
// field. A double click copies on its first release, then selects a word, and its second release
// finds that selection and does nothing.
void CopyableCommandField::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // The press already cleared any earlier selection: what is selected now was selected
    // by this gesture.
    if (event->button() == Qt::LeftButton && !hasSelectedText() && rect().contains(event->position().toPoint()) &&
        onClickCopy)
        onClickCopy();
}

void CopyableCommandField::paintEvent(QPaintEvent* event) {
    const QRect area = contentsRect().adjusted(2, 0, -2, 0);
    // While text is selected the field shows itself, so the selection lines up with what
    // it selected; at rest a command too long shows its start and its end.
    if (hasSelectedText() || fontMetrics().horizontalAdvance(text()) <= area.width()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
}

// Built on the first call, so the labels keep the language in force at that moment. The order here
// is the order of the rows and gives the index in their object names: fenuCommand0 is the area
// capture.
const std::vector<FenuSetupView::Binding>& FenuSetupView::bindings() {
    static const std::vector<Binding> list{
        {localized("Area / Window"), QStringLiteral("vesk://capture?mode=area")},
        {localized("Full Screen"), QStringLiteral("vesk://capture?mode=fullscreen")},
        {localized("Capture Window"), QStringLiteral("vesk://capture?mode=window")},
        {localized("Scrolling Capture"), QStringLiteral("vesk://capture?mode=scroll")},
        {localized("Record Screen"), QStringLiteral("vesk://capture?mode=record")},
    };
    return list;
}

// The double quotes keep a shell from reading the question mark in the address as a wildcard.
QString FenuSetupView::commandText(const Binding& binding) {
    // The addresses hold no quote, so nothing inside needs escaping.
    return QStringLiteral("/usr/bin/xdg-open \"") + binding.url + u'"';
}

// The model and the installer are used by reference and must outlive the view. The widgets have to
// exist before applyColors() and render() run at the end, since both reach into the header, the
// rows and the error line.
FenuSetupView::FenuSetupView(SettingsVM& vm, FenuInstaller& installer, TimerFactory& timers, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_installer(installer), m_timers(timers) {
    setObjectName(QStringLiteral("fenuSetupView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_glyph = new KeyboardGlyph;
    header->addWidget(m_glyph);
    m_headerText = new QLabel;
    m_headerText->setObjectName(QStringLiteral("fenuHeaderText"));
    m_headerText->setTextFormat(Qt::PlainText);
    m_headerText->setWordWrap(true);
    m_headerText->setFont(pointFont(font(), 11));
    header->addWidget(m_headerText, 1);

    m_progressRow = new QWidget;
    m_progressRow->setObjectName(QStringLiteral("fenuProgress"));
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(4);
    auto* busy = new QProgressBar;
    // An empty range turns the bar into a busy indicator: install() reports its end but no
    // progress.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 8);
    progress->addWidget(busy);
    m_progressText = new QLabel;
    m_progressText->setFont(pointFont(font(), 10));
    progress->addWidget(m_progressText);
    header->addWidget(m_progressRow);

    m_openButton = new QPushButton(localized("Open Keyboard Settings"));
    m_openButton->setObjectName(QStringLiteral("fenuOpenButton"));
    connect(m_openButton, &QPushButton::clicked, this, [this] { m_installer.openInstalledApp(); });
    header->addWidget(m_openButton);
    m_registerButton = new QPushButton(localized("Register"));
    m_registerButton->setObjectName(QStringLiteral("fenuRegisterButton"));
    m_registerButton->setDefault(true);
    connect(m_registerButton, &QPushButton::clicked, this, &FenuSetupView::startInstall);
    header->addWidget(m_registerButton);
    // Here the header's widgets, created without a parent, become children of the view. Calling
    // setVisible(true) on one before this would open it as a window of its own.
    column->addLayout(header);

    auto* list = new QVBoxLayout;
    list->setSpacing(6);
    int index = 0;
    for (const Binding& binding : bindings()) {
        auto row = std::make_unique<Row>();
        row->command = commandText(binding);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        row->label = new QLabel(binding.label);
        row->label->setTextFormat(Qt::PlainText);
        row->label->setFont(pointFont(font(), 11));
        line->addWidget(row->label);
        row->field = new CopyableCommandField(row->command);
        row->field->setObjectName(QStringLiteral("fenuCommand%1").arg(index));
        row->field->onClickCopy = [this, command = row->command] { copyCommand(command); };
        row->box = new detail::FenuCommandBox(row->field, row->command);
        row->box->badge()->setObjectName(QStringLiteral("fenuCopiedBadge%1").arg(index));
        line->addWidget(row->box, 1);
        list->addLayout(line);
        m_rows.push_back(std::move(row));
        ++index;
    }
    column->addLayout(list);
    // One column for the labels: 112 wide, or as wide as the longest translation needs.
    int labelWidth = 112;
    for (const auto& row : m_rows)
        labelWidth = std::max(labelWidth, row->label->sizeHint().width());
    for (const auto& row : m_rows)
        row->label->setFixedWidth(labelWidth);

    m_errorRow = new QWidget;
    m_errorRow->setObjectName(QStringLiteral("fenuErrorRow"));
    auto* error = new QHBoxLayout(m_errorRow);
    error->setContentsMargins(0, 0, 0, 0);
    error->setSpacing(6);
    m_errorIcon = new QLabel(QStringLiteral("\u26A0"));
    error->addWidget(m_errorIcon);
    m_errorText = new QLabel;
    m_errorText->setObjectName(QStringLiteral("fenuErrorText"));
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setFont(pointFont(font(), 10));
    error->addWidget(m_errorText, 1);
    column->addWidget(m_errorRow);

    connect(&m_vm, &SettingsVM::fenuInstalledChanged, this, &FenuSetupView::render);
    applyColors();
    render();
}

// Defaulted here, where Row is complete, because destroying the rows has to delete Row objects.
FenuSetupView::~FenuSetupView() = default;

void FenuSetupView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The handler may have changed while the block was away: ask once more.
    m_installer.refreshInstallState();
}

// Colours set on the children by hand do not follow a new palette, so they are worked out again.
// applyColors() sets palettes on descendants and not on the view itself, so it does not lead back
// here.
void FenuSetupView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyColors();
}

void FenuSetupView::applyColors() {
    const QPalette colors = palette();
    setTextColor(m_headerText, secondaryFor(colors));
    setTextColor(m_progressText, secondaryFor(colors));
    for (const auto& row : m_rows) {
        setTextColor(row->label, secondaryFor(colors));
        // Starting from the field's own palette keeps the transparent base set in its constructor.
        QPalette command = row->field->palette();
        command.setColor(QPalette::Text, commandTextColor(colors));
        row->field->setPalette(command);
        setTextColor(row->box->badge(), greenFor(colors));
    }
    setTextColor(m_errorIcon, redFor(colors));
    setTextColor(m_errorText, redFor(colors));
    // KeyboardGlyph is local to this file, so the member has a base type; the constructor stores
    // nothing else in it, which makes the cast valid.
    static_cast<KeyboardGlyph*>(m_glyph)->setActive(m_vm.isFenuInstalled(),
                                                    m_vm.isFenuInstalled() ? greenFor(colors) : secondaryFor(colors));
}

// Sets everything from the current state and keeps none of its own, so it may be called after any
// change and as often as needed. Outside a registration, a missing handler shows the register
// button and an installed one may show the settings button.
void FenuSetupView::render() {
    const bool installed = m_vm.isFenuInstalled();
    m_headerText->setText(installed
                              ? localized("vesk: links registered \u2014 bind these commands in your desktop's keyboard settings")
                              : localized("Register vesk: links to start captures from desktop shortcuts"));
    const QPalette colors = palette();
    static_cast<KeyboardGlyph*>(m_glyph)->setActive(installed, installed ? greenFor(colors) : secondaryFor(colors));
    // While a registration runs neither button shows, whatever the flag does meanwhile.
    m_progressRow->setVisible(m_downloading);
    m_progressText->setText(m_statusMessage);
    // The search for a settings program on PATH runs last, when the other two conditions hold. If
    // none is found neither button shows, and the header text alone tells the user what to do.
    m_openButton->setVisible(!m_downloading && installed && FenuInstaller::keyboardSettingsCommand().has_value());
    m_registerButton->setVisible(!m_downloading && !installed);
    for (const auto& row : m_rows) {
        const bool copied = m_copiedCommand == row->command;
        row->box->badge()->setVisible(copied);
        if (copied)
            row->box->placeBadge();
    }
    m_errorRow->setVisible(m_errorMessage.has_value());
    m_errorText->setText(m_errorMessage.value_or(QString()));
}

void FenuSetupView::startInstall() {
    if (m_downloading)
        return;
    // Set before install(), which calls back before it returns when the desktop entry cannot be
    // written; set afterwards, the flag would stay true and block every later attempt.
    m_downloading = true;
    m_errorMessage.reset();
    m_statusMessage = localized("Registering...");
    render();
    // The answer can wait for three tools in turn, of at most 10 s each, and the view may be gone
    // by then; the pointer turns null when that happens.
    QPointer<FenuSetupView> self(this);
    m_installer.install([self](std::optional<InstallError> error) {
        if (!self)
            return;
        if (error) {
            self->m_errorMessage = error->errorDescription();
            const Error detail = error->toError();
            AppLogger::log(QStringLiteral("[FenuSetupView] Installation failed: ") + describeErrorChain(&detail),
                           LogLevel::error);
        } else {
            self->m_installer.refreshInstallState();
        }
        // Cleared last, so a redraw that the installer's refresh sets off before this still shows
        // the progress row and no button.
        self->m_downloading = false;
        self->m_statusMessage.clear();
        self->render();
    });
}

void FenuSetupView::copyCommand(const QString& command) {
    QGuiApplication::clipboard()->setText(command, QClipboard::Clipboard);
    m_copiedCommand = command;
    render();
    // Finished timers stay until the next copy and go here, so that no timer is destroyed from
    // within its own callback.
    std::erase_if(m_resets, [](const std::unique_ptr<Timer>& timer) { return !timer->isActive(); });
    // The reset of each copy looks for its own text: a copy of another command meanwhile
    // keeps that one's badge, a second copy of the same one does not lengthen it.
    auto timer = m_timers.createTimer(this, [this, command] {
        // With T for the badge time: if A is copied at 0 and B at T/2, A's timer at T finds B and
        // does nothing, and B's clears at 1.5T. If A is copied at 0 and again at T/2, its badge
        // goes at T.
        if (m_copiedCommand == command) {
            m_copiedCommand.reset();
            render();
        }
    });
    timer->start(kCopiedBadgeTime);
    m_resets.push_back(std::move(timer));
}

} // namespace vesk

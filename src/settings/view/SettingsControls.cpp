/*
 * Builds the small widgets the settings pages share: buttons that run a stored handler, a command
 * label that reports a plain click, a changelog text sized by its width, and a tab item that
 * paints its own background. Handlers may be empty, so each is tested before it is called.
 * LinkButton and SettingsTabItemView restyle themselves on palette events, while the changelog
 * keeps the colours of its last setEntries call. In the tab item, state and look are separate:
 * events and setSelectedTab change flags, applyStyle turns the flags and the palette into colours,
 * and paintEvent draws the stored background.
 */
#include "settings/view/SettingsControls.h"

#include "foundation/Localization.h"
#include "settings/view/SettingsScaffold.h"

#include <QAbstractTextDocumentLayout>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <memory>

namespace vesk {
namespace {

// Works on a copy, so a widget's own font can be passed in: family and other traits stay, only
// point size and weight are replaced.
QFont fontOf(const QFont& base, qreal points, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Sets both text roles, so the colour holds whichever of them the widget draws with; the other
// palette entries are kept.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

} // namespace

ActionButton::ActionButton(const QString& title, std::function<void()> handler, QWidget* parent)
    : QPushButton(title, parent), m_handler(std::move(handler)) {
    setFont(fontOf(font(), 11, QFont::Normal));
    // The clicked signal also covers keyboard activation, so the handler is not tied to the mouse.
    // With this as context, the connection ends with the button.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_handler)
            m_handler();
    });
}

GreenButton::GreenButton(const QString& title, std::function<void()> handler, QWidget* parent)
    : QPushButton(title, parent), m_handler(std::move(handler)) {
    setFont(fontOf(font(), 12, QFont::DemiBold));
    setFixedHeight(22);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // With the border removed by the style sheet the native pressed look is gone, so the :pressed
    // rule supplies one: darker(115) divides the colour's brightness by 1.15.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                 "padding: 0 10px; } QPushButton:pressed { background: %2; }")
                      .arg(settingsFilledGreen().name(), settingsFilledGreen().darker(115).name()));
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_handler)
            m_handler();
    });
}

LinkButton::LinkButton(const QString& title, std::function<void()> handler, QWidget* parent)
    : QPushButton(title, parent), m_handler(std::move(handler)) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont underlined = fontOf(font(), 13, QFont::Normal);
    underlined.setUnderline(true);
    setFont(underlined);
    // The first colouring; later ones come from changeEvent.
    applyLook();
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_handler)
            m_handler();
    });
}

void LinkButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    // Only the application-wide event matters, because applyLook reads the application's palette
    // and not the widget's own.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyLook();
}

void LinkButton::applyLook() {
    // The link colour of the palette in effect, also after a switch between light and dark.
    setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; background: transparent; }")
                      .arg(QGuiApplication::palette().color(QPalette::Link).name()));
}

CopyableCommandLabel::CopyableCommandLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    // Set before the text, so that a command containing angle brackets is shown literally and not
    // taken for markup.
    setTextFormat(Qt::PlainText);
    setText(text);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setCursor(Qt::PointingHandCursor);
}

// The base class runs first to finish the selection, which hasSelectedText() then reports. The
// label does not touch the clipboard itself: without a handler from setOnClickCopy a click does
// nothing.
void CopyableCommandLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A drag that selected text is the user taking part of it; only a plain click copies.
    if (event->button() == Qt::LeftButton && !hasSelectedText() && m_onClickCopy)
        m_onClickCopy();
}

ChangelogTextView::ChangelogTextView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The viewport is a widget of its own with its own background, so both it and the frame must
    // stay unfilled for the page to show through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    // Without the document's default margin the text lines up with the view's edges, and the
    // measured height is that of the text alone.
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells layouts that the height depends on the width, in step with hasHeightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Colours are written into the text formats here, so a later palette change shows only after
// another call. Both ways out end in updateGeometry(), since new text means a new height for the
// layout to ask for.
void ChangelogTextView::setEntries(const std::vector<ChangelogEntry>& entries) {
    const QPalette colors = palette();
    const QColor secondary = settingsSecondaryColor(colors);
    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cursor(doc);

    if (entries.empty()) {
        QTextCharFormat text;
        text.setFont(fontOf(font(), 12, QFont::Normal));
        text.setForeground(secondary);
        cursor.setCharFormat(text);
        cursor.insertText(localized("No changelog available."));
        updateGeometry();
        return;
    }

    QTextBlockFormat heading;
    heading.setBottomMargin(4);
    QTextBlockFormat item;
    item.setLeftMargin(16);
    // A hanging indent: the bullet starts at 16 - 16 = 0, and the tab after it leads to 16, where
    // wrapped lines also begin. The three values of 16 must change together.
    item.setTextIndent(-16);
    item.setTabPositions({QTextOption::Tab(16, QTextOption::LeftTab)});
    item.setBottomMargin(2);
    QTextBlockFormat lastItem = item;
    // The wider gap that separates one version from the next.
    lastItem.setBottomMargin(14);

    QTextCharFormat versionFormat;
    versionFormat.setFont(fontOf(font(), 13, QFont::DemiBold));
    versionFormat.setForeground(colors.color(QPalette::Link));
    QTextCharFormat dateFormat;
    dateFormat.setFont(fontOf(font(), 11, QFont::Normal));
    dateFormat.setForeground(secondary);
    QTextCharFormat itemFormat;
    itemFormat.setFont(fontOf(font(), 12, QFont::Normal));
    itemFormat.setForeground(secondary);

    bool first = true;
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const ChangelogEntry& entry = entries[e];
        const bool lastEntry = e + 1 == entries.size();
        // Every paragraph but the very first starts a block, so the text ends without an
        // empty line.
        if (first)
            cursor.setBlockFormat(heading);
        else
            cursor.insertBlock(heading);
        first = false;
        cursor.insertText(QStringLiteral("v") + entry.version, versionFormat);
        cursor.insertText(QStringLiteral("  ") + entry.date, dateFormat);
        for (qsizetype i = 0; i < entry.items.size(); ++i) {
            const bool lastOfEntry = i + 1 == entry.items.size();
            // The wide gap follows an entry's last item unless the entry is the last one. With two
            // entries of three items, the margins are 2, 2, 14 and then 2, 2, 2, so no extra space
            // trails the text.
            cursor.insertBlock(lastOfEntry && !lastEntry ? lastItem : item);
            cursor.insertText(QStringLiteral("\u2022\t") + entry.items[i], itemFormat);
        }
    }
    updateGeometry();
}

int ChangelogTextView::heightForWidth(int width) const {
    // Measured on a copy: laying out the shown document at another width would move its text.
    std::unique_ptr<QTextDocument> copy(document()->clone());
    // Qt takes a negative text width as "do not wrap", so anything below 1 is raised to 1.
    copy->setTextWidth(std::max(1, width));
    // Rounded up because a height of 100.2 cut to 100 could clip the last line, and the view has
    // no scroll bar to reach it.
    return static_cast<int>(std::ceil(copy->size().height()));
}

QSize ChangelogTextView::sizeHint() const {
    // The height is worked out for the present width; 400 serves while the width is still 0.
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

// Zero lets the surrounding layout make the view as narrow as it needs, instead of holding it to
// the scroll area's own minimum.
QSize ChangelogTextView::minimumSizeHint() const {
    return {0, 0};
}

void ChangelogTextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A new width wraps the text differently, so the layout has to ask for the height again. This
    // settles, as an unchanged size sends no further resize.
    updateGeometry();
}

SettingsTabItemView::SettingsTabItemView(const QString& title, const QString& shortcut, std::function<void()> action,
                                         QWidget* parent)
    : QWidget(parent), m_label(new QLabel(title, this)), m_shortcutLabel(new QLabel(shortcut, this)),
      m_action(std::move(action)) {
    m_label->setTextFormat(Qt::PlainText);
    m_shortcutLabel->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    m_shortcutLabel->setAlignment(Qt::AlignCenter);
    // Set once here, as applyStyle changes only the title's font.
    m_shortcutLabel->setFont(fontOf(font(), 10, QFont::Normal));
    m_shortcutLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    // Equal stretches on both sides keep the title and its hint centred together.
    row->addStretch(1);
    row->addWidget(m_label);
    row->addWidget(m_shortcutLabel);
    row->addStretch(1);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    applyStyle();
}

// Stores the flag only. The caller has to run applyStyle afterwards, as refreshTabItems does, or
// the old look stays.
void SettingsTabItemView::setSelectedTab(bool selected) {
    m_selected = selected;
}

// Selection wins over hover, and hover over the resting look. The highlight colours come from the
// Active group by name, so the selected tab keeps them while the window is inactive.
void SettingsTabItemView::applyStyle() {
    const QPalette colors = palette();
    const QColor highlighted = colors.color(QPalette::Active, QPalette::HighlightedText);
    QColor title;
    QColor hint;
    if (m_selected) {
        m_background = colors.color(QPalette::Active, QPalette::Highlight);
        title = highlighted;
        hint = highlighted;
        hint.setAlphaF(0.85f);
    } else if (m_hovered) {
        m_background = colors.color(QPalette::WindowText);
        m_background.setAlphaF(0.12f);
        title = colors.color(QPalette::WindowText);
        hint = settingsSecondaryColor(colors);
    } else {
        m_background = Qt::transparent;
        title = settingsSecondaryColor(colors);
        hint = settingsSecondaryColor(colors);
        hint.setAlphaF(0.7f);
    }
    m_label->setFont(fontOf(font(), 12, m_selected ? QFont::DemiBold : QFont::Medium));
    setTextColor(m_label, title);
    setTextColor(m_shortcutLabel, hint);
    // The labels repaint themselves when their palette changes, but the background belongs to this
    // widget and needs its own repaint.
    update();
}

void SettingsTabItemView::paintEvent(QPaintEvent*) {
    // The resting state is fully transparent, so there is nothing to draw.
    if (m_background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

void SettingsTabItemView::mousePressEvent(QMouseEvent* event) {
    // On the press, as a tab bar answers, not on the release.
    event->accept();
    // The press is accepted for every button, so it does not travel on to the parent, but only the
    // left one runs the action.
    if (event->button() == Qt::LeftButton && m_action)
        m_action();
}

void SettingsTabItemView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (m_hovered)
        return;
    m_hovered = true;
    applyStyle();
}

void SettingsTabItemView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!m_hovered)
        return;
    m_hovered = false;
    applyStyle();
}

void SettingsTabItemView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyStyle sets palettes on the two labels only, so it does not send this widget another
    // PaletteChange and cannot loop.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        applyStyle();
}

} // namespace vesk

/*
 * Builds a row of tool buttons from two tables, and fits their labels to the width at hand. The
 * constructor creates the buttons and measures the row with and without labels; resizes then
 * compare the width with those figures, and a font or style change measures again first. Clicks
 * leave through onButton and the on or off states come from available. Both callbacks are empty
 * during construction, so the owner sets them afterwards and calls refresh.
 */
#include "video/view/VideoEditorToolbar.h"

#include "editor/canvas/VideoCommandKeys.h"
#include "foundation/Localization.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include <optional>

namespace vesk {
namespace {

// The strip's grey, the timeline's and the plain player's toolbar's: white 0.12.
QColor stripColor() { return QColor::fromRgbF(0.12f, 0.12f, 0.12f); }

using B = VideoEditorToolbar::Button;

// One button's fixed data. Label and help text are looked up in the localization while the row is
// built, so a later language change does not reach them.
struct ButtonSpec {
    B which;
    const char* label;
    const char* symbol;
    const char* objectName;
    // The menu command with the same effect, whose keys the tooltip names.
    std::optional<EditorCommand> command;
};

// The two tables together must name each Button value exactly once: the value is the index into
// m_buttons, and measure and refresh use every slot without a null check. Order within a table is
// the order on screen.
const ButtonSpec kLeft[] = {
    {B::addTrim, "Add Trim", "scissors", "videoToolbarAddTrim", EditorCommand::addTrimRegion},
    {B::addSpeed, "Add Speed", "forward.fill", "videoToolbarAddSpeed", EditorCommand::addSpeedRegion},
    {B::clearAll, "Clear All Edits", "arrow.counterclockwise", "videoToolbarClearAll", EditorCommand::clearAllEdits},
};
const ButtonSpec kRight[] = {
    {B::ocrFrame, "Extract Text", "text.viewfinder", "videoToolbarOcrFrame", EditorCommand::extractFrameForOCR},
    {B::copyVideo, "Copy", "doc.on.doc", "videoToolbarCopy", std::nullopt},
    {B::exportVideo, "Export...", "square.and.arrow.up", "videoToolbarExport", EditorCommand::exportVideo},
    {B::showInFolder, "Show in Folder", "folder", "videoToolbarShowInFolder", EditorCommand::showInFolder},
};

// What a button tells a pointer resting on it: what it does, where that is not its label.
const char* helpOf(VideoEditorToolbar::Button which) {
    switch (which) {
    case VideoEditorToolbar::Button::addTrim: return "Cut 5 seconds from the playhead out of the movie";
    case VideoEditorToolbar::Button::addSpeed: return "Play 5 seconds from the playhead at double speed";
    case VideoEditorToolbar::Button::clearAll: return "Remove every edit of this recording";
    case VideoEditorToolbar::Button::ocrFrame: return "Extract Frame for OCR";
    case VideoEditorToolbar::Button::copyVideo: return "Copy the edited video";
    case VideoEditorToolbar::Button::exportVideo: return "Export the edited video";
    case VideoEditorToolbar::Button::showInFolder: return "Show the recording in the file manager";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

} // namespace

VideoEditorToolbar::VideoEditorToolbar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    // The automatic background fill uses the palette's Window colour, so the strip's grey goes
    // there.
    QPalette strip = palette();
    strip.setColor(QPalette::Window, stripColor());
    setPalette(strip);
    setFixedHeight(kHeight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);
    const auto add = [&](const ButtonSpec& spec) {
        auto* button = new QToolButton(this);
        QPalette colours = button->palette();
        // The Disabled group keeps its own text colour, so a button that is off can still look
        // different from one that is on.
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            colours.setColor(group, QPalette::ButtonText, Qt::white);
        colours.setColor(QPalette::Button, stripColor());
        button->setPalette(colours);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIcon(symbolIcon(QString::fromLatin1(spec.symbol), colours));
        const QString label = localized(spec.label);
        button->setText(label);
        button->setAccessibleName(label);
        QString tip = localized(helpOf(spec.which));
        // The keys are added in brackets only where there are some. Copy has no menu command, so
        // its tooltip is the help text alone.
        if (const QKeySequence keys = spec.command ? videoCommandKeys(*spec.command) : QKeySequence(); !keys.isEmpty())
            tip += QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
        button->setToolTip(tip);
        button->setObjectName(QString::fromLatin1(spec.objectName));
        // The keys stay with the editor (Space, Delete, the tool letters).
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        const Button which = spec.which;
        // The callback is looked up at the click, so it may be set or replaced after construction.
        connect(button, &QToolButton::clicked, this, [this, which] {
            if (onButton)
                onButton(which);
        });
        m_buttons[static_cast<std::size_t>(spec.which)] = button;
        row->addWidget(button, 0, Qt::AlignVCenter);
    };
    for (const ButtonSpec& spec : kLeft)
        add(spec);
    // The stretch takes the spare width and pushes the second group to the right edge.
    row->addStretch(1);
    for (const ButtonSpec& spec : kRight)
        add(spec);
    measure();
    // No callback is set yet, so the buttons start off.
    refresh();
}

void VideoEditorToolbar::measure() {
    const QMargins margins = layout()->contentsMargins();
    // With margins of 8 and a spacing of 4 this is 16 + 28 = 44, before any button is counted.
    const int fixed = margins.left() + margins.right() + layout()->spacing() * kButtonCount;
    m_labelledWidth = fixed;
    m_symbolsWidth = fixed;
    for (QToolButton* button : m_buttons) {
        // A button's size hint follows its current style, so both styles are set in turn to be
        // measured and the one on show is put back.
        const Qt::ToolButtonStyle shown = button->toolButtonStyle();
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_labelledWidth += button->sizeHint().width();
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_symbolsWidth += button->sizeHint().width();
        button->setToolButtonStyle(shown);
    }
    // The minimum size hint is built from these widths, so the parent layout has to ask for it
    // again.
    updateGeometry();
}

// The width without labels. Were it the labelled width, the parent layout would not let the
// toolbar become narrow enough to drop its labels.
QSize VideoEditorToolbar::minimumSizeHint() const { return QSize(m_symbolsWidth, kHeight); }

void VideoEditorToolbar::fitLabels() {
    // The switch is for the whole row: if the labelled row needs 700, a width of 699 shows symbols
    // alone.
    m_showsLabels = width() >= m_labelledWidth;
    const Qt::ToolButtonStyle style = m_showsLabels ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    for (QToolButton* button : m_buttons)
        if (button->toolButtonStyle() != style)
            button->setToolButtonStyle(style);
}

void VideoEditorToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLabels();
}

void VideoEditorToolbar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Either change can alter the buttons' size hints. Measuring must come first, since fitLabels
    // compares against the new figures.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measure();
        fitLabels();
    }
}

void VideoEditorToolbar::refresh() {
    // Relies on the Button values running from 0 to kButtonCount - 1 without gaps.
    for (int i = 0; i < kButtonCount; ++i)
        m_buttons[static_cast<std::size_t>(i)]->setEnabled(available && available(static_cast<Button>(i)));
}

} // namespace vesk

#include "moc_VideoEditorToolbar.cpp"

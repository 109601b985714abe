/*
 * Shows the image's sizes and offers controls for its output size, orientation and copy format.
 * Actions go into the editor model or the copy preferences, and their change signals lead to one
 * refresh() that rereads everything shown. Typed sizes take a longer way: each edit is stored in
 * the model as pending text, and a commit follows on Return or when focus leaves the field. An
 * event filter on the two fields tracks that focus, the one piece of state kept here besides the
 * widgets.
 */
#include "export/view/ImageInfoInspector.h"

#include "editor/EditorVM.h"
#include "export/pixels/ImageCopyPrefs.h"
#include "export/view/PanelRows.h"
#include "foundation/Localization.h"
#include "layers/LayerOrientation.h"
#include "ui/ControlSize.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {
namespace {

struct OrientationButton {
    const char* title;
    const char* symbol;
    OrientationCommand command;
};

// The position in this table is also the index in m_orientation and in orientationButton(). The
// loops and the array use a literal 4, so a new entry means changing those as well.
constexpr OrientationButton kOrientationButtons[] = {
    {"Rotate left", "rotate.left", OrientationCommand::rotateLeft},
    {"Rotate right", "rotate.right", OrientationCommand::rotateRight},
    {"Flip horizontal", "arrow.left.and.right.righttriangle.left.righttriangle.right", OrientationCommand::flipHorizontal},
    {"Flip vertical", "arrow.up.and.down.righttriangle.up.righttriangle.down", OrientationCommand::flipVertical},
};

constexpr const char* kResetSymbol = "arrow.counterclockwise";

// The layout has no parent yet; the caller's addLayout() takes ownership of it.
QHBoxLayout* rowLayout() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    return row;
}

void setTextIfChanged(QLineEdit* field, const QString& text) {
    // Rewriting the same text would move the cursor of a field the user is typing in.
    if (field->text() != text)
        field->setText(text);
}

} // namespace

// The model and the preferences are kept by reference and must outlive the inspector.
// refreshIcons() and refresh() come last because they use the widgets created above without null
// checks.
ImageInfoInspector::ImageInfoInspector(EditorVM& vm, ImageCopyPrefs& copyPrefs, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_copyPrefs(copyPrefs) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeading);

    // The label is passed as a reference to the member pointer, so the helper both builds the row
    // and fills in the member.
    const auto sizeRow = [&](const char* title, QLabel*& value) {
        QHBoxLayout* row = rowLayout();
        row->addWidget(panelrows::rowLabel(localized(title), this), 0, Qt::AlignVCenter);
        value = panelrows::secondaryLabel(QString(), this);
        row->addWidget(value, 1, Qt::AlignVCenter);
        layout->addLayout(row);
    };
    sizeRow("Original size", m_originalSize);
    sizeRow("Output size", m_outputSize);

    const auto fieldRow = [&](const char* title, OutputSizeField field, QLineEdit*& edit) {
        QHBoxLayout* row = rowLayout();
        row->addWidget(panelrows::rowLabel(localized(title), this), 0, Qt::AlignVCenter);
        edit = makeSizeField(field);
        edit->setAccessibleName(localized(title));
        row->addWidget(edit, 0, Qt::AlignVCenter);
        row->addWidget(panelrows::secondaryLabel(QStringLiteral("px"), this), 0, Qt::AlignVCenter);
        row->addStretch(1);
        layout->addLayout(row);
    };
    fieldRow("Width", OutputSizeField::width, m_widthField);
    fieldRow("Height", OutputSizeField::height, m_heightField);

    m_lockRatio = new QCheckBox(localized("Lock Ratio"), this);
    m_lockRatio->setFont(captionFont(m_lockRatio->font()));
    connect(m_lockRatio, &QCheckBox::toggled, this, [this](bool on) { m_vm.setOutputLockRatio(on); });
    layout->addWidget(m_lockRatio);

    m_reset = new QToolButton(this);
    m_reset->setText(localized("Reset to original size"));
    m_reset->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_reset->setFont(captionFont(m_reset->font()));
    // The pending texts are cleared as well as the scale, because refresh() prefers a pending text
    // to the real size and would go on showing what was typed.
    connect(m_reset, &QToolButton::clicked, this, [this] {
        m_vm.setPendingOutputWidthText(std::nullopt);
        m_vm.setPendingOutputHeightText(std::nullopt);
        m_vm.setOutputScale(1, 1);
    });
    layout->addWidget(m_reset);

    m_fitNote = panelrows::secondaryLabel(
        localized("The saved output size does not fit the current canvas, so the original size is used."), this);
    m_fitNote->setWordWrap(true);
    layout->addWidget(m_fitNote);

    QHBoxLayout* orientation = rowLayout();
    orientation->addWidget(panelrows::rowLabel(localized("Orientation"), this), 0, Qt::AlignVCenter);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    for (int i = 0; i < 4; ++i) {
        const OrientationButton& kind = kOrientationButtons[i];
        auto* button = new QToolButton(this);
        button->setToolTip(localized(kind.title));
        button->setAccessibleName(localized(kind.title));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        connect(button, &QToolButton::clicked, this, [this, command = kind.command] {
            // A command that cannot be applied is logged by the model; nothing to show.
            (void)m_vm.applyOrientation(command);
        });
        buttons->addWidget(button);
        m_orientation[i] = button;
    }
    orientation->addLayout(buttons);
    orientation->addStretch(1);
    layout->addLayout(orientation);

    m_keepPNG = new QCheckBox(localized("Keep transparency (copy as PNG)"), this);
    m_keepPNG->setFont(captionFont(m_keepPNG->font()));
    connect(m_keepPNG, &QCheckBox::toggled, this, [this](bool on) { m_copyPrefs.setKeepPNG(on); });
    layout->addWidget(m_keepPNG);

    auto* explanation = panelrows::secondaryLabel(
        localized("Checked: Copy is a lossless PNG that keeps transparency. Unchecked: Copy is a JPEG (quality 80, "
                  "same pixels) and sends faster."),
        this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    // The braced list needs one common type, so each signal in it must have the same signature;
    // one with other parameters has to be connected separately. As refresh() rereads everything,
    // it does not matter which signal came first.
    for (auto signal : {&EditorVM::canvasRectChanged, &EditorVM::outputScaleChanged,
                        &EditorVM::pendingOutputWidthTextChanged, &EditorVM::pendingOutputHeightTextChanged,
                        &EditorVM::outputLockRatioChanged, &EditorVM::layersChanged, &EditorVM::baseIdentityChanged})
        connect(&vm, signal, this, &ImageInfoInspector::refresh);
    connect(&copyPrefs, &ImageCopyPrefs::keepPNGChanged, this, &ImageInfoInspector::refresh);
    refreshIcons();
    refresh();
}

QString ImageInfoInspector::sizeText(const std::optional<QSize>& size) {
    if (!size || size->width() < 1 || size->height() < 1)
        return QStringLiteral("—");
    return QStringLiteral("%1 × %2 px").arg(size->width()).arg(size->height());
}

QAbstractButton* ImageInfoInspector::resetButton() const { return m_reset; }

// Index 0 is rotate left and 3 is flip vertical, as in the table above; outside 0…3 the result is
// null.
QAbstractButton* ImageInfoInspector::orientationButton(int index) const {
    return index >= 0 && index < 4 ? m_orientation[index] : nullptr;
}

QLineEdit* ImageInfoInspector::makeSizeField(OutputSizeField field) {
    auto* edit = new QLineEdit(this);
    edit->setFont(captionFont(edit->font()));
    edit->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    edit->setFixedWidth(54);
    // Typing only stores the text; nothing is parsed until it is committed.
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        // textEdited comes only from user input, so the setText() calls made by refresh() do not
        // turn a computed size into pending text.
        if (field == OutputSizeField::width)
            m_vm.setPendingOutputWidthText(text);
        else
            m_vm.setPendingOutputHeightText(text);
    });
    // Return leaves the focus and m_focus as they are, so leaving the field afterwards calls the
    // commit once more.
    connect(edit, &QLineEdit::returnPressed, this, [this, field] { m_vm.commitPendingOutputSize(field); });
    // Focus events are delivered to the line edit itself; the filter lets the inspector see them
    // without a subclass.
    edit->installEventFilter(this);
    return edit;
}

// Tabbing from Width to Height gives a FocusOut, which commits the width and clears m_focus, then
// a FocusIn, which finds no earlier field and only records the height. The events are only
// observed: they are passed on, so the fields still handle them.
bool ImageInfoInspector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widthField || watched == m_heightField) {
        const OutputSizeField field = watched == m_widthField ? OutputSizeField::width : OutputSizeField::height;
        if (event->type() == QEvent::FocusIn) {
            focusMoved(field);
        } else if (event->type() == QEvent::FocusOut) {
            // The window losing its activation (or a menu opening) keeps the field's focus
            // within the window: nothing was left.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // m_focus stays set in the two skipped cases. When the same field regains focus,
            // nothing is committed; when the other field gets it, the first one is committed then.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                focusMoved(std::nullopt);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ImageInfoInspector::focusMoved(std::optional<OutputSizeField> to) {
    // The new focus is stored before the commit, so anything the commit sets off already sees the
    // current state. Equal old and new fields mean the focus only came back, which is no reason to
    // commit.
    const std::optional<OutputSizeField> from = std::exchange(m_focus, to);
    if (from && from != to)
        m_vm.commitPendingOutputSize(*from);
}

void ImageInfoInspector::changeEvent(QEvent* event) {
    // The icons are made from the palette, so a switch of colours, such as to a dark theme, needs
    // new ones.
    if (event->type() == QEvent::PaletteChange)
        refreshIcons();
    QWidget::changeEvent(event);
}

void ImageInfoInspector::refreshIcons() {
    m_reset->setIcon(symbolIcon(QString::fromLatin1(kResetSymbol), palette(), QSize(14, 14)));
    for (int i = 0; i < 4; ++i)
        m_orientation[i]->setIcon(symbolIcon(QString::fromLatin1(kOrientationButtons[i].symbol), palette()));
}

// Without a base size both labels show a dash and the fields are empty unless text is pending.
// When the scale yields no pixel size, the output falls back to the base size.
void ImageInfoInspector::refresh() {
    const std::optional<QSize> base = m_vm.outputBasePixelSize();
    std::optional<QSize> output;
    if (base)
        output = m_vm.effectiveOutputScale().outputPixelSize(base->width(), base->height()).value_or(*base);
    m_originalSize->setText(sizeText(base));
    m_outputSize->setText(sizeText(output));

    // Pending text wins even when it is empty, so a field the user has just cleared stays clear.
    // With an output of 1920 × 1080 and "19" typed in Width, the fields show 19 and 1080.
    const auto fieldText = [&](const std::optional<QString>& pending, int side) {
        if (pending)
            return *pending;
        return output ? QString::number(side) : QString();
    };
    setTextIfChanged(m_widthField, fieldText(m_vm.pendingOutputWidthText(), output ? output->width() : 0));
    setTextIfChanged(m_heightField, fieldText(m_vm.pendingOutputHeightText(), output ? output->height() : 0));

    {
        // Blocked so that showing the model's value does not emit toggled and call
        // setOutputLockRatio() from within a refresh.
        const QSignalBlocker blocker(m_lockRatio);
        m_lockRatio->setChecked(m_vm.outputLockRatio());
    }
    // This is the stored scale, not the effective one used for the output size above. The note
    // needs the stored one: it appears when a scale other than the default gives no pixel size for
    // the present base.
    const ImageOutputScale scale = m_vm.outputScale();
    const bool original = scale == ImageOutputScale{};
    m_reset->setEnabled(!original);
    m_fitNote->setVisible(base && !original && !scale.outputPixelSize(base->width(), base->height()));
    {
        // The same guard for the copy preference: without it, the checkbox would write the value
        // back through setKeepPNG().
        const QSignalBlocker blocker(m_keepPNG);
        m_keepPNG->setChecked(m_copyPrefs.keepPNG());
    }
}

} // namespace vesk

#include "moc_ImageInfoInspector.cpp"

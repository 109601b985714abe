/*
 * Builds the modal alerts of the scans: a plain message, and two reviews in which findings are
 * ticked before they are applied. Each review makes a model on the stack and a view that refers to
 * it, and hands the view to an alert dialog, which becomes its owner. Ticks go from the rows into
 * the model by row index, and the answer comes back through the modal run. The dialog must be gone
 * before the model, so it is deleted before the selection is returned.
 */
#include "inspector/view/ScanReviewDialogs.h"

#include "foundation/Localization.h"
#include "inspector/view/InspectorAccent.h"
#include "ui/ControlSize.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {
namespace {

constexpr int kRedactListWidth = 360;
// Fixed widths for the kind labels, so that what follows them lines up from row to row.
constexpr int kKindColumn = 92;
constexpr int kObjectKindColumn = 78;

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

// A line of text that never wraps and gives up its middle when narrow.
class MiddleElidedLabel final : public QWidget {
public:
    MiddleElidedLabel(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setToolTip(m_text);
    }
    QString text() const { return m_text; }
    // Worked out from the current width at each call, so a resize needs no stored state; the full
    // text stays in the tooltip.
    QString shownText() const { return fontMetrics().elidedText(m_text, Qt::ElideMiddle, width()); }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()}; }
    // Three ellipses wide instead of the whole text, which lets the layout squeeze the label and
    // bring the elision about.
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
    }

private:
    QString m_text;
};

// A row of the list: a tick and its label parts; a click anywhere on it toggles the tick.
class ReviewRow final : public QWidget {
public:
    explicit ReviewRow(QWidget* parent) : QWidget(parent) {
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(8);
        m_box = new QCheckBox(this);
        // Set before a view connects to the box, so this first tick is not reported: the model's
        // rows must start out selected to agree with it.
        m_box->setChecked(true);
        m_layout->addWidget(m_box);
    }
    QCheckBox* box() const { return m_box; }
    // Hides QWidget::layout() to give the box layout's own type, which the views need for
    // stretches.
    QHBoxLayout* layout() const { return m_layout; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The labels ignore mouse events, so their clicks arrive here. A click the tick box
        // handles itself does not, and so is not toggled twice. Letting go outside the row leaves
        // the tick alone.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_box->toggle();
    }

private:
    QHBoxLayout* m_layout;
    QCheckBox* m_box;
};

// Returns the scroll area and sets `column` to the layout of its content widget. Rows take that
// widget, column->parentWidget(), as their parent so that they scroll with it.
QScrollArea* scrollingColumn(QWidget* parent, QVBoxLayout*& column) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget(scroll);
    column = new QVBoxLayout(content);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    // Keeps a short list at the top instead of spreading its rows over the height.
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    scroll->setWidget(content);
    return scroll;
}

// The colour of an object as a 12-point dot outlined in black at 0.2.
class ColorDot final : public QWidget {
public:
    ColorDot(QColor color, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 0, 0, 51), 1));
        painter.setBrush(m_color);
        // Half a pixel in on each side, so that the 1-wide pen, centred on the edge, stays within
        // the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor m_color;
};

// The scanned image fitted into the preview, with a box over every ticked object; it reads
// the model's rows each time it paints, so a tick repaints it at once.
class SimplifyPreview final : public QWidget {
public:
    SimplifyPreview(SimplifyAutoReviewModel& model, const QImage& image, QWidget* parent)
        : QWidget(parent), m_model(model), m_image(image) {
        // The model is held by reference and must outlive this widget; the image is a shared copy.
        setFixedSize(SimplifyAutoReviewView::kPreviewSize);
        connect(&m_model, &SimplifyAutoReviewModel::rowsChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        // Rounds the corners of the image and cuts off boxes that reach past them.
        painter.setClipPath(clip);
        const QSizeF imageSize = m_image.size();
        const QRectF fitted = SimplifyAutoReviewModel::fittedRect(imageSize, size());
        if (!fitted.isEmpty()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(fitted, m_image);
        }
        const QColor accent = inspectorAccentColor();
        for (const SimplifyAutoReviewModel::Row& row : m_model.rows()) {
            if (!row.isSelected)
                continue;
            // Bounding boxes are in the scanned image's coordinates; they are mapped into the
            // fitted rectangle, not the whole widget, so they stay on their objects when the image
            // leaves bars at the sides.
            const QRectF box = SimplifyAutoReviewModel::previewBox(row.item.boundingBox, fitted, imageSize);
            QPainterPath shape;
            shape.addRoundedRect(box, 3, 3);
            QColor fill = row.item.inferredColor.toQColor();
            // Replaces whatever alpha the inferred colour had, so the object stays visible under
            // its box.
            fill.setAlphaF(0.38f);
            painter.fillPath(shape, fill);
            painter.strokePath(shape, QPen(accent, 1.5));
        }
    }

private:
    SimplifyAutoReviewModel& m_model;
    QImage m_image;
};

} // namespace

// Lays out an icon beside a column of message, informative text, optional accessory and buttons.
// `message` is also the window title. The place of a button in `buttons` is its answer; button 0
// accepts and the others reject.
ScanAlertDialog::ScanAlertDialog(Style style, const QString& message, const QString& informative, QWidget* accessory,
                                 const QStringList& buttons, QWidget* parent)
    : QDialog(parent), m_style(style) {
    setModal(true);
    setWindowTitle(message);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->setSpacing(16);
    auto* icon = new QLabel(this);
    const QStyle::StandardPixmap pixmap =
        style == Style::warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
    // Qualified because the parameter `style` hides the member function.
    icon->setPixmap(QWidget::style()->standardIcon(pixmap, nullptr, this).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    outer->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    m_message = new QLabel(message, this);
    m_message->setFont(semibold(font()));
    column->addWidget(m_message);
    m_informative = new QLabel(informative, this);
    m_informative->setWordWrap(true);
    // An alert's text column is wide enough for a short sentence on one line.
    m_informative->setMinimumWidth(260);
    column->addWidget(m_informative);
    if (accessory) {
        // The dialog takes ownership here: the accessory is deleted with it.
        accessory->setParent(this);
        column->addWidget(accessory);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The first button is the default; the others stand to its left.
    for (int i = int(buttons.size()) - 1; i >= 0; --i) {
        // Built from last to first: for Apply, Cancel the row reads Cancel, Apply from the left,
        // while prepending keeps m_buttons in the caller's order.
        auto* button = new QPushButton(buttons[i], this);
        // Push buttons in a dialog are auto-default on their own, and one with the focus would
        // take over the Enter key; switching that off leaves Enter to the first.
        button->setAutoDefault(i == 0);
        button->setDefault(i == 0);
        connect(button, &QPushButton::clicked, this, [this, i] {
            // Stored before accept() or reject(), which end exec() and let the caller read it.
            m_answer = i;
            if (i == 0)
                accept();
            else
                reject();
        });
        row->addWidget(button);
        m_buttons.prepend(button);
    }
    column->addLayout(row);
    outer->addLayout(column);
    // Comes last, when the size hint takes in the accessory and the buttons.
    setFixedSize(sizeHint());
}

// Builds one row for each finding, once: the model's rows must keep their number and order while
// the view lives, as each tick box holds an index into them.
SmartRedactReviewView::SmartRedactReviewView(SmartRedactReviewModel& model, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    m_scroll = scrollingColumn(this, column);
    m_scroll->setFixedSize(kRedactListWidth, SmartRedactReviewModel::listHeight(model.rows().size()));
    const QFont caption = captionFont(font());
    // The masked text uses the system's fixed-width font at the caption's point size.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(caption.pointSizeF());
    for (std::size_t i = 0; i < model.rows().size(); ++i) {
        const DetectedPII& item = model.rows()[i].item;
        auto* row = new ReviewRow(column->parentWidget());
        auto* kind = new QLabel(DetectedPII::displayName(item.kind), row);
        kind->setFont(semibold(caption));
        kind->setFixedWidth(kKindColumn);
        row->layout()->addWidget(kind);
        auto* masked = new MiddleElidedLabel(item.maskedDisplayText, row);
        masked->setFont(mono);
        row->layout()->addWidget(masked, 1);
        // The index is captured by value, since the loop variable is gone by the time of a click.
        // With the model as context, the connection ends when the model does.
        connect(row->box(), &QCheckBox::toggled, &model, [&model, i](bool on) { model.setSelected(i, on); });
        column->addWidget(row);
        m_boxes << row->box();
    }
    layout->addWidget(m_scroll);
}

// Shows the preview above the list of objects. The two never talk directly: a tick changes the
// model, whose rowsChanged signal repaints the preview.
SimplifyAutoReviewView::SimplifyAutoReviewView(SimplifyAutoReviewModel& model, const QImage& image, QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_preview = new SimplifyPreview(model, image, this);
    layout->addWidget(m_preview);
    QVBoxLayout* column = nullptr;
    m_scroll = scrollingColumn(this, column);
    m_scroll->setFixedSize(kPreviewSize.width(), SimplifyAutoReviewModel::listHeight(model.rows().size()));
    const QFont caption = captionFont(font());
    // Our faces (DejaVu, Noto) set their digits in one width already.
    const QFont digits = caption;
    for (std::size_t i = 0; i < model.rows().size(); ++i) {
        const DetectedSimplifyObject& item = model.rows()[i].item;
        auto* row = new ReviewRow(column->parentWidget());
        row->layout()->addWidget(new ColorDot(item.inferredColor.toQColor(), row));
        auto* kind = new QLabel(DetectedSimplifyObject::displayName(item.kind), row);
        kind->setFont(semibold(caption));
        kind->setFixedWidth(kObjectKindColumn);
        row->layout()->addWidget(kind);
        // Cut toward zero in single precision, as the confidence is kept: 0.999 is 99 %,
        // never 100 %, and 0.9 is 90 %.
        auto* confidence = new QLabel(QStringLiteral("%1%").arg(int(std::trunc(item.confidence * 100.0f))), row);
        confidence->setFont(digits);
        confidence->setForegroundRole(QPalette::PlaceholderText);
        row->layout()->addWidget(confidence);
        // Takes up the spare width, so the dot, kind and percentage stay together at the left.
        row->layout()->addStretch(1);
        connect(row->box(), &QCheckBox::toggled, &model, [&model, i](bool on) { model.setSelected(i, on); });
        column->addWidget(row);
        m_boxes << row->box();
        m_confidences << confidence;
    }
    layout->addWidget(m_scroll);
}

QWidget* ScanReviewDialogs::dialogParent() const {
    // The window, not the widget: the inspector body that asked can be deleted while its
    // dialog is open (another image opened meanwhile), and a dialog that is its child
    // would go with it in the middle of exec().
    return m_parent ? m_parent->window() : nullptr;
}

namespace {

// Runs `alert` modally; the answer, or -1 when it was dismissed or deleted meanwhile.
int runAlert(ScanAlertDialog* created) {
    // exec() runs a nested event loop in which the dialog can be deleted, for instance along with
    // its parent window; the guarded pointer then turns null.
    QPointer<ScanAlertDialog> alert(created);
    const int result = alert->exec();
    if (!alert)
        return -1;
    // Escape, closing the window and any button but the first all end as Rejected and give -1, so
    // callers need to test for 0 alone.
    const int answer = result == QDialog::Accepted ? alert->answer() : -1;
    // Deleted at once, not later: the view inside refers to a model on the caller's stack.
    delete alert.data();
    return answer;
}

} // namespace

void ScanReviewDialogs::presentScanAlert(const QString& message, const QString& title) {
    // The arguments swap places: the title becomes the dialog's message line and window title, and
    // the message its informative text. The answer is not used, as there is one button.
    runAlert(new ScanAlertDialog(ScanAlertDialog::Style::informational, title, message, nullptr, {localized("OK")},
                                 dialogParent()));
}

std::optional<std::vector<DetectedPII>> ScanReviewDialogs::presentSmartRedactReview(const std::vector<DetectedPII>& findings) {
    SmartRedactReviewModel model(findings);
    // Made without a parent; the dialog adopts it as its accessory.
    auto* view = new SmartRedactReviewView(model);
    // "%d" keeps the one plural wording for a single finding as well.
    const int answer = runAlert(new ScanAlertDialog(
        ScanAlertDialog::Style::informational, localized("Smart Redact"),
        localized("Found %d sensitive items.").replace(QStringLiteral("%d"), QString::number(findings.size())), view,
        {localized("Apply"), localized("Cancel")}, dialogParent()));
    // Read before clear() empties the model. The dialog and its view are already gone, so clearing
    // reaches no widget.
    std::vector<DetectedPII> selected = model.selectedItems();
    model.clear();
    if (answer != 0)
        return std::nullopt;
    // Applying with every tick removed gives an empty list, which differs from the nullopt of a
    // cancelled review.
    return selected;
}

std::optional<std::vector<DetectedSimplifyObject>>
ScanReviewDialogs::presentSimplifyAutoReview(const std::vector<DetectedSimplifyObject>& objects, const QImage& image,
                                             bool weak) {
    // Declared before the view and the dialog so that it outlives both; ticks change this model
    // and not the caller's list.
    SimplifyAutoReviewModel model(objects);
    auto* view = new SimplifyAutoReviewView(model, image);
    // A weak detection shows the warning in place of the count, and the warning icon with it.
    const QString informative =
        weak ? localized("Detection may be weak. Review before applying.")
             : localized("Detected %d objects.").replace(QStringLiteral("%d"), QString::number(objects.size()));
    const int answer = runAlert(new ScanAlertDialog(weak ? ScanAlertDialog::Style::warning
                                                         : ScanAlertDialog::Style::informational,
                                                    localized("Simplify Auto"), informative, view,
                                                    {localized("Apply"), localized("Cancel")}, dialogParent()));
    std::vector<DetectedSimplifyObject> selected = model.selectedItems();
    model.clear();
    if (answer != 0)
        return std::nullopt;
    // As in the redact review, this may be empty after Apply; a dismissed or deleted dialog has
    // already returned nullopt.
    return selected;
}

} // namespace vesk

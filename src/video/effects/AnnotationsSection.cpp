/*
 * Shows the annotations as a list of rows under three add buttons, each row with the editors for
 * its kind. Buttons and fields write to the view model, and its change signals bring the result
 * back: followRegions matches the rows to the regions, reusing those it can, and followSelection
 * then updates their highlight. A row is built for one id and one kind; later values reach it
 * through follow. Rows that are no longer needed are deleted from the event loop, because the
 * signal may have come from a handler of the row itself.
 */
#include "video/effects/AnnotationsSection.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/SymbolIcon.h"
#include "video/effects/AnnotationDialogs.h"
#include "video/effects/AnnotationEditors.h"
#include "video/effects/model/AnnotationAdds.h"
#include "video/effects/model/AnnotationEdits.h"
#include "video/model/VideoEditorVM.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace vesk {
namespace {

QToolButton* borderlessButton(const QString& title, const char* symbol, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(title);
    button->setFont(captionFont(button->font()));
    button->setIcon(symbolIcon(QString::fromLatin1(symbol), button->palette(), QSize(12, 12)));
    // An empty title, as the delete button passes, gives a button with the icon alone.
    button->setToolButtonStyle(title.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// Builds the header and the editors that the region's kind calls for. The set of editors does not
// change afterwards, which is why followRegions makes a new row when the kind changes.
AnnotationRow::AnnotationRow(VideoEditorVM& vm, const AnnotationRegion& region, QWidget* parent)
    : QFrame(parent), m_vm(vm), m_region(region) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(4);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 0, 0);
    m_header = new QLabel(this);
    // The desktop's sans faces give digits one width, so the times line up row to row.
    m_header->setFont(captionFont(m_header->font()));
    m_header->setForegroundRole(QPalette::PlaceholderText);
    headerRow->addWidget(m_header);
    headerRow->addStretch(1);
    m_trash = borderlessButton(QString(), "trash", this);
    m_trash->setToolTip(localized("Delete"));
    m_trash->setAccessibleName(localized("Delete"));
    headerRow->addWidget(m_trash);
    column->addLayout(headerRow);

    // The handlers keep a copy of the id, since the region is a reference that need not outlive
    // the constructor.
    const QUuid id = region.id;
    connect(m_trash, &QToolButton::clicked, this, [this, id] { m_vm.deleteAnnotation(id); });

    switch (region.kind) {
    case AnnotationKind::text:
    case AnnotationKind::callout:
        m_text = new QLineEdit(this);
        m_text->setPlaceholderText(localized("Text"));
        m_text->setFont(captionFont(m_text->font()));
        m_text->setText(region.text.value_or(QString()));
        // Only the user's typing writes; showing the stored text again never does.
        connect(m_text, &QLineEdit::textEdited, this,
                [this, id](const QString& text) { AnnotationEdits::setText(m_vm, id, text); });
        column->addWidget(m_text);
        m_colorSlider = new AnnotationColorSliderRow(vm, region, QStringLiteral("Size"), 12, 120, this);
        column->addWidget(m_colorSlider);
        break;
    case AnnotationKind::image:
        m_file = new QLabel(this);
        m_file->setFont(captionFont(m_file->font()));
        m_file->setForegroundRole(QPalette::PlaceholderText);
        // The label ignores its text's width, so a long file name cannot widen the panel;
        // showFileName shortens the name to the width the label gets.
        m_file->setMinimumWidth(10);
        m_file->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(m_file);
        break;
    case AnnotationKind::arrow:
    case AnnotationKind::line:
        m_lineStyle = new AnnotationLineStyleRow(vm, region, this);
        column->addWidget(m_lineStyle);
        m_colorSlider = new AnnotationColorSliderRow(vm, region, QStringLiteral("Width"), 2, 48, this);
        column->addWidget(m_colorSlider);
        break;
    case AnnotationKind::shape:
    case AnnotationKind::spotlight:
        m_colorSlider = new AnnotationColorSliderRow(vm, region, QStringLiteral("Width"), 2, 48, this);
        column->addWidget(m_colorSlider);
        break;
    case AnnotationKind::highlight:
        m_highlight = new HighlightColorEditorView(vm, region, this);
        column->addWidget(m_highlight);
        break;
    }
    // The header and the file name get their first text here, so this comes after the widgets are
    // made.
    follow(region);
}

// Brings a kept row up to date in place, so a field that is being typed in keeps its focus.
// Editors that the kind does not have are null and skipped.
void AnnotationRow::follow(const AnnotationRegion& region) {
    // Stored first, because showFileName reads the region from the member, as a later mouse press
    // does.
    m_region = region;
    m_header->setText(AnnotationEdits::rowHeader(region));
    if (m_text) {
        const QString text = region.text.value_or(QString());
        // The echo of the user's own typing is the field's text already: leave the caret.
        if (m_text->text() != text)
            m_text->setText(text);
    }
    if (m_file)
        showFileName();
    if (m_colorSlider)
        m_colorSlider->follow(region);
    if (m_lineStyle)
        m_lineStyle->follow(region);
    if (m_highlight)
        m_highlight->follow(region);
}

// Cuts the middle out of the name to fit the label, which keeps its start and its extension in
// view. The whole name stays available as tooltip and accessible name.
void AnnotationRow::showFileName() {
    const QString name = AnnotationEdits::imageFileLine(m_region);
    m_file->setAccessibleName(name);
    m_file->setToolTip(name);
    // Before the first layout the width may be tiny, so at least 10 is used.
    m_file->setText(m_file->fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(m_file->width(), 10)));
}

// The shortened name depends on the label's width and has to be worked out again when the row
// changes size.
void AnnotationRow::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    if (m_file)
        showFileName();
}

void AnnotationRow::setSelected(bool selected) {
    // followSelection calls this on each row at every change, so an unchanged row skips the
    // repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

// The highlight is painted by the row itself and therefore lies beneath its labels and editors,
// which Qt paints after their parent.
void AnnotationRow::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.18f);
    QColor border = accent;
    border.setAlphaF(0.65f);
    QPainterPath shape;
    // Half a point of inset puts the centre of the 1 point outline inside the row, so its outer
    // half is not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.fillPath(shape, fill);
    painter.strokePath(shape, QPen(border, 1));
}

// A left click selects the annotation and moves the playhead to its start if it is not showing at
// the current position. Other buttons keep the default handling.
void AnnotationRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    event->accept();
    // The selection may switch the panel away from the list; the values are taken first.
    const AnnotationRegion region = m_region;
    // From here on only local values are used, so the rest works even if the row goes away during
    // the selection change.
    VideoEditorVM& vm = m_vm;
    vm.setSelectedRegionId(RegionRef{RegionKind::annotation, region.id});
    const double playhead = vm.playheadPosition();
    // Both ends count as inside. For a region from 4 to 9, a playhead at 2 or 9.5 goes to 4, while
    // one at 9 stays.
    if (region.startSec > playhead || playhead > region.endSec)
        vm.seek(region.startSec);
}

// Builds the add buttons, the label for an empty list and the layout for the rows. The closing
// followRegions call fills the list from the regions that exist already, so the label and the
// layout must be made before it.
AnnotationsSection::AnnotationsSection(VideoEditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_addText = borderlessButton(localized("Text"), "textformat", this);
    m_addImage = borderlessButton(localized("Image"), "photo", this);
    m_addArrow = borderlessButton(localized("Arrow"), "arrow.up.right", this);
    for (QToolButton* button : {m_addText, m_addImage, m_addArrow})
        buttons->addWidget(button);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(m_addText, &QToolButton::clicked, this, &AnnotationsSection::addTextAnnotation);
    connect(m_addImage, &QToolButton::clicked, this, &AnnotationsSection::chooseImageAnnotation);
    connect(m_addArrow, &QToolButton::clicked, this, &AnnotationsSection::addArrowAnnotation);

    m_none = new QLabel(localized("None"), this);
    m_none->setFont(captionFont(m_none->font()));
    m_none->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_none);

    m_list = new QVBoxLayout;
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    column->addLayout(m_list);

    connect(&vm, &VideoEditorVM::annotationRegionsChanged, this, &AnnotationsSection::followRegions);
    connect(&vm, &VideoEditorVM::selectedRegionIdChanged, this, &AnnotationsSection::followSelection);
    followRegions();
}

// The rows come in the order of the model's regions, since followRegions stores the entries that
// way.
std::vector<AnnotationRow*> AnnotationsSection::rows() const {
    std::vector<AnnotationRow*> list;
    for (const Entry& entry : m_entries)
        list.push_back(entry.row);
    return list;
}

// Matches the present rows to the regions by id, creates and retires rows where needed, and puts
// the result in the model's order.
void AnnotationsSection::followRegions() {
    const std::vector<AnnotationRegion>& regions = m_vm.annotationRegions();
    // An id may occur more than once, so the key also counts its occurrences: the ids A, B, A give
    // (A, 0), (B, 0) and (A, 1), and each region keeps its own row.
    std::map<std::pair<QUuid, int>, Entry> kept;
    for (const Entry& entry : m_entries)
        kept.emplace(std::pair(entry.id, entry.occurrence), entry);

    std::vector<Entry> entries;
    std::map<QUuid, int> seen;
    for (const AnnotationRegion& region : regions) {
        // A new id starts at 0 in the map, and the increment takes effect for the next region with
        // the same id.
        const int occurrence = seen[region.id]++;
        const auto found = kept.find({region.id, occurrence});
        // A row whose region changed its kind is not reused, as its editors would be the wrong
        // ones; it stays in kept and is removed below.
        if (found != kept.end() && found->second.kind == region.kind) {
            found->second.row->follow(region);
            entries.push_back(found->second);
            // The entry is copied before it is erased. Whatever remains in kept after the loop has
            // no region any more.
            kept.erase(found);
        } else {
            entries.push_back(Entry{region.id, occurrence, region.kind, new AnnotationRow(m_vm, region, this),
                                    divider(this)});
        }
    }
    // Later, not now: the row's own delete button may be what emptied the list.
    for (auto& [key, entry] : kept) {
        for (QWidget* widget : {static_cast<QWidget*>(entry.row), static_cast<QWidget*>(entry.divider)}) {
            // Deletion waits for the event loop, so the widgets are taken out of the layout and
            // hidden now to vanish at once.
            m_list->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
        }
    }
    // Put the rows in the list's order; kept rows are only moved, never rebuilt.
    for (const Entry& entry : entries) {
        // Taking a widget out of a layout neither deletes nor hides it, and for a new row that is
        // not in it yet this does nothing. Adding all of them again below gives the new order.
        m_list->removeWidget(entry.row);
        m_list->removeWidget(entry.divider);
    }
    for (const Entry& entry : entries) {
        m_list->addWidget(entry.row);
        m_list->addWidget(entry.divider);
    }
    m_entries = std::move(entries);
    m_none->setVisible(m_entries.empty());
    // New rows start without a highlight, so the selection is applied again even if it has not
    // changed.
    followSelection();
}

// The region kind is compared too, as the selection may point to something other than an
// annotation. Rows that share the selected id are all highlighted.
void AnnotationsSection::followSelection() {
    const std::optional<RegionRef>& selection = m_vm.selectedRegionId();
    for (const Entry& entry : m_entries)
        entry.row->setSelected(selection && selection->kind == RegionKind::annotation && selection->id == entry.id);
}

// An empty result means success. The new row is not added here: it appears when the view model
// reports its changed regions.
void AnnotationsSection::addTextAnnotation() {
    if (const auto failure = AnnotationAdds::addText(m_vm))
        reportAnnotationFailure(this, *failure);
}

void AnnotationsSection::addArrowAnnotation() {
    if (const auto failure = AnnotationAdds::addArrow(m_vm))
        reportAnnotationFailure(this, *failure);
}

void AnnotationsSection::chooseImageAnnotation() {
    // The picker gets a callback that may run after this section is destroyed; a QPointer turns
    // null in that case, where a captured this would dangle.
    QPointer<AnnotationsSection> self(this);
    imageAnnotationPicker().pickImage(this, [self](std::optional<QString> path) {
        // The panel may have gone while the dialog was open.
        if (!self || !path)
            return;
        // A missing path has already ended the callback, so without a chosen file nothing is added
        // and no failure is reported.
        if (const auto failure = AnnotationAdds::addImage(self->m_vm, *path))
            reportAnnotationFailure(self, *failure);
    });
}

} // namespace vesk

#include "moc_AnnotationsSection.cpp"

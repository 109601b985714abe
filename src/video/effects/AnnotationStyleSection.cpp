/*
 * Builds the style editors for one tool, and for the selected annotation if there is one, inside a
 * single body widget that is thrown away and built anew when the selected annotation's id or kind
 * changes. User input goes straight to the view model through its setters, AnnotationEdits or
 * ArrowPresets; the view model's change signals then run the refresh methods, which read the
 * values back into the widgets. The member pointers name just the widgets of the current body, so
 * a null pointer means that this editor is not built. The refresh methods rely on that, and
 * rebuild must clear the pointers before it builds.
 */
#include "video/effects/AnnotationStyleSection.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/RowLabel.h"
#include "ui/SegmentedPicker.h"
#include "ui/SymbolIcon.h"
#include "ui/ValueSlider.h"
#include "video/effects/AnnotationEditors.h"
#include "video/effects/ArrowPresetTile.h"
#include "video/effects/ChapterColorPicker.h"
#include "video/effects/model/AnnotationEdits.h"
#include "video/effects/model/ArrowPresets.h"
#include "video/effects/model/PanelFunctions.h"
#include "video/model/VideoEditorVM.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {
namespace {

// Together with isShapeOrTextTool this splits the tools into the two editor families. Both
// hasEditor and rebuild use the pair, so what one promises the other builds.
bool isArrowOrLineTool(ToolKind tool) { return tool == ToolKind::arrow || tool == ToolKind::line; }

// A tool that is not listed falls to the default: hasEditor then answers false and rebuild leaves
// the body empty. A new tool has to be added here or above to get an editor.
bool isShapeOrTextTool(ToolKind tool) {
    switch (tool) {
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::text:
    case ToolKind::highlighter:
    case ToolKind::callout:
    case ToolKind::spotlight:
    case ToolKind::polygon: return true;
    default: return false;
    }
}

// "%lld" of the width truncated toward zero; a width that is not finite shows 0.
QString wholeNumber(double value) {
    // The finite test comes before the cast, since converting a NaN or an infinity to an integer
    // is undefined. A width of 7.9 shows as 7.
    return QString::number(std::isfinite(value) ? static_cast<long long>(std::trunc(value)) : 0LL);
}

} // namespace

AnnotationStyleSection::AnnotationStyleSection(VideoEditorVM& vm, ToolKind tool, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_tool(tool) {
    // The layout has to exist before the first rebuild, which adds the body through layout().
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&vm, &VideoEditorVM::selectedRegionIdChanged, this, &AnnotationStyleSection::rebuildIfSelectionChanged);
    // The regions are watched as well as the selection, because an annotation can be deleted or
    // change its kind while the selected id stays the same.
    connect(&vm, &VideoEditorVM::annotationRegionsChanged, this, &AnnotationStyleSection::rebuildIfSelectionChanged);
    rebuild();
}

bool AnnotationStyleSection::hasEditor(ToolKind tool) { return isArrowOrLineTool(tool) || isShapeOrTextTool(tool); }

// The result is null when no preset grid is built. An index outside 0 to 15, a negative one
// included, makes at() throw.
VideoAnnotationArrowPresetTile* AnnotationStyleSection::presetTile(int index) const {
    return m_presets.at(static_cast<std::size_t>(index));
}

// Compares what the model selects now with what the body was built for. Moving or restyling the
// selected annotation leaves id and kind alone, so the body, and with it the keyboard focus and an
// ongoing drag, survives. If the annotation is gone, found is null while m_selected still holds a
// value, and the body is rebuilt for no selection.
void AnnotationStyleSection::rebuildIfSelectionChanged() {
    const AnnotationRegion* found = nullptr;
    if (const auto& selection = m_vm.selectedRegionId(); selection && selection->kind == RegionKind::annotation)
        found = AnnotationEdits::find(m_vm, selection->id);
    const bool same = found ? (m_selected && m_selected->id == found->id && m_selected->kind == found->kind)
                            : !m_selected.has_value();
    if (!same)
        rebuild();
}

// Takes a fresh copy of the selected annotation, retires the old body and builds a new one. The
// copy must come first, since the editor methods choose their widgets by m_selected.
void AnnotationStyleSection::rebuild() {
    m_selected.reset();
    // A selection of another region kind, or an id that is not found, leaves m_selected empty and
    // counts as no selection.
    if (const auto& selection = m_vm.selectedRegionId(); selection && selection->kind == RegionKind::annotation)
        if (const AnnotationRegion* found = AnnotationEdits::find(m_vm, selection->id))
            m_selected = *found;

    // The old body goes later: one of its own buttons may have changed the selection.
    if (m_body) {
        // Until the event loop deletes it the old body is still a child of this widget, so it is
        // taken out of the layout and hidden to keep two bodies from showing at once.
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    // The old widgets are still alive here but on their way out. Clearing the pointers keeps the
    // refresh methods from touching them, also when a connection of the old body fires before it
    // is deleted.
    m_add = nullptr;
    m_presets.fill(nullptr);
    m_diyRow = nullptr;
    m_diyTile = nullptr;
    m_toolColor = nullptr;
    m_toolLineStyle = nullptr;
    m_toolWidth = nullptr;
    m_toolWidthValue = nullptr;
    m_text = nullptr;
    m_colorSlider = nullptr;
    m_lineStyle = nullptr;
    m_highlight = nullptr;

    // The widgets made by the editor methods are children of this body, directly or through the
    // custom tile's row, so deleting the body removes them all.
    m_body = new QWidget(this);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (isArrowOrLineTool(m_tool))
        arrowLineStyleEditor(column);
    else if (isShapeOrTextTool(m_tool))
        shapeTextStyleEditor(column);
    layout()->addWidget(m_body);
}

void AnnotationStyleSection::addAddButton(QVBoxLayout* column) {
    m_add = new QPushButton(ToolKinds::displayName(m_tool), m_body);
    m_add->setFont(captionFont(m_add->font()));
    m_add->setIcon(symbolIcon(QStringLiteral("plus.circle"), m_add->palette(), QSize(12, 12)));
    column->addWidget(m_add, 0, Qt::AlignLeft);
    // After the click has returned: the new annotation's selection may rebuild this body,
    // or the panel may build another section for its tool.
    connect(m_add, &QPushButton::clicked, this, [this] {
        // With this section as the context, Qt drops the queued call if the section is destroyed
        // before it runs.
        QMetaObject::invokeMethod(
            this, [this] { m_vm.addAnnotation(m_tool, QPointF(0.5, 0.5)); }, Qt::QueuedConnection);
    });
}

// The selected annotation's kind, not the tool, decides here: a selected line under the arrow tool
// gets no presets, while a selected arrow under the line tool does. With no selection, or one of
// another kind, the tool's own style is shown.
void AnnotationStyleSection::arrowLineStyleEditor(QVBoxLayout* column) {
    addAddButton(column);
    const bool selectedArrowOrLine =
        m_selected && (m_selected->kind == AnnotationKind::arrow || m_selected->kind == AnnotationKind::line);
    if (selectedArrowOrLine) {
        if (m_selected->kind == AnnotationKind::arrow)
            addPresetGrid(column);
        m_lineStyle = new AnnotationLineStyleRow(m_vm, *m_selected, m_body);
        column->addWidget(m_lineStyle);
        m_colorSlider = new AnnotationColorSliderRow(m_vm, *m_selected, QStringLiteral("Width"), 2, 48, m_body);
        column->addWidget(m_colorSlider);
    } else {
        if (m_tool == ToolKind::arrow)
            addPresetGrid(column);
        annotationToolStyleEditors(column);
    }
}

// Without a selection the highlighter tool edits its own colour and the other tools show only the
// add button. With one, the switch goes by the annotation's kind whatever the tool, and kinds
// without a case add nothing.
void AnnotationStyleSection::shapeTextStyleEditor(QVBoxLayout* column) {
    if (m_tool != ToolKind::highlighter) {
        addAddButton(column);
    }
    if (!m_selected) {
        if (m_tool == ToolKind::highlighter) {
            m_highlight = new HighlightColorEditorView(m_vm, std::nullopt, m_body);
            column->addWidget(m_highlight);
        }
    } else {
        switch (m_selected->kind) {
        case AnnotationKind::text:
        case AnnotationKind::callout: {
            m_text = new QLineEdit(m_body);
            m_text->setPlaceholderText(localized("Text"));
            m_text->setFont(captionFont(m_text->font()));
            // The id is copied into the handler, because a rebuild can reset m_selected while the
            // old field still exists.
            const QUuid id = m_selected->id;
            // Qt emits textEdited for typing but not for setText, so refreshText can fill the
            // field without writing back to the model.
            connect(m_text, &QLineEdit::textEdited, this,
                    [this, id](const QString& text) { AnnotationEdits::setText(m_vm, id, text); });
            // The field is the connection's context, so the connection ends when the field is
            // deleted with its body.
            connect(&m_vm, &VideoEditorVM::annotationRegionsChanged, m_text, [this] { refreshText(); });
            refreshText();
            column->addWidget(m_text);
            m_colorSlider = new AnnotationColorSliderRow(m_vm, *m_selected, QStringLiteral("Size"), 12, 120, m_body);
            column->addWidget(m_colorSlider);
            break;
        }
        case AnnotationKind::shape:
        case AnnotationKind::spotlight:
            m_colorSlider = new AnnotationColorSliderRow(m_vm, *m_selected, QStringLiteral("Width"), 2, 48, m_body);
            column->addWidget(m_colorSlider);
            break;
        case AnnotationKind::highlight:
            m_highlight = new HighlightColorEditorView(m_vm, *m_selected, m_body);
            column->addWidget(m_highlight);
            break;
        default: break;
        }
    }
}

// Looks the annotation up again by id, since m_selected is a copy from the last rebuild and its
// text may be out of date. An annotation that is gone or has no text shows an empty field.
void AnnotationStyleSection::refreshText() {
    if (!m_text || !m_selected)
        return;
    const AnnotationRegion* found = AnnotationEdits::find(m_vm, m_selected->id);
    const QString text = found ? found->text.value_or(QString()) : QString();
    // The echo of the user's own typing is the field's text already: leave the caret.
    if (m_text->text() != text)
        m_text->setText(text);
}

// Lays out the preset tiles and, below them, a row with the custom tile. The row is a widget of
// its own so that refreshPresets can hide it as a whole.
void AnnotationStyleSection::addPresetGrid(QVBoxLayout* column) {
    auto* block = new QVBoxLayout;
    block->setSpacing(4);
    auto* grid = detail::tileGrid();
    // The id is fixed for the life of the grid; a change of selection rebuilds the body and so
    // makes new handlers. Without a selection the presets are applied with no id.
    const std::optional<QUuid> arrow = m_selected ? std::optional(m_selected->id) : std::nullopt;
    for (int i = 0; i < ArrowPresets::kCount; ++i) {
        auto* tile = new VideoAnnotationArrowPresetTile(false, m_body);
        // The array has 16 places and this index is unchecked, so kCount must not exceed 16.
        m_presets[static_cast<std::size_t>(i)] = tile;
        // Four tiles to a row: preset 6 lands in row 1, column 2.
        grid->addWidget(tile, i / 4, i % 4);
        connect(tile, &QAbstractButton::clicked, this, [this, i, arrow] { ArrowPresets::apply(m_vm, i, arrow); });
    }
    block->addLayout(grid);
    m_diyRow = new QWidget(m_body);
    auto* diyGrid = detail::tileGrid();
    m_diyRow->setLayout(diyGrid);
    m_diyTile = new VideoAnnotationArrowPresetTile(true, m_diyRow);
    diyGrid->addWidget(m_diyTile, 0, 0);
    // Empty widgets, 42 high, take the other three columns beside the custom tile.
    for (int i = 1; i < 4; ++i) {
        auto* space = new QWidget(m_diyRow);
        space->setFixedHeight(42);
        diyGrid->addWidget(space, 0, i);
    }
    block->addWidget(m_diyRow);
    column->addLayout(block);

    // A preset match depends on colour, width, line style and head style, so a change of any of
    // them on the tool, or of the annotations, compares again. The custom row is the context and
    // ends these connections with its body.
    for (const auto signal : {&VideoEditorVM::annotationToolColorRGBAChanged, &VideoEditorVM::annotationToolLineWidthChanged,
                              &VideoEditorVM::annotationToolLineStyleChanged,
                              &VideoEditorVM::annotationToolArrowHeadStyleChanged, &VideoEditorVM::annotationRegionsChanged})
        connect(&m_vm, signal, m_diyRow, [this] { refreshPresets(); });
    // This first call has to come after the tiles are made, as refreshPresets uses each of them
    // unchecked.
    refreshPresets();
}

// Compares the style in effect with each preset, marks the matches and shows the custom row only
// when there are none.
void AnnotationStyleSection::refreshPresets() {
    if (!m_diyRow)
        return;
    const ArrowStyle effective = ArrowPresets::effectiveStyle(m_vm, m_selected);
    bool any = false;
    for (int i = 0; i < ArrowPresets::kCount; ++i) {
        const bool selected = ArrowPresets::isSelected(i, effective);
        // The loop does not stop at a match, because the remaining tiles still need their new
        // state.
        any = any || selected;
        m_presets[static_cast<std::size_t>(i)]->present(ArrowPresets::preset(i), selected);
    }
    // The custom tile is drawn as selected each time: its row is visible only while no preset
    // matches, which is when the custom style is the current one.
    m_diyTile->present(effective, true);
    m_diyRow->setVisible(!any);
}

// Builds the colour, line style and width rows for the tool itself. Edits change the tool's
// settings in the view model, not an annotation.
void AnnotationStyleSection::annotationToolStyleEditors(QVBoxLayout* column) {
    m_toolColor = new ChapterColorPicker(localized("Color"), 34, m_body);
    column->addWidget(m_toolColor);
    connect(m_toolColor, &ChapterColorPicker::picked, this,
            [this](const CodableColor& color) { m_vm.setAnnotationToolColorRGBA(opaqueRGBAComponents(color)); });
    connect(m_toolColor, &ChapterColorPicker::resetRequested, this,
            [this] { m_vm.setAnnotationToolColorRGBA(ArrowPresets::kDefaultToolColor); });

    auto* styleRow = new QHBoxLayout;
    styleRow->addWidget(rowLabel("Style", m_body));
    m_toolLineStyle = new SegmentedPicker(m_body);
    m_toolLineStyle->setItems({
        SegmentedPicker::item(ArrowLineStyle::solid, SegmentedPicker::Label::text(localized("Solid"))),
        SegmentedPicker::item(ArrowLineStyle::dashed, SegmentedPicker::Label::text(localized("Dashed"))),
        SegmentedPicker::item(ArrowLineStyle::dotted, SegmentedPicker::Label::text(localized("Dotted"))),
    });
    styleRow->addWidget(m_toolLineStyle, 1);
    column->addLayout(styleRow);
    // The value is the ArrowLineStyle given to the item; refreshToolStyle must wrap the same type
    // for the picker to find it.
    connect(m_toolLineStyle, &SegmentedPicker::selectionChanged, this,
            [this](const QVariant& value) { m_vm.setAnnotationToolLineStyle(value.value<ArrowLineStyle>()); });

    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(rowLabel("Width", m_body));
    // The same range, 2 to 48, as the width slider of a selected arrow or line.
    m_toolWidth = new ValueSlider(2, 48, std::nullopt, m_body);
    m_toolWidth->setAccessibleName(localized("Width"));
    widthRow->addWidget(m_toolWidth, 1);
    m_toolWidthValue = new QLabel(m_body);
    m_toolWidthValue->setFont(captionFont(m_toolWidthValue->font()));
    m_toolWidthValue->setForegroundRole(QPalette::PlaceholderText);
    // A fixed width keeps the slider from changing length when the number goes from 9 to 10.
    m_toolWidthValue->setFixedWidth(34);
    m_toolWidthValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    widthRow->addWidget(m_toolWidthValue);
    column->addLayout(widthRow);
    connect(m_toolWidth, &ValueSlider::valueEdited, this, [this](double width) { m_vm.setAnnotationToolLineWidth(width); });

    for (const auto signal : {&VideoEditorVM::annotationToolColorRGBAChanged, &VideoEditorVM::annotationToolLineWidthChanged,
                              &VideoEditorVM::annotationToolLineStyleChanged})
        connect(&m_vm, signal, m_toolWidth, [this] { refreshToolStyle(); });
    refreshToolStyle();
}

// The four widgets are built together and cleared together, so testing the colour picker covers
// the rest.
void AnnotationStyleSection::refreshToolStyle() {
    if (!m_toolColor)
        return;
    m_toolColor->setColor(m_vm.annotationToolColorRGBA());
    m_toolLineStyle->setSelection(QVariant::fromValue(m_vm.annotationToolLineStyle()));
    m_toolWidth->setDoubleValue(m_vm.annotationToolLineWidth());
    m_toolWidthValue->setText(wholeNumber(m_vm.annotationToolLineWidth()));
}

} // namespace vesk

#include "moc_AnnotationStyleSection.cpp"

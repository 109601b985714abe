/*
 * Switches the selection tool's panel between a delete button and the image's information. Both
 * are built once in the constructor, and refresh() only shows or hides them, driven by the view
 * model's two selection signals.
 */
#include "inspector/panels/SelectionPanel.h"

#include "editor/EditorVM.h"
#include "export/pixels/ImageCopyPrefs.h"
#include "export/view/ImageInfoInspector.h"
#include "ui/HoverProminentStyle.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

SelectionPanel::SelectionPanel(EditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_hint = new QLabel(QStringLiteral("Click layer · Drag to move · ⌫ delete"), this);
    m_hint->setWordWrap(true);
    QFont caption = m_hint->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_hint->setFont(caption);
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_hint);

    // The platform's destructive red in its dark form.
    m_delete = new HoverProminentStyle(QStringLiteral("Delete Selected"), QColor::fromRgbF(1.0f, 0.27f, 0.23f), this);
    m_delete->setFocusPolicy(Qt::TabFocus);
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        // The layer is fetched once and held through both calls, since the selection still refers
        // to it until it is cleared. With nothing selected a click does nothing.
        if (const LayerPtr layer = m_vm.selectedLayer()) {
            m_vm.deleteLayer(layer);
            m_vm.setSelectedLayer(nullptr);
        }
    });
    column->addWidget(m_delete);

    // The line and the inspector share this container, so one call hides both.
    m_info = new QWidget(this);
    auto* infoColumn = new QVBoxLayout(m_info);
    infoColumn->setContentsMargins(0, 0, 0, 0);
    auto* line = new QFrame(m_info);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    infoColumn->addWidget(line);
    infoColumn->addWidget(new ImageInfoInspector(vm, ImageCopyPrefs::shared(), m_info));
    column->addWidget(m_info);

    // Both signals are needed, because the image information depends on the single and on the
    // multiple selection.
    connect(&vm, &EditorVM::selectedLayerChanged, this, &SelectionPanel::refresh);
    connect(&vm, &EditorVM::multiSelectionChanged, this, &SelectionPanel::refresh);
    refresh();
}

void SelectionPanel::refresh() {
    const bool selected = m_vm.selectedLayer() != nullptr;
    m_delete->setVisible(selected);
    // With several layers selected but no single selected layer, neither the button nor the
    // information shows.
    m_info->setVisible(!selected && m_vm.multiSelection().empty());
}

} // namespace vesk

/*
 * Edits the editor's webcam layout through a header switch, three menus and three sliders. Each
 * handler takes the current layout, changes one aspect of it and stores the result through
 * WebcamLayoutEdits. In the other direction, refresh() reads the stored layout and sets every
 * control and row from it, after a switch or menu choice and whenever the editor reports a layout
 * change. The widgets hold no settings of their own, so the editor's layout decides what is shown.
 */
#include "video/effects/WebcamSection.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/RowLabel.h"
#include "ui/SwitchToggle.h"
#include "ui/ValueSlider.h"
#include "video/effects/SettingsRowWidgets.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/WebcamLayoutEdits.h"
#include "video/model/VideoEditorVM.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {
namespace {

// Adds the items in array order, so a menu index is also an index into the same array: entry 2 of
// the menu is items[2]. The handlers and webcamItemIndex() rely on that, and sorting or filtering
// the entries here would make a choice store the wrong value.
template <typename T, std::size_t N>
QComboBox* webcamMenu(const std::array<WebcamLayoutEdits::MenuItem<T>, N>& items, const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setFont(captionFont(box->font()));
    for (const auto& item : items)
        box->addItem(localized(item.title), int(item.value));
    box->setAccessibleName(localized(name));
    return box;
}

// Gives -1 for a value that is not in the table; setCurrentIndex(-1) then leaves the menu with no
// entry selected.
template <typename T, std::size_t N>
int webcamItemIndex(const std::array<WebcamLayoutEdits::MenuItem<T>, N>& items, T value) {
    for (std::size_t i = 0; i < N; ++i)
        if (items[i].value == value)
            return int(i);
    return -1;
}

// Takes over the control and the value label, which may come without a parent, so both are deleted
// with the row. A null value leaves the label out, as the menu rows do.
QWidget* webcamRow(const char* key, QWidget* control, QLabel* value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rowLabel(key, row));
    control->setParent(row);
    layout->addWidget(control, 1);
    if (value) {
        value->setParent(row);
        layout->addWidget(value);
    }
    return row;
}

} // namespace

WebcamSection::WebcamSection(VideoPanelSection& section, VideoEditorVM& vm) : QWidget(section.content()), m_vm(vm) {
    m_visible = new SwitchToggle(localized("Visible"), ControlSize::mini);
    // The switch sits in the header, outside this widget, because refresh() hides this widget when
    // the webcam is off; in here it could not be used to turn the webcam on again.
    section.setAccessory(m_visible);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_position = webcamMenu(WebcamLayoutEdits::positionItems(), "Position", this);
    m_size = webcamMenu(WebcamLayoutEdits::sizeItems(), "Size", this);
    m_mask = webcamMenu(WebcamLayoutEdits::maskItems(), "Mask", this);
    column->addWidget(webcamRow("Position", m_position, nullptr, this));
    column->addWidget(webcamRow("Size", m_size, nullptr, this));
    column->addWidget(webcamRow("Mask", m_mask, nullptr, this));
    m_scale = new ValueSlider(0.05, 1.0);
    m_scale->setAccessibleName(localized("Scale"));
    m_scaleValue = detail::valueText(42, nullptr);
    m_scaleRow = webcamRow("Scale", m_scale, m_scaleValue, this);
    column->addWidget(m_scaleRow);
    m_x = new ValueSlider(0, 1);
    m_x->setAccessibleName(QStringLiteral("X"));
    m_xValue = detail::valueText(42, nullptr);
    m_xRow = webcamRow("X", m_x, m_xValue, this);
    column->addWidget(m_xRow);
    m_y = new ValueSlider(0, 1);
    m_y->setAccessibleName(QStringLiteral("Y"));
    m_yValue = detail::valueText(42, nullptr);
    m_yRow = webcamRow("Y", m_y, m_yValue, this);
    column->addWidget(m_yRow);
    // VideoEffectsPanel::buildSection() shows a section's content only if this layout holds
    // something, so the widget has to be added even while it is hidden itself.
    section.contentLayout()->addWidget(this);

    // clicked comes from the user and not from setChecked(), so refresh() can set the switch
    // without storing the layout again.
    connect(m_visible, &QCheckBox::clicked, this, [this](bool on) {
        WebcamLayout layout = WebcamLayoutEdits::layoutOf(m_vm.webcamLayout());
        layout.visible = on;
        WebcamLayoutEdits::store(m_vm, layout);
        refresh();
    });
    // activated, unlike currentIndexChanged, is not sent when refresh() calls setCurrentIndex(),
    // which keeps a refresh from turning into an edit.
    connect(m_position, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            WebcamLayoutEdits::store(m_vm, WebcamLayoutEdits::withPosition(m_vm.webcamLayout(), WebcamLayoutEdits::positionItems()[std::size_t(index)].value));
        refresh();
    });
    connect(m_size, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            WebcamLayoutEdits::store(m_vm, WebcamLayoutEdits::withSize(m_vm.webcamLayout(), WebcamLayoutEdits::sizeItems()[std::size_t(index)].value));
        refresh();
    });
    connect(m_mask, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // Starting from the current layout keeps the fields that this menu does not touch, since
        // store() is given a whole layout.
        WebcamLayout layout = WebcamLayoutEdits::layoutOf(m_vm.webcamLayout());
        layout.maskShape = WebcamLayoutEdits::maskItems()[std::size_t(index)].value;
        WebcamLayoutEdits::store(m_vm, layout);
        refresh();
    });
    // The sliders do not call refresh() themselves; the number beside them is renewed through
    // webcamLayoutChanged.
    connect(m_scale, &ValueSlider::valueEdited, this, [this](double scale) {
        WebcamLayout layout = WebcamLayoutEdits::layoutOf(m_vm.webcamLayout());
        layout.scale = scale;
        WebcamLayoutEdits::store(m_vm, layout);
    });
    connect(m_x, &ValueSlider::valueEdited, this,
            [this](double value) { WebcamLayoutEdits::store(m_vm, WebcamLayoutEdits::withCoordinate(m_vm.webcamLayout(), WebcamLayoutEdits::Axis::x, value)); });
    connect(m_y, &ValueSlider::valueEdited, this,
            [this](double value) { WebcamLayoutEdits::store(m_vm, WebcamLayoutEdits::withCoordinate(m_vm.webcamLayout(), WebcamLayoutEdits::Axis::y, value)); });
    connect(&m_vm, &VideoEditorVM::webcamLayoutChanged, this, &WebcamSection::refresh);
    refresh();
}

void WebcamSection::refresh() {
    // The optional itself is passed to the position, size and coordinate helpers, while layoutOf()
    // turns it into a plain layout for the fields read directly.
    const std::optional<WebcamLayout>& stored = m_vm.webcamLayout();
    const WebcamLayout layout = WebcamLayoutEdits::layoutOf(stored);
    m_visible->setChecked(layout.visible);
    setVisible(layout.visible);
    m_position->setCurrentIndex(webcamItemIndex(WebcamLayoutEdits::positionItems(), WebcamLayoutEdits::position(stored)));
    m_size->setCurrentIndex(webcamItemIndex(WebcamLayoutEdits::sizeItems(), WebcamLayoutEdits::size(stored)));
    m_mask->setCurrentIndex(webcamItemIndex(WebcamLayoutEdits::maskItems(), layout.maskShape));
    // Rows that are hidden still get their values below, so they are up to date when they appear.
    m_scaleRow->setVisible(WebcamLayoutEdits::showsScale(stored));
    m_scale->setDoubleValue(layout.scale);
    // The text is made from the layout and not read back from the slider, whose range ends at 1.0.
    m_scaleValue->setText(WebcamLayoutEdits::scaleText(layout.scale));
    const bool coordinates = WebcamLayoutEdits::showsCoordinates(stored);
    m_xRow->setVisible(coordinates);
    m_yRow->setVisible(coordinates);
    const double x = WebcamLayoutEdits::coordinate(stored, WebcamLayoutEdits::Axis::x);
    const double y = WebcamLayoutEdits::coordinate(stored, WebcamLayoutEdits::Axis::y);
    m_x->setDoubleValue(x);
    m_xValue->setText(WebcamLayoutEdits::coordinateText(x));
    m_y->setDoubleValue(y);
    m_yValue->setText(WebcamLayoutEdits::coordinateText(y));
}

} // namespace vesk

#include "moc_WebcamSection.cpp"

/*
 * Builds the canvas controls and ties them to the view model. Edits go out through CanvasEdits or
 * straight to a setter of the model, and each change signal of the model runs the refresh method
 * for its group of controls, which copies the stored values back. Some handlers also refresh
 * directly, so that a control returns to the stored value when the edit was not taken as given.
 * The wallpaper swatch keeps no colours of its own and reads the gradient from the model at each
 * paint.
 */
#include "video/effects/CanvasSection.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/NumberField.h"
#include "ui/RowLabel.h"
#include "ui/ValueSlider.h"
#include "video/effects/ChapterColorPicker.h"
#include "video/effects/SettingsRowWidgets.h"
#include "video/model/VideoEditorVM.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vesk {

namespace detail {

WallpaperSwatch::WallpaperSwatch(VideoEditorVM& vm, QWidget* parent) : QAbstractButton(parent), m_vm(vm) {
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(localized("Wallpaper"));
    // QWidget::update has several overloads; qOverload<>() picks the one without arguments, which
    // can serve as the slot.
    connect(&m_vm, &VideoEditorVM::wallpaperGradientChanged, this, qOverload<>(&QWidget::update));
}

void WallpaperSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<GradientFill>& gradient = m_vm.wallpaperGradient();
    // The fallback only supplies colours to paint. The optional itself still decides on the ring
    // below, so a default gradient that is really set looks different from none.
    const GradientFill shown = gradient.value_or(GradientFill::defaultGradient());
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The swatch runs from top to bottom whatever the stored angle is; only the two colours show
    // here.
    QLinearGradient fill(circle.topLeft(), circle.bottomLeft());
    fill.setColorAt(0, shown.startColor.toQColor());
    fill.setColorAt(1, shown.endColor.toQColor());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    QColor ring = gradient ? palette().color(QPalette::Highlight) : QColor(255, 255, 255);
    if (!gradient)
        ring.setAlphaF(0.38f);
    const double width = gradient ? 2 : 1;
    painter.setPen(QPen(ring, width));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the pen keeps the ring inside the 18-point widget. At width 2 its path is
    // 16 across, the same as the filled circle, and the stroke covers the outer 2 points; at width
    // 1 the path is 17 across and the stroke just borders the fill.
    painter.drawEllipse(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2));
}

} // namespace detail

namespace {

// The order here is the order of the grid rows. The value of each edge also indexes the slider and
// field arrays, which hold four entries, so it has to stay within 0 to 3.
constexpr std::array<std::pair<CropEdge, const char*>, 4> kEdgeRows{{
    {CropEdge::left, "L"}, {CropEdge::top, "T"}, {CropEdge::right, "R"}, {CropEdge::bottom, "B"},
}};

} // namespace

CanvasSection::CanvasSection(VideoEditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Aspect.
    auto* aspectRow = detail::plainRow();
    aspectRow->addWidget(rowLabel("Aspect", this));
    m_aspect = new QComboBox(this);
    m_aspect->setFont(captionFont(m_aspect->font()));
    // The items keep the order of aspectChoices(), because the handler of activated uses the
    // item's index to look up the choice.
    for (const auto& choice : CanvasEdits::aspectChoices())
        m_aspect->addItem(localized(choice.title), choice.tag);
    m_aspect->setAccessibleName(localized("Aspect"));
    aspectRow->addWidget(m_aspect, 1);
    column->addLayout(aspectRow);

    // Wallpaper.
    auto* wallpaperRow = detail::plainRow();
    wallpaperRow->addWidget(rowLabel("Wallpaper", this));
    m_swatch = new detail::WallpaperSwatch(m_vm, this);
    wallpaperRow->addWidget(m_swatch);
    wallpaperRow->addStretch(1);
    column->addLayout(wallpaperRow);
    // The gradient controls share one holder, so that refreshWallpaper() can hide them together
    // while no wallpaper is set.
    m_gradientRows = new QWidget(this);
    auto* gradientColumn = new QVBoxLayout(m_gradientRows);
    gradientColumn->setContentsMargins(0, 0, 0, 0);
    gradientColumn->setSpacing(6);
    m_start = new ChapterColorPicker(localized("Start"), 58, m_gradientRows);
    m_end = new ChapterColorPicker(localized("End"), 58, m_gradientRows);
    gradientColumn->addWidget(m_start);
    gradientColumn->addWidget(m_end);
    auto* angleRow = detail::plainRow();
    angleRow->addWidget(rowLabel("Angle", m_gradientRows));
    m_angle = new ValueSlider(0, 360, 1.0, m_gradientRows);
    angleRow->addWidget(m_angle, 1);
    m_angleValue = detail::valueText(36, m_gradientRows);
    angleRow->addWidget(m_angleValue);
    gradientColumn->addLayout(angleRow);
    column->addWidget(m_gradientRows);

    // Crop.
    // As wide as their titles: the empty rest of the row takes no click.
    m_crop = detail::miniCheckBox("Crop", this);
    column->addWidget(m_crop, 0, Qt::AlignLeft);
    m_lock = detail::miniCheckBox("Lock Ratio", this);
    column->addWidget(m_lock, 0, Qt::AlignLeft);
    m_edges = new QWidget(this);
    auto* grid = new QGridLayout(m_edges);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 44);
    grid->setColumnMinimumWidth(1, 48);
    // The slider column takes the spare width; the letter and the number field keep their fixed 44
    // and 48.
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto& [edge, letter] : kEdgeRows) {
        auto* label = new QLabel(QString::fromLatin1(letter), m_edges);
        label->setFont(captionFont(label->font()));
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setFixedWidth(44);
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        auto* slider = new ValueSlider(0, 95, 1.0, m_edges);
        slider->setAccessibleName(QString::fromLatin1(letter));
        grid->addWidget(slider, row, 1);
        auto* field = new NumberField(0, m_edges);
        field->setFont(captionFont(field->font()));
        field->setFixedWidth(48);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setAccessibleName(QString::fromLatin1(letter));
        grid->addWidget(field, row, 2, Qt::AlignRight | Qt::AlignVCenter);
        // Stored by edge and not by row, so edgeSlider(), edgeField() and refreshCrop() find the
        // right control in whatever order the rows stand.
        m_edgeSliders[std::size_t(edge)] = slider;
        m_edgeFields[std::size_t(edge)] = field;
        // Before C++20 a lambda cannot capture a structured binding, so the edge is copied into a
        // plain variable. It is captured by value because the handlers run long after the loop has
        // ended.
        const CropEdge which = edge;
        connect(slider, &ValueSlider::valueEdited, this,
                [this, which](double percent) { CanvasEdits::setCropInset(m_vm, which, percent); });
        connect(field, &NumberField::committed, this, [this, which](double percent) {
            CanvasEdits::setCropInset(m_vm, which, percent);
            // A number the crop could not take (120, or one the 2 % floor cut) reads as
            // what was stored, also when the store changed nothing.
            refreshCrop();
        });
        ++row;
    }
    column->addWidget(m_edges);

    // Motion.
    auto* motionRow = detail::plainRow();
    motionRow->addWidget(rowLabel("Motion", this));
    m_motion = new ValueSlider(0, 10, 0.5, this);
    motionRow->addWidget(m_motion, 1);
    m_motionValue = detail::valueText(36, this);
    motionRow->addWidget(m_motionValue);
    column->addLayout(motionRow);

    // QComboBox emits activated for a choice made by the user, not for setCurrentIndex(), so
    // refreshAspect() does not set off another edit. An index outside the list leaves the model
    // alone, and the refresh then puts the menu back to the stored ratio.
    connect(m_aspect, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(CanvasEdits::aspectChoices().size()))
            m_vm.setCanvasAspectRatio(CanvasEdits::aspectValue(CanvasEdits::aspectChoices()[std::size_t(index)].tag));
        refreshAspect();
    });
    connect(m_swatch, &QAbstractButton::clicked, this, [this] { CanvasEdits::toggleWallpaper(m_vm); });
    connect(m_start, &ChapterColorPicker::picked, this,
            [this](const CodableColor& color) { CanvasEdits::setGradientStart(m_vm, color); });
    // A reset takes the same path as a pick, with the default gradient's colour for this end.
    connect(m_start, &ChapterColorPicker::resetRequested, this,
            [this] { CanvasEdits::setGradientStart(m_vm, GradientFill::defaultGradient().startColor); });
    connect(m_end, &ChapterColorPicker::picked, this,
            [this](const CodableColor& color) { CanvasEdits::setGradientEnd(m_vm, color); });
    connect(m_end, &ChapterColorPicker::resetRequested, this,
            [this] { CanvasEdits::setGradientEnd(m_vm, GradientFill::defaultGradient().endColor); });
    connect(m_angle, &ValueSlider::valueEdited, this,
            [this](double degrees) { CanvasEdits::setGradientAngleDegrees(m_vm, degrees); });
    // The refresh follows at once, so the box shows whether the model holds a crop and not merely
    // that it was clicked.
    connect(m_crop, &QCheckBox::clicked, this, [this](bool on) {
        CanvasEdits::setCropEnabled(m_vm, on);
        refreshCrop();
    });
    connect(m_lock, &QCheckBox::clicked, this, [this](bool on) { m_vm.setCropAspectLocked(on); });
    connect(m_motion, &ValueSlider::valueEdited, this, [this](double amount) { m_vm.setMotionBlurAmount(amount); });

    connect(&m_vm, &VideoEditorVM::canvasAspectRatioChanged, this, &CanvasSection::refreshAspect);
    connect(&m_vm, &VideoEditorVM::wallpaperGradientChanged, this, &CanvasSection::refreshWallpaper);
    connect(&m_vm, &VideoEditorVM::cropRectChanged, this, &CanvasSection::refreshCrop);
    // The lock and the crop rectangle are separate values in the model, but one method shows both,
    // so either signal leads to it.
    connect(&m_vm, &VideoEditorVM::cropAspectLockedChanged, this, &CanvasSection::refreshCrop);
    connect(&m_vm, &VideoEditorVM::motionBlurAmountChanged, this, &CanvasSection::refreshMotion);
    // These calls give the first state, since the signals above report only later changes. They
    // come last because the refresh methods use controls from every part of the constructor.
    refreshAspect();
    refreshWallpaper();
    refreshCrop();
    refreshMotion();
}

void CanvasSection::refreshAspect() {
    // A ratio none of the items carries (2.35 from a project file) selects nothing.
    m_aspect->setCurrentIndex(CanvasEdits::aspectChoiceIndex(m_vm.canvasAspectRatio()).value_or(-1));
}

void CanvasSection::refreshWallpaper() {
    const std::optional<GradientFill>& gradient = m_vm.wallpaperGradient();
    m_gradientRows->setVisible(gradient.has_value());
    m_swatch->update();
    // Without a gradient there is nothing to copy. The pickers and the angle keep what they last
    // showed, which is out of sight because their holder is hidden.
    if (!gradient)
        return;
    // The pickers get the colours fully opaque, whatever alpha is stored. This changes only what
    // is shown; the gradient in the model keeps its alpha.
    m_start->setColor(gradient->startColor.withAlpha(1));
    m_end->setColor(gradient->endColor.withAlpha(1));
    // The slider runs in degrees from 0 to 360, so the stored angle goes through angleDegrees(),
    // the counterpart of setGradientAngleDegrees() on the way out.
    m_angle->setDoubleValue(CanvasEdits::angleDegrees(gradient->angle));
    m_angleValue->setText(CanvasEdits::angleText(gradient->angle));
}

void CanvasSection::refreshCrop() {
    // An empty rectangle option means that cropping is off. Then the lock box and the edge grid
    // are hidden, and only the Crop box remains to turn it on.
    const std::optional<QRectF> crop = m_vm.cropRect();
    m_crop->setChecked(crop.has_value());
    m_lock->setVisible(crop.has_value());
    m_lock->setChecked(m_vm.cropAspectLocked());
    m_edges->setVisible(crop.has_value());
    for (const auto& [edge, letter] : kEdgeRows) {
        // The option is passed on as it is, so this runs without a crop too and the hidden
        // controls do not keep the insets of an earlier one.
        const double percent = CanvasEdits::cropInsetPercent(crop, edge);
        m_edgeSliders[std::size_t(edge)]->setDoubleValue(percent);
        m_edgeFields[std::size_t(edge)]->setValue(percent);
    }
}

void CanvasSection::refreshMotion() {
    m_motion->setDoubleValue(m_vm.motionBlurAmount());
    m_motionValue->setText(CanvasEdits::motionText(m_vm.motionBlurAmount()));
}

} // namespace vesk

#include "moc_CanvasSection.cpp"

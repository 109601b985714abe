/*
 * Builds the fill tool's controls and keeps them in step with the model. The controls write
 * straight to the tool styles or through the fill helpers, and refresh() carries values the other
 * way, so neither side keeps a copy of the settings. The two tiles draw their static part as a
 * kept face and add opacity and the focus ring live. A screen pick runs on its own after the click
 * returns and may end after the panel is gone, so its answer checks for that first.
 */
#include "inspector/panels/FillPanel.h"
#include "inspector/panels/TilePlatePainter.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/FillEraserWrites.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/tiles/TilePalette.h"
#include "inspector/view/InspectorAccent.h"
#include "layers/SymbolCatalog.h"
#include "platform/ColorSampler.h"
#include "ui/ControlSize.h"
#include "ui/ScreenColorSampler.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr double kTileRadius = 5;

// Inset by half a pixel, so that a 1 px pen along the path fills whole pixels at the edge: on a 64
// × 58 tile the path runs from 0.5 to 63.5 across and from 0.5 to 57.5 down.
QPainterPath fillTileShape(const QWidget& tile) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(tile.rect()).adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
    return shape;
}

// The symbol is rendered in device pixels and then tagged with the ratio: size 30 on a screen with
// ratio 2 asks for 60 × 60 pixels, which still count as 30 × 30 when drawn. Callers therefore
// centre it by its device independent size, not by width() and height().
QImage renderFillSymbol(const QWidget& widget, const QString& name, int size, const QColor& color) {
    const qreal dpr = widget.devicePixelRatioF();
    QImage image = SymbolCatalog::render(name, QSize(size, size) * dpr, color);
    image.setDevicePixelRatio(dpr);
    return image;
}

// Drawn on the widget after the face and not into it, so gaining or losing focus needs no other
// face. Clipping is turned off so that no earlier clip can cut the ring.
void paintFillFocus(QPainter& p, const QWidget& tile) {
    if (!tile.hasFocus())
        return;
    p.setClipping(false);
    paintTileFocusRing(p, QRectF(tile.rect()));
}

QLabel* fillCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = captionFont(label->font());
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

FillEyedropperTile::FillEyedropperTile(QWidget* parent) : HoverPlainStyle(QString(), parent) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
    setToolTip(localized("Pick color from screen"));
    setAccessibleName(localized("Pick color from screen"));
}

void FillEyedropperTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover and press change only the opacity with which the finished face is drawn, so they are
    // not part of the face's key.
    p.setOpacity(labelOpacity(isDown(), isHovered()));
    p.drawImage(QPointF(0, 0), keptFace(QStringLiteral("fill eyedropper"), *this, [this](QPainter& face, QSizeF) {
                    face.setRenderHint(QPainter::Antialiasing);
                    const QPainterPath shape = fillTileShape(*this);
                    face.setClipPath(shape);
                    face.fillPath(shape, inspectorTileBackground().toQColor());
                    QColor ink(255, 255, 255);
                    ink.setAlphaF(0.9f);
                    const QImage symbol = renderFillSymbol(*this, QStringLiteral("eyedropper"), 30, ink);
                    const QSizeF size = symbol.deviceIndependentSize();
                    face.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
                    QColor ring(255, 255, 255);
                    ring.setAlphaF(0.18f);
                    face.setPen(QPen(ring, 1));
                    face.drawPath(shape);
                }));
    paintFillFocus(p, *this);
}

FillColorTile::FillColorTile(EditorVM& vm, QWidget* parent) : HoverPlainStyle(QString(), parent), m_vm(vm) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
    setToolTip(localized("Fill color"));
    setAccessibleName(localized("Fill color"));
    // The tile paints the colour itself; the well only brings the colour dialog, without
    // opacity, and stores what it reports opaque.
    m_well = new ColorWell([this] { return m_vm.styles()->fillColor(); },
                           [this](const CodableColor& color) { setFillColorFromPicker(m_vm, color); },
                           [] { return false; }, 64, this);
    // As a child the well would otherwise appear on top of the tile as soon as the tile is shown;
    // it is needed only for its dialog.
    m_well->hide();
    connect(this, &QAbstractButton::clicked, m_well, &ColorWell::openDialog);
}

void FillColorTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(labelOpacity(isDown(), isHovered()));
    CodableColor fill = m_vm.styles()->fillColor();
    // The tile shows the colour opaque whatever alpha the model holds, just as a picked colour is
    // stored. This changes a local copy only.
    fill.a = 1;
    const QColor paint = fill.toQColor();
    const QColor mark = palette().color(QPalette::PlaceholderText);
    // Both colours that can change go into the key, as hexadecimal 64-bit values, so a new fill
    // colour or palette asks for another face. A further changing input to the drawing below must
    // be added here too.
    const QString look = QStringLiteral("fill color %1 %2").arg(quint64(paint.rgba64()), 0, 16).arg(quint64(mark.rgba64()), 0, 16);
    p.drawImage(QPointF(0, 0), keptFace(look, *this, [this, paint, mark](QPainter& face, QSizeF) {
                    face.setRenderHint(QPainter::Antialiasing);
                    const QPainterPath shape = fillTileShape(*this);
                    face.setClipPath(shape);
                    face.fillPath(shape, inspectorTileBackground().toQColor());
                    // The square hangs 7 below the top and runs past the tile's bottom, where
                    // the clip cuts it; the triangle sits on the bottom edge.
                    const QRectF square((width() - 56) / 2.0, 7, 56, 56);
                    // On the 64 × 58 tile the square spans 4 to 60 across and 7 to 63 down, so the
                    // clip takes its lowest 5 px or so, and the ring drawn next shows on the left,
                    // top and right only.
                    face.fillRect(square, paint);
                    QColor ring(255, 255, 255);
                    ring.setAlphaF(0.38f);
                    face.setPen(QPen(ring, 1));
                    face.setBrush(Qt::NoBrush);
                    face.drawRect(square.adjusted(0.5, 0.5, -0.5, -0.5));
                    const QImage triangle =
                        renderFillSymbol(*this, QStringLiteral("triangle.fill"), 10, mark).mirrored(false, true);
                    const QSizeF size = triangle.deviceIndependentSize();
                    // The symbol points up and was flipped vertically above. With a 10 px image it
                    // lands at x 27 and y 47, which leaves 1 px free below it.
                    face.drawImage(QPointF((width() - size.width()) / 2, height() - size.height() - 1), triangle);
                }));
    paintFillFocus(p, *this);
}

FillPanel::FillPanel(EditorVM& vm, SamplerFactory makeSampler, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_makeSampler(std::move(makeSampler)) {
    // An empty factory is replaced here once, because calling an empty std::function would throw
    // when the eyedropper is clicked.
    if (!m_makeSampler)
        m_makeSampler = [] { return makeScreenColorSampler(); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* sources = new QHBoxLayout;
    sources->setSpacing(28);
    auto* eyedropperColumn = new QVBoxLayout;
    eyedropperColumn->setSpacing(6);
    eyedropperColumn->addWidget(fillCaption(localized("Eyedropper"), this));
    m_eyedropper = new FillEyedropperTile(this);
    connect(m_eyedropper, &QAbstractButton::clicked, this, &FillPanel::pickFillColorFromScreen);
    eyedropperColumn->addWidget(m_eyedropper, 0, Qt::AlignHCenter);
    sources->addLayout(eyedropperColumn);
    auto* fillColumn = new QVBoxLayout;
    fillColumn->setSpacing(6);
    fillColumn->addWidget(fillCaption(localized("Fill"), this));
    m_colorTile = new FillColorTile(vm, this);
    fillColumn->addWidget(m_colorTile, 0, Qt::AlignHCenter);
    sources->addLayout(fillColumn);
    sources->addStretch(1);
    column->addLayout(sources);

    // The rows' callbacks below hold this pointer and not the panel, so the tool styles must
    // outlive the rows.
    ToolStyleState* styles = vm.styles();
    NumericRowSpec tolerance;
    tolerance.label = localized("Tolerance") + u':';
    tolerance.labelWidth = 76;
    tolerance.lower = 0;
    tolerance.upper = 100;
    tolerance.step = 1;
    tolerance.unit = QStringLiteral("%");
    tolerance.commitWhileTyping = true;
    m_tolerance = new NumericSliderRow(
        tolerance, [styles] { return styles->fillRegionTolerance(); },
        [styles](double v) { styles->setFillRegionTolerance(v); }, this);
    column->addWidget(m_tolerance);

    // Copied from the tolerance row, so the label width, the % unit and committing while typing
    // stay the same for both. The model's range is a fraction here: with the scale of 100, 0.05 to
    // 1 reads as 5 to 100 and a step as 5.
    NumericRowSpec opacity = tolerance;
    opacity.label = localized("Opacity") + u':';
    opacity.lower = 0.05;
    opacity.upper = 1;
    opacity.step = 0.05;
    opacity.displayScale = 100;
    m_opacity = new NumericSliderRow(
        opacity, [styles] { return styles->fillRegionAlpha(); }, [styles](double v) { styles->setFillRegionAlpha(v); },
        this);
    column->addWidget(m_opacity);

    m_global = new QCheckBox(localized("Global Fill"), this);
    m_global->setFont(captionFont(font()));
    m_global->setFocusPolicy(Qt::TabFocus);
    // toggled() fires for changes made in code as well as for clicks, which is why refresh() has
    // to block the box's signals.
    connect(m_global, &QCheckBox::toggled, this, [this](bool on) { setGlobalFill(m_vm, on); });
    column->addWidget(m_global);

    m_busy = new QWidget(this);
    auto* busyRow = new QHBoxLayout(m_busy);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->setSpacing(4);
    auto* spinner = new QProgressBar(m_busy);
    // An empty range makes QProgressBar show its endless busy animation, as there is no progress
    // value to give.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    busyRow->addWidget(spinner);
    auto* busyText = new QLabel(localized("Computing fill region…"), m_busy);
    busyText->setFont(captionFont(font()));
    busyText->setForegroundRole(QPalette::PlaceholderText);
    busyRow->addWidget(busyText);
    busyRow->addStretch(1);
    column->addWidget(m_busy);

    // Has to come last: it touches every control made above, and it also gives the checkbox and
    // the busy row their first state.
    refresh();
}

// Defined here because the header only declares ColorSampler, and destroying the unique_ptr member
// needs the full type.
FillPanel::~FillPanel() = default;

void FillPanel::refresh() {
    // A repaint is enough for the tile, since its paintEvent() reads the fill colour from the
    // model each time.
    m_colorTile->update();
    m_tolerance->refresh();
    m_opacity->refresh();
    {
        // Without the blocker setChecked() would emit toggled() and write the value just read back
        // into the model through setGlobalFill().
        const QSignalBlocker block(m_global);
        m_global->setChecked(isGlobalFillChecked(m_vm));
    }
    m_busy->setVisible(m_vm.styles()->fillRegionBusy());
}

void FillPanel::pickFillColorFromScreen() {
    // One sampler at a time: a second click while a pick runs starts it again.
    m_sampler = m_makeSampler();
    if (!m_sampler)
        return;
    // The answer can come after the panel has been destroyed, so it holds a QPointer and not a
    // bare this. An empty colour means that nothing was picked, and the model is left alone.
    m_sampler->pick([self = QPointer<FillPanel>(this)](std::optional<SRGBColor> color) {
        if (!self || !color)
            return;
        setFillColorFromPicker(self->m_vm, toCodableColor(*color));
    });
}

} // namespace vesk

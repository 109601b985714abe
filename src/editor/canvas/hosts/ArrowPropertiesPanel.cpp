/*
 * Builds the arrow panel's window and controls and passes their input on to ArrowPanelModel. The
 * constructor chooses between a child widget and a tool window, settles how the rounded corners
 * are made, builds the rows and then subscribes refresh() to the view model. The cells store no
 * selected state: each asks the model through a callback while painting, so refresh() only
 * schedules repaints and moves the slider. Two flags govern visibility, one for what the caller
 * wants and one for a temporary hide while the application is inactive.
 */
#include "editor/canvas/hosts/ArrowPropertiesPanel.h"

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasColors.h"
#include "layers/SymbolCatalog.h"
#include "platform/x11/X11Compositing.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QSlider>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vesk {
namespace {

namespace Colors = CanvasColors;

// QSlider holds whole numbers, so widths are kept in hundredths: 1 to 30 becomes 100 to 3000, and
// a width of 2.5 is 250.
constexpr int kSliderSteps = 100; // slider units per width unit: the slider is continuous to the eye

// Without compositing the window's alpha cannot blend with what lies behind it, so the colour is
// fully opaque then.
QColor panelBackground(bool translucent) { return Colors::white(0.14, translucent ? 0.96 : 1.0); }

// A colour circle, ringed in white while it is the target arrow's colour.
class SwatchButton final : public QAbstractButton {
public:
    SwatchButton(QColor color, std::function<bool()> selected, QWidget* parent)
        : QAbstractButton(parent), m_color(color), m_selected(std::move(selected)) {
        setFixedSize(24, 25);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(1, 1, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(Colors::black(0.2));
        // The shadow is the circle moved down by 1 and grown by 0.5. It runs from y 1.5 to 24.5,
        // which is why the button is 25 high and only 24 wide.
        p.drawEllipse(circle.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
        p.setBrush(m_color);
        p.drawEllipse(circle);
        if (m_selected()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Qt::white, 2.5));
            // The pen is centred on a radius of 10, so the ring covers 8.75 to 11.25 and hides the
            // rim of the disc, whose radius is 11.
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
    }

private:
    QColor m_color;
    std::function<bool()> m_selected;
};

// A cell of the line-style and head-style rows: a dark rounded background, the accent
// colour while selected.
class StyleCell final : public QAbstractButton {
public:
    StyleCell(QSize size, std::function<bool()> selected, std::function<void(QPainter&, QRectF)> content, QWidget* parent)
        : QAbstractButton(parent), m_selected(std::move(selected)), m_content(std::move(content)) {
        setFixedSize(size);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 5, 5);
        p.fillPath(background, m_selected() ? Colors::systemBlue(0.35) : Colors::white(0.28));
        // The callback draws over the background in the cell's own coordinates, with antialiasing
        // already on; it has to set its own pen and font.
        m_content(p, QRectF(rect()));
    }

private:
    std::function<bool()> m_selected;
    std::function<void(QPainter&, QRectF)> m_content;
};

class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Colors::white(1, 0.15)); }
};

void drawLineStyle(QPainter& p, QRectF cell, ArrowLineStyle style) {
    QPen pen(Colors::white(1, 0.85), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // QPen counts dash lengths in pen widths, hence the division by the pen's 2: 7 on and 5 off
    // become 3.5 and 2.5. The flat caps keep these lengths exact, where other caps would lengthen
    // each dash into its gap.
    if (style == ArrowLineStyle::dashed)
        pen.setDashPattern({7.0 / 2, 5.0 / 2});
    else if (style == ArrowLineStyle::dotted)
        pen.setDashPattern({2.0 / 2, 5.0 / 2});
    p.setPen(pen);
    const double y = cell.height() / 2;
    p.drawLine(QPointF(6, y), QPointF(cell.width() - 6, y));
}

QLabel* symbolLabel(const QString& name, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedWidth(14);
    label->setAlignment(Qt::AlignCenter);
    const double dpr = parent->devicePixelRatioF();
    // The symbol is rendered in device pixels and then tagged with the ratio, so it keeps its
    // logical size and stays sharp: size 9 at a ratio of 2 is an 18-pixel image shown 9 wide.
    QImage image = SymbolCatalog::render(name, QSize(pixelSize, pixelSize) * dpr, Colors::white(0.6));
    image.setDevicePixelRatio(dpr);
    label->setPixmap(QPixmap::fromImage(image));
    return label;
}

// Only X11 has to be asked; other platforms count as compositing. On X11 a missing native
// interface counts as no compositor, which leads to the opaque, masked window.
bool compositing() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 && x11::compositingManagerRunning(x11->connection());
}

} // namespace

ArrowPropertiesPanel::ArrowPropertiesPanel(EditorVM& vm, QWidget* editorWindow)
    : QWidget(nullptr), m_vm(vm), m_model(vm), m_editorWindow(editorWindow) {
    m_embedded = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (m_embedded) {
        setParent(editorWindow);
        // Qt itself blends a child widget into its parent's contents, so the corners can be
        // see-through without asking the window system.
        m_translucent = true;
    } else {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
        m_translucent = compositing();
        // This has to be set before the native window exists, because it decides whether that
        // window gets an alpha channel.
        if (m_translucent)
            setAttribute(Qt::WA_TranslucentBackground);
    }
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kSize);
    if (!m_translucent) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(kSize)), 10, 10);
        // A region consists of whole pixels, so nothing is blended at the corners. One mask is
        // enough because the size is fixed.
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    build();
    // Connected after build(), so that refresh() finds the cells and the slider in place.
    connect(&m_vm, &EditorVM::panelTargetArrowChanged, this, &ArrowPropertiesPanel::refresh);
    connect(&m_vm, &EditorVM::changed, this, &ArrowPropertiesPanel::refresh);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &ArrowPropertiesPanel::applicationStateChanged);
    hide();
}

void ArrowPropertiesPanel::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);

    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(8);
    for (std::size_t i = 0; i < ArrowPanelModel::swatchColors().size(); ++i) {
        // The lambdas outlive the loop, so they capture the index by value.
        auto* swatch = new SwatchButton(ArrowPanelModel::swatchColors()[i].toQColor(),
                                        [this, i] { return m_model.swatchSelected(i); }, this);
        swatch->setObjectName(QStringLiteral("swatch%1").arg(i));
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { m_model.selectColor(i); });
        swatches->addWidget(swatch);
        // The list is only for repainting in refresh(); the panel owns the cells as their parent.
        m_cells.push_back(swatch);
    }
    swatches->addStretch();
    column->addLayout(swatches);
    column->addWidget(new Divider(this));

    auto* lines = new QHBoxLayout;
    lines->setSpacing(6);
    for (ArrowLineStyle style : ArrowPanelModel::kLineStyles) {
        auto* cell = new StyleCell(
            QSize(44, 28), [this, style] { return m_model.lineStyleSelected(style); },
            [style](QPainter& p, QRectF r) { drawLineStyle(p, r, style); }, this);
        cell->setObjectName(QStringLiteral("line-") + ArrowLineStyles::toRaw(style));
        connect(cell, &QAbstractButton::clicked, this, [this, style] { m_model.applyLineStyle(style); });
        lines->addWidget(cell);
        m_cells.push_back(cell);
    }
    lines->addStretch();
    column->addLayout(lines);

    auto* heads = new QHBoxLayout;
    heads->setSpacing(4);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    for (ArrowHeadStyle style : ArrowPanelModel::kHeadStyles) {
        auto* cell = new StyleCell(
            QSize(38, 26), [this, style] { return m_model.headStyleSelected(style); },
            [mono, style](QPainter& p, QRectF r) {
                p.setFont(mono);
                p.setPen(Qt::white);
                p.drawText(r, Qt::AlignCenter, ArrowPanelModel::headStyleLabel(style));
            },
            this);
        cell->setObjectName(QStringLiteral("head-") + ArrowHeadStyles::toRaw(style));
        connect(cell, &QAbstractButton::clicked, this, [this, style] { m_model.applyHeadStyle(style); });
        heads->addWidget(cell);
        m_cells.push_back(cell);
    }
    heads->addStretch();
    column->addLayout(heads);

    auto* widthRow = new QHBoxLayout;
    widthRow->setSpacing(8);
    widthRow->addWidget(symbolLabel(QStringLiteral("minus"), 9, this));
    m_width = new QSlider(Qt::Horizontal, this);
    m_width->setObjectName(QStringLiteral("width"));
    m_width->setFocusPolicy(Qt::NoFocus);
    // The range is set before valueChanged is connected: raising the minimum from QSlider's
    // default 0 to 100 moves the value, and the handler would take that for a user's edit.
    m_width->setRange(int(ArrowPanelModel::kMinWidth * kSliderSteps), int(ArrowPanelModel::kMaxWidth * kSliderSteps));
    m_width->setPageStep(kSliderSteps);
    connect(m_width, &QSlider::sliderPressed, this, [this] { m_model.strokeWidthEditingChanged(true); });
    connect(m_width, &QSlider::sliderReleased, this, [this] { m_model.strokeWidthEditingChanged(false); });
    connect(m_width, &QSlider::valueChanged, this, [this](int value) {
        const double width = double(value) / kSliderSteps;
        // During a drag sliderPressed has already opened the edit and sliderReleased will close
        // it, so only the width is passed on.
        if (m_width->isSliderDown()) {
            m_model.setStrokeWidth(width);
            return;
        }
        // A click on the groove or a wheel turn: one change, one undo step.
        m_model.strokeWidthEditingChanged(true);
        m_model.setStrokeWidth(width);
        m_model.strokeWidthEditingChanged(false);
    });
    widthRow->addWidget(m_width, 1);
    widthRow->addWidget(symbolLabel(QStringLiteral("plus"), 11, this));
    column->addLayout(widthRow);
    refresh();
}

void ArrowPropertiesPanel::refresh() {
    for (QWidget* cell : m_cells)
        cell->update();
    // While the handle is held down, the user's position wins over the model's. The null test
    // covers calls before build() has made the slider.
    if (m_width && !m_width->isSliderDown()) {
        // Unblocked, setValue() would emit valueChanged, and with the handle up the handler would
        // record an edit for a change that came from the model.
        const QSignalBlocker quiet(m_width);
        // QSlider clamps to its range: a width of 40 shows as 30, and with signals blocked the
        // arrow keeps its 40.
        m_width->setValue(int(std::lround(m_model.strokeWidthValue() * kSliderSteps)));
    }
}

void ArrowPropertiesPanel::showAt(QPoint origin) {
    m_wanted = true;
    m_hiddenWhileInactive = false;
    moveTo(origin);
    if (!m_embedded && m_editorWindow) {
        // windowHandle() is null until the native window exists, so winId() forces it into being.
        // The transient parent is then in place before show().
        winId();
        if (QWindow* editor = m_editorWindow->windowHandle())
            windowHandle()->setTransientParent(editor);
    }
    refresh();
    show();
    raise();
}

void ArrowPropertiesPanel::moveTo(QPoint origin) {
    if (!m_embedded || !m_editorWindow) {
        move(origin);
        return;
    }
    // A child of the editor's window: the same place, kept inside the window.
    QPoint local = m_editorWindow->mapFromGlobal(origin);
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow: a window 150 wide with a panel of 192 gives 0 instead of -42.
    local.setX(std::clamp(local.x(), 0, std::max(0, m_editorWindow->width() - width())));
    local.setY(std::clamp(local.y(), 0, std::max(0, m_editorWindow->height() - height())));
    move(local);
}

void ArrowPropertiesPanel::hidePanel() {
    m_wanted = false;
    // Both flags are cleared, so a panel that was dismissed does not return when the application
    // becomes active again.
    m_hiddenWhileInactive = false;
    hide();
}

void ArrowPropertiesPanel::applicationStateChanged(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) {
        if (m_wanted && isVisible()) {
            // m_wanted stays true, so isShown() still answers true during this hide, and the flag
            // set here lets the next activation bring the panel back.
            m_hiddenWhileInactive = true;
            hide();
        }
    } else if (m_hiddenWhileInactive && m_wanted) {
        m_hiddenWhileInactive = false;
        show();
    }
}

void ArrowPropertiesPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    // The radius has to equal the one used for the mask in the constructor, or the cut and the
    // painted corners would differ.
    background.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(background, panelBackground(m_translucent));
}

// Presses that no control takes arrive here. The move is left to the window system, so it needs a
// native window of the panel's own, which the embedded child does not have.
void ArrowPropertiesPanel::mousePressEvent(QMouseEvent* event) {
    // The background moves the panel.
    if (event->button() == Qt::LeftButton && !m_embedded && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

} // namespace vesk

#include "moc_ArrowPropertiesPanel.cpp"

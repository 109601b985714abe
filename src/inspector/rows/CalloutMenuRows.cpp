/*
 * Paints the callout style's pull-down buttons and fills their menus. A button keeps no copy of
 * the style: its face is worked out from the shared ToolStyleState whenever it is measured or
 * painted, and its items whenever the menu opens. Picking an item runs that item's action on the
 * same state. The state's change signals then reach the column of buttons, which lays out and
 * repaints them all, so changes made elsewhere show up the same way.
 */
#include "inspector/rows/CalloutMenuRows.h"

#include "editor/ToolStyleState.h"
#include "layers/SymbolCatalog.h"
#include "ui/ControlSize.h"
#include "ui/SymbolIcon.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

constexpr int kMenuSymbolColumn = 16;
constexpr int kMenuSpacing = 6;
constexpr int kMenuMinGap = 4;
constexpr int kMenuChevron = 9;

QImage menuSymbolImage(const QString& name, int px, const QColor& color, double ratio) {
    // Rendered in device pixels and then tagged with the ratio, so it still measures px when
    // drawn: 12 at ratio 2 is a 24 × 24 image covering 12 × 12. The result can be null, which the
    // callers test before drawing.
    QImage image = SymbolCatalog::render(name, QSize(px, px) * ratio, color);
    image.setDevicePixelRatio(ratio);
    return image;
}

// A 10 × 10 colour circle for a menu item, sharp on the screen the menu opens on.
QIcon menuColorCircleIcon(const CodableColor& color, bool ringed) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(10, 10) * ratio);
    // Set before the painter opens, so the drawing below is in logical units from 0 to 10 at any
    // ratio.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, so the corners around the circle have to be cleared.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color.toQColor());
    if (ringed)
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.25), 1));
    else
        painter.setPen(Qt::NoPen);
    // The half-unit inset keeps the 1 wide ring inside the pixmap: centred on 0.5 and 9.5, it
    // reaches exactly 0 and 10.
    painter.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    // The painter must let go of the pixmap before the icon takes it.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

void paintCalloutMenuLabel(QPainter& painter, const QRect& area, const QString& symbol, const QString& title,
                           const QFont& font, const QPalette& palette, double devicePixelRatio) {
    const QColor text = palette.color(QPalette::ButtonText);
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    int x = area.left();
    const int midY = area.center().y();

    const QImage mark = menuSymbolImage(symbol, 12, text, devicePixelRatio);
    if (!mark.isNull())
        painter.drawImage(QPointF(x + (kMenuSymbolColumn - 12) / 2.0, midY - 6 + 0.5), mark);
    // Advances by 22 even when the symbol is missing, so titles line up from row to row.
    x += kMenuSymbolColumn + kMenuSpacing;

    // QRect::right() is the last column inside, hence the + 1. With area columns 4 to 195 the
    // chevron starts at 187 and fills 187 to 195.
    const int chevronX = area.right() - kMenuChevron + 1;
    const QImage chevron = menuSymbolImage(QStringLiteral("chevron.down"), kMenuChevron, secondary, devicePixelRatio);
    if (!chevron.isNull())
        painter.drawImage(QPointF(chevronX, midY - kMenuChevron / 2.0 + 0.5), chevron);

    // What is left between the symbol column and the chevron's gap. In the same area that is 187 -
    // 4 - 26 = 157; a very narrow area gives 0 rather than a negative width.
    const int titleWidth = std::max(0, chevronX - kMenuMinGap - x);
    QFont caption = captionFont(font);
    // pointSizeF() is not positive for a font sized in pixels, so the pixel size stands in. The
    // full size is kept because caption is overwritten with each candidate below.
    const double full = caption.pointSizeF() > 0 ? caption.pointSizeF() : caption.pixelSize();
    // Shrink to fit down to 0.8 of the size; past that the title is elided.
    for (double scale = 1.0; scale >= 0.8 - 1e-9; scale -= 0.05) {
        // Each size is taken from the full one, so the steps don't compound: 12 pt tries 12, 11.4,
        // 10.8, 10.2 and 9.6. The small tolerance in the loop keeps rounding from dropping the 0.8
        // step.
        QFont candidate = caption;
        if (caption.pointSizeF() > 0)
            candidate.setPointSizeF(full * scale);
        else
            candidate.setPixelSize(std::max(1, int(full * scale)));
        // Kept even when it is too wide, so the loop ends with the smallest size and the eliding
        // below measures with the font that is drawn.
        caption = candidate;
        if (QFontMetrics(candidate).horizontalAdvance(title) <= titleWidth)
            break;
    }
    painter.setFont(caption);
    painter.setPen(text);
    const QString shown = QFontMetrics(caption).elidedText(title, Qt::ElideRight, titleWidth);
    painter.drawText(QRect(x, area.top(), titleWidth, area.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// The menu is a child of the button and goes with it. The style state is only borrowed and is
// dereferenced unchecked, so it must be non-null and outlive the button.
CalloutMenuButton::CalloutMenuButton(ToolStyleState* styles, CalloutMenuRow row, QWidget* parent)
    : QToolButton(parent), m_styles(styles), m_row(row), m_menu(new QMenu(this)) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A click opens the menu without taking the focus from a text typed on the canvas;
    // the menu is a popup, so the canvas edit stays open while it is used.
    setFocusPolicy(Qt::TabFocus);
    setMenu(m_menu);
    // aboutToShow comes before the menu appears, so the items match the style at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &CalloutMenuButton::rebuildMenu);
    setAccessibleName(calloutMenuRowTitle(row));
}

CalloutMenuFace CalloutMenuButton::face() const { return calloutMenuFace(*m_styles, m_row); }

void CalloutMenuButton::rebuildMenu() {
    // Clearing also deletes the actions the menu owns, and their connections with them, so
    // reopening doesn't pile up handlers.
    m_menu->clear();
    for (const CalloutMenuItem& item : calloutMenuItems(*m_styles, m_row)) {
        if (item.divider) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(item.title);
        // A swatch wins over a symbol; an item with neither gets no icon.
        if (item.swatch)
            action->setIcon(menuColorCircleIcon(*item.swatch, item.ringedSwatch));
        else if (!item.symbol.isEmpty())
            action->setIcon(symbolIcon(item.symbol, m_menu->palette()));
        // The handler runs after this loop is over, so it captures the state pointer and a copy of
        // the action instead of the loop's item.
        ToolStyleState* styles = m_styles;
        auto run = item.action;
        connect(action, &QAction::triggered, this, [styles, run] {
            if (run)
                run(*styles);
        });
    }
}

QSize CalloutMenuButton::sizeHint() const {
    const QFontMetrics metrics(captionFont(font()));
    // The last 8 is the 4 px paintEvent leaves free on each side. A title 60 wide asks for 16 + 6
    // + 60 + 4 + 9 + 8 = 103, measured at the unshrunk caption size.
    return {kMenuSymbolColumn + kMenuSpacing + metrics.horizontalAdvance(face().title) + kMenuMinGap + kMenuChevron + 8,
            std::max(20, metrics.height() + 6)};
}

// Leaves the title out, so a layout may squeeze the button to 43 and the title shrinks, then
// elides.
QSize CalloutMenuButton::minimumSizeHint() const { return {kMenuSymbolColumn + kMenuSpacing + kMenuMinGap + kMenuChevron + 8, 20}; }

void CalloutMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        QColor hover = palette().color(QPalette::ButtonText);
        hover.setAlphaF(isDown() ? 0.16 : 0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const CalloutMenuFace shown = face();
    paintCalloutMenuLabel(painter, rect().adjusted(4, 0, -4, 0), shown.symbol, shown.title, font(), palette(),
                          devicePixelRatioF());
}

CalloutQuickStyleMenu::CalloutQuickStyleMenu(ToolStyleState* styles, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (CalloutMenuRow row : {CalloutMenuRow::fill, CalloutMenuRow::outline, CalloutMenuRow::shape,
                               CalloutMenuRow::shadow}) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* caption = new QLabel(calloutMenuRowTitle(row), this);
        caption->setFont(captionFont(font()));
        caption->setFixedWidth(72);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        line->addWidget(caption);
        auto* button = new CalloutMenuButton(styles, row, this);
        line->addWidget(button, 1);
        // Indexed by the enum's value, as button() does, so the four rows must have values 0 to 3.
        m_buttons[std::size_t(row)] = button;
        column->addLayout(line);
    }
    // Every property a face shows repaints the faces, whoever changed it.
    connect(styles, &ToolStyleState::calloutGradientChanged, this, &CalloutQuickStyleMenu::refresh);
    connect(styles, &ToolStyleState::calloutOutlineWidthChanged, this, &CalloutQuickStyleMenu::refresh);
    connect(styles, &ToolStyleState::calloutShapeChanged, this, &CalloutQuickStyleMenu::refresh);
    connect(styles, &ToolStyleState::calloutShadowChanged, this, &CalloutQuickStyleMenu::refresh);
}

void CalloutQuickStyleMenu::refresh() {
    for (CalloutMenuButton* button : m_buttons) {
        // The size hint depends on the title, so a repaint alone would leave the layout with the
        // old width.
        button->updateGeometry();
        button->update();
    }
}

CalloutQuickStyleMenu* calloutQuickStyleMenu(ToolStyleState* styles, QWidget* parent) {
    return new CalloutQuickStyleMenu(styles, parent);
}

} // namespace vesk

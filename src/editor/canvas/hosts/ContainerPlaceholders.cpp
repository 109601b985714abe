/*
 * Builds the widgets that stand in for the canvas. Both factories start from blackView(), style
 * their text with secondaryLabel() and return a view without a parent, so the caller must give it
 * one or delete it. The labels, layout and progress bar inside belong to the view and go with it.
 */
#include "editor/canvas/hosts/ContainerPlaceholders.h"

#include "editor/canvas/hosts/OverlayFont.h"
#include "foundation/Localization.h"

#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace vesk::ContainerPlaceholders {
namespace {

QWidget* blackView() {
    auto* view = new QWidget;
    view->setFixedSize(kSize);
    // A plain child widget does not paint its own background; without this the black set in the
    // palette would not show.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, Qt::black);
    view->setPalette(palette);
    return view;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Keeps translated text and key names literal, even where they contain characters that look
    // like markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(overlayFont(14, QFont::Medium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor());
    label->setPalette(palette);
    return label;
}

} // namespace

QString emptyStateText(const std::optional<QString>& captureKeys) {
    // An empty string counts as no keys, so the sentence never has a gap where the shortcut
    // belongs.
    if (captureKeys && !captureKeys->isEmpty())
        return localized("No capture loaded — press %1 to start").arg(*captureKeys);
    return localized("No capture loaded — click Capture or use the tray menu to start");
}

// Alpha 140 of 255 is white at about 55 percent.
QColor secondaryTextColor() { return QColor(255, 255, 255, 140); }

QWidget* makeEmptyStateView(const std::optional<QString>& captureKeys) {
    QWidget* view = blackView();
    view->setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(view);
    QLabel* text = secondaryLabel(emptyStateText(captureKeys), view);
    text->setObjectName(QStringLiteral("emptyStateText"));
    layout->addWidget(text, 0, Qt::AlignCenter);
    return view;
}

QWidget* makeLoadingVideoView() {
    QWidget* view = blackView();
    view->setObjectName(QStringLiteral("loadingVideo"));
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(12);
    // This stretch and the one after the label share the spare height, which keeps the bar and its
    // text together in the middle.
    layout->addStretch();
    // A bar without a range is Qt's busy indicator: it runs while it is shown.
    auto* busy = new QProgressBar(view);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(160, 10);
    layout->addWidget(busy, 0, Qt::AlignHCenter);
    layout->addWidget(secondaryLabel(localized("Loading video…"), view), 0, Qt::AlignHCenter);
    layout->addStretch();
    return view;
}

} // namespace vesk::ContainerPlaceholders

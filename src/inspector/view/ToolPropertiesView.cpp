/*
 * Fills the inspector pane once, at construction: palette and layout come first, then a switch on
 * the mode's kind runs a single builder. The image options and the empty hint go through a shared
 * scrolling column, while the video panel and the loading spinner sit directly in the layout. A
 * builder records just the widgets it makes, so the pointers of the other modes stay null.
 */
#include "inspector/view/ToolPropertiesView.h"

#include "editor/EditorVM.h"
#include "foundation/Localization.h"
#include "inspector/view/ToolOptionsBody.h"
#include "inspector/view/VideoPanelActionBindings.h"
#include "ui/ControlSize.h"
#include "ui/FusionAppearance.h"
#include "ui/InspectorColors.h"
#include "video/effects/VideoEffectsPanel.h"
#include "video/model/VideoEditorVM.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vesk {

ToolPropertiesView::ToolPropertiesView(EditorMode mode, QWidget* parent) : QWidget(parent), m_mode(std::move(mode)) {
    // Dark controls on the pane's brown, whatever the application's palette says. The brown
    // is lighter than the dark palette's grey: its secondary and disabled texts need more
    // light to read at 4.5 : 1 on it.
    QPalette dark = FusionAppearance::darkPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        dark.setColor(group, QPalette::Window, inspectorPaneBackground());
        dark.setColor(group, QPalette::PlaceholderText, inspectorSecondaryText());
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, inspectorDisabledText());
    setPalette(dark);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // The builders add to layout(), so it has to be installed before the switch.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    switch (modeKindOf(m_mode)) {
    case MainWindowMode::image:
        buildImage();
        break;
    case MainWindowMode::video:
        buildVideo();
        break;
    case MainWindowMode::loadingVideo:
        buildLoading();
        break;
    case MainWindowMode::empty:
        buildEmpty();
        break;
    }
}

ToolPropertiesView::~ToolPropertiesView() {
    // The content reads the editor; it goes first, the editor reference last.
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Left to the base class, the children would be deleted after m_mode had been destroyed.
    // Direct children suffice: each deletes its own descendants, and listing those too would
    // delete them twice.
    qDeleteAll(children);
}

QScrollArea* ToolPropertiesView::scrollingColumn(QWidget* content, const QMargins& insets) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    // Ignoring the width hint holds the column to the viewport's width even when its content asks
    // for more; with the horizontal bar off, the rest would have no bar to reach it.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(insets);
    stack->setSpacing(0);
    if (content)
        stack->addWidget(content, 0, Qt::AlignTop);
    stack->addStretch(1);
    m_scroll->setWidget(column);
    layout()->addWidget(m_scroll);
    return m_scroll;
}

// Returns a label without a parent; the caller provides one, by setParent() or through the
// scrolling column. The placeholder role picks up the secondary text colour the constructor put in
// the palette.
QLabel* ToolPropertiesView::captionLabel(const char* text) {
    auto* label = new QLabel(localized(text));
    label->setFont(captionFont(label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setWordWrap(true);
    return label;
}

void ToolPropertiesView::buildImage() {
    m_optionsBody = new ToolOptionsBody(*imageEditorOf(m_mode));
    scrollingColumn(m_optionsBody, QMargins(12, 10, 34, 16));
}

void ToolPropertiesView::buildVideo() {
    // The panel keeps the editor's commands for its host and calls none of them itself.
    const QPointer<QWidget> pane(this);
    // The window is looked up when a command asks for it. If the pane has gone by then, the
    // QPointer reads null and sheetWindow() falls back to another window.
    m_effectsPanel = new VideoEffectsPanel(videoEditorOf(m_mode), makeVideoPanelActions(videoEditorOf(m_mode), [pane] {
                                               return sheetWindow(pane ? pane->window() : nullptr);
                                           }),
                                           this);
    layout()->addWidget(m_effectsPanel);
}

void ToolPropertiesView::buildLoading() {
    // The cast holds because the constructor installs a QVBoxLayout. Equal stretches at both ends
    // keep spinner and message in the middle.
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->addStretch(1);
    m_spinner = new QProgressBar(this);
    // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(64, 6);
    m_message = captionLabel("Loading video…");
    m_message->setParent(this);
    m_message->setWordWrap(false);
    box->addWidget(m_spinner, 0, Qt::AlignHCenter);
    box->addSpacing(12);
    box->addWidget(m_message, 0, Qt::AlignHCenter);
    box->addStretch(1);
}

void ToolPropertiesView::buildEmpty() {
    m_message = captionLabel("Capture an image to start editing.");
    scrollingColumn(m_message, QMargins(14, 14, 34, 14));
}

} // namespace vesk

#include "moc_ToolPropertiesView.cpp"

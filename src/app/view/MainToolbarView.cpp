// The main toolbar: its controls and their layout, following the editor on screen, the
// actions, and moving the window by the bar.

#include "app/view/MainToolbarView.h"

#include "app/model/CommandKeys.h"
#include "app/model/MainWindowVM.h"
#include "app/view/ToolContainer.h"
#include "app/view/ToolbarTextRecognition.h"
#include "capture/CaptureRequest.h"
#include "editor/EditorNotifications.h"
#include "editor/EditorVM.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/GlobalHotkeyBindings.h"
#include "foundation/Localization.h"
#include "foundation/NotificationHub.h"
#include "video/model/VideoEditorVM.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

namespace vesk {
namespace {

// The left group's place while the logo shows. When the bar runs short, layOutGroups puts the
// group at kLogoInset instead, where the logo was, which wins 130 - 16 = 114 pixels.
constexpr int kLeftGroupInset = 130;
constexpr int kRightGroupInset = 8;
constexpr int kGroupGap = 8;
constexpr int kLogoInset = 16;
constexpr int kLogoHeight = 16;
// Narrower than this a control's title no longer has its room.
constexpr int kComfortableControlWidth = 44;

QString shapeTooltip() { return localized("Rect / Ellipse / Line — select sub-type in sidebar"); }

QString unavailableTooltip(ToolKind tool) {
    return ToolKinds::displayName(tool) + QStringLiteral(" · ") + localized("Unavailable in video mode");
}

// The annotation tools are those that drop the timeline's selected region when chosen (see
// _toolClicked). Selection and chapter also work in video but leave that region alone.
bool isVideoAnnotationTool(ToolKind tool) {
    return tool != ToolKind::selection && tool != ToolKind::chapter && MainToolbarView::isUsableInVideo(tool);
}

// A tool's tag is its enum value, at least 0, while the fixed tags in the header are negative, so
// control() cannot mistake one for the other.
int tagOf(ToolKind tool) { return static_cast<int>(tool); }

} // namespace

// The order matters: bind() ends in refresh(), which uses the buttons without testing them for
// null, so buildControls() must have made them.
MainToolbarView::MainToolbarView(MainWindowVM* mainVM, const MainWindowServices& services, QWidget* parent)
    : QWidget(parent), m_mainVM(mainVM), m_services(services) {
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToolKinds::toolbarBackground());
    // The brown bar is lighter than the window around it: disabled text needs more light
    // to stay readable (4.5 : 1) on it.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(200, 200, 200));
    setPalette(palette);
    buildControls();
    bind();
}

MainToolbarView::~MainToolbarView() = default;

// Decides which tools stay on the bar in video and which tool refresh() replaces by selection. A
// kind not listed falls to the default and is unavailable there until it is added here.
bool MainToolbarView::isUsableInVideo(ToolKind tool) {
    switch (tool) {
    case ToolKind::arrow:
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::text:
    case ToolKind::line:
    case ToolKind::highlighter:
    case ToolKind::callout:
    case ToolKind::selection:
    case ToolKind::spotlight:
    case ToolKind::polygon:
    case ToolKind::chapter: return true;
    default: return false;
    }
}

// The tools that the one Shape control stands for. highlight() keeps the last of them in
// m_lastShapeTool, so a kind added here is also remembered and chosen again by that control.
bool MainToolbarView::isShapeTool(ToolKind tool) {
    return tool == ToolKind::rect || tool == ToolKind::ellipse || tool == ToolKind::line || tool == ToolKind::polygon;
}

// ----- Controls --------------------------------------------------------------------------

ToolContainer* MainToolbarView::makeToolButton(const QString& symbol, const QString& title, const QString& tooltip,
                                               int tag) {
    // The bar is only the first parent; makeGroup's layout moves the button into its group. The
    // entry in m_controls is what lets control() find the button and layOutGroups() set its width.
    auto* button = new ToolContainer(symbol, title, tag, this);
    button->setToolTip(tooltip);
    m_controls.push_back(button);
    return button;
}

// Made without a parent: the layout in makeGroup takes ownership, so the result must be handed to
// a group. It is not in m_controls and so keeps its 1 pixel when the controls narrow.
QWidget* MainToolbarView::makeSeparator() {
    auto* separator = new QWidget;
    separator->setFixedSize(1, 32);
    separator->setAutoFillBackground(true);
    QPalette palette = separator->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(1, 1, 1, 0.12f));
    separator->setPalette(palette);
    return separator;
}

// Without margins or spacing a group is exactly as wide as its visible children, which the sums in
// layOutGroups() rely on. Adding the views to the layout makes the group their parent.
QWidget* MainToolbarView::makeGroup(const std::vector<QWidget*>& views) {
    auto* group = new QWidget(this);
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* view : views)
        layout->addWidget(view, 0, Qt::AlignVCenter);
    // Presses between the controls are ignored by the group and reach the bar, which
    // moves the window.
    return group;
}

QLabel* MainToolbarView::makeLogoView() {
    QImage logo(QStringLiteral(":/brand/VeskLogo.png"));
    // Without the image there is no logo; m_logo stays null and layOutGroups() tests for that.
    if (logo.isNull())
        return nullptr;
    auto* view = new QLabel(this);
    const double ratio = devicePixelRatioF();
    // The width follows the image's proportions at the fixed height: an image of 400 x 100 gives
    // 16 * 400 / 100 = 64.
    const int width = qRound(kLogoHeight * double(logo.width()) / std::max(1, logo.height()));
    // Scaled to device pixels and then marked with the ratio, so that it stays sharp on a dense
    // screen: at ratio 2 a logo of 64 x 16 holds 128 x 32 pixels and is still drawn at 64 x 16.
    QPixmap pixmap = QPixmap::fromImage(
        logo.scaled(QSize(width, kLogoHeight) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    view->setPixmap(pixmap);
    view->setFixedSize(width, kLogoHeight);
    // The logo moves the window like the bar around it: its presses go to the bar.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

void MainToolbarView::buildControls() {
    m_toolButtons.clear();
    // The tooltip is left empty here; updateCaptureTooltip() at the end of this method fills it
    // in, and again when the hotkeys change. It uses control(kCaptureTag) without a null test, so
    // this button has to exist by then.
    auto* capture = makeToolButton(QStringLiteral("camera.viewfinder"), localized("Capture"), QString(), kCaptureTag);
    connect(capture, &QAbstractButton::clicked, this, &MainToolbarView::_captureClicked);
    auto* record = makeToolButton(QStringLiteral("record.circle"), localized("Record"), localized("Record screen"), kRecordTag);
    connect(record, &QAbstractButton::clicked, this, &MainToolbarView::_recordClicked);

    m_logo = makeLogoView();

    m_leftGroup = makeGroup({capture, record, makeSeparator()});

    std::vector<QWidget*> centre;
    // The helper captures by reference because it runs only inside this method. The click handler
    // outlives the method and therefore holds its own copy of the tag.
    auto addTool = [&](ToolKind tool) {
        auto* button = makeToolButton(ToolKinds::symbolName(tool), ToolKinds::displayName(tool), toolTooltip(tool), tagOf(tool));
        connect(button, &QAbstractButton::clicked, this, [this, tag = tagOf(tool)] { _toolClicked(tag); });
        m_toolButtons.push_back(button);
        centre.push_back(button);
    };
    for (ToolKind tool : ToolKinds::toolbarFirstGroup())
        addTool(tool);
    // The Shape button sits among the tools, but its tag is no ToolKind. Code that walks
    // m_toolButtons has to test for kShapeTag before it casts a tag to a tool.
    auto* shape = makeToolButton(QStringLiteral("square.on.circle"), localized("Shape"), shapeTooltip(), kShapeTag);
    connect(shape, &QAbstractButton::clicked, this, &MainToolbarView::_shapeClicked);
    m_toolButtons.push_back(shape);
    centre.push_back(shape);
    for (ToolKind tool : ToolKinds::toolbarSecondGroup())
        addTool(tool);
    m_centreGroup = makeGroup(centre);

    // Puts the keys in brackets after the translated text, as the platform writes them: Ctrl+Z
    // with "Undo" gives "Undo (Ctrl+Z)".
    auto withKeys = [](const char* text, const QKeySequence& keys) {
        return localized(text) + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + QLatin1Char(')');
    };
    // The tooltips name the keys, but the keys themselves belong to the main menu's Undo and
    // Redo, which the window carries: two shortcuts of one key in a window make Qt fire neither.
    const QKeySequence undoKeys(Qt::CTRL | Qt::Key_Z);
    const QKeySequence redoKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    auto* undo = makeToolButton(QStringLiteral("arrow.uturn.backward"), localized("Undo"), withKeys("Undo", undoKeys), kUndoTag);
    connect(undo, &QAbstractButton::clicked, this, &MainToolbarView::_undoClicked);
    auto* redo = makeToolButton(QStringLiteral("arrow.uturn.forward"), localized("Redo"), withKeys("Redo", redoKeys), kRedoTag);
    connect(redo, &QAbstractButton::clicked, this, &MainToolbarView::_redoClicked);
    // Copy comes with the main window's Copy command, which shows the control.
    m_copyButton = makeToolButton(QStringLiteral("doc.on.doc"), localized("Copy"),
                                  withKeys("Copy", QKeySequence(Qt::CTRL | Qt::Key_C)), kCopyTag);
    connect(m_copyButton, &QAbstractButton::clicked, this, &MainToolbarView::_copyClicked);
    m_copyButton->hide();
    // Text recognition, of the image or of the video frame; hidden while nothing is open.
    m_textRecognition = new ToolbarTextRecognition(m_mainVM, this);
    m_ocrButton = makeToolButton(QStringLiteral("text.viewfinder"), localized("OCR"),
                                 CommandKeys::withKeys(localized("OCR Text Recognition"), CommandKeys::recognizeText()), kOcrTag);
    connect(m_ocrButton, &QAbstractButton::clicked, this, &MainToolbarView::_ocrClicked);
    // Off until updateAvailability() finds an image or a video; it sets both the visibility and
    // the enabled state, and canRecognizeText() reads both.
    m_ocrButton->setEnabled(false);
    m_ocrButton->hide();
    m_videoInfoTabButton =
        makeToolButton(QStringLiteral("slider.horizontal.3"), localized("Video"), localized("Video settings"), kVideoTabTag);
    connect(m_videoInfoTabButton, &QAbstractButton::clicked, this, &MainToolbarView::_videoInfoClicked);
    m_chapterTabButton = makeToolButton(QStringLiteral("list.bullet.rectangle"), localized("Chapter"),
                                        localized("Chapter settings"), kChapterTabTag);
    connect(m_chapterTabButton, &QAbstractButton::clicked, this, &MainToolbarView::_chapterTabClicked);
    m_imageInfoButton =
        makeToolButton(QStringLiteral("info.circle"), localized("Info"), localized("Image info and output size"), kInfoTag);
    connect(m_imageInfoButton, &QAbstractButton::clicked, this, &MainToolbarView::_imageInfoClicked);

    // The layout gives hidden controls no room, so the group shrinks and grows with the mode once
    // layOutGroups() has adjusted its size.
    m_rightGroup = makeGroup(
        {makeSeparator(), m_videoInfoTabButton, m_chapterTabButton, m_imageInfoButton, m_copyButton, m_ocrButton, undo, redo});
    updateCaptureTooltip();
}

ToolContainer* MainToolbarView::control(int tag) const {
    const auto found = std::find_if(m_controls.begin(), m_controls.end(), [tag](ToolContainer* c) { return c->tag() == tag; });
    return found == m_controls.end() ? nullptr : *found;
}

// Showing or hiding Copy changes how many controls share the bar while the bar's own size stays
// the same. No resize event follows, so the groups are laid out here.
void MainToolbarView::setCopyAvailable(bool available) {
    m_copyButton->setVisible(available);
    layOutGroups();
}

// A tool called "Arrow" with the letter "A" gives "Arrow (A)"; without a letter the name stands
// alone. updateAvailability() asks again each time it runs, so a changed letter shows up.
QString MainToolbarView::toolTooltip(ToolKind tool) const {
    const QString name = ToolKinds::displayName(tool);
    const std::optional<QString> letter = m_services.cfg.shortcut(tool);
    return letter ? name + QStringLiteral(" (") + *letter + QLatin1Char(')') : name;
}

void MainToolbarView::updateCaptureTooltip() {
    QString tooltip = localized("Capture region");
    if (const auto keys = GlobalHotkeyBindings::keysText(m_services.defaults,
                                                         QString::fromLatin1(GlobalHotkeyBindings::kAreaCaptureId)))
        tooltip += QStringLiteral(" (") + *keys + QLatin1Char(')');
    control(kCaptureTag)->setToolTip(tooltip);
}

// ----- Following the editor ----------------------------------------------------------------

void MainToolbarView::bind() {
    if (m_mainVM)
        connect(m_mainVM, &MainWindowPort::modeChanged, this, &MainToolbarView::refresh);
    // The letters appear on the bar only in the tooltips, which updateAvailability() writes anew;
    // the tool and its highlight need no refresh.
    connect(&m_services.cfg, &Cfg::shortcutOverridesChanged, this, [this] { updateAvailability(isVideoMode()); });
    // The signal carries the key of the value that changed; only the hotkey bindings affect the
    // Capture tooltip.
    connect(&m_services.defaults, &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(GlobalHotkeyBindings::kKey))
            updateCaptureTooltip();
    });
    // The signals above report later changes only, so the present state is read once here.
    refresh();
}

bool MainToolbarView::isVideoMode() const { return m_mainVM && m_mainVM->mode() == MainWindowMode::video; }

// Moves the bar's subscriptions to the editor now on screen. The old connections must go first:
// otherwise an editor no longer shown could still move the highlight, and each repeated call, such
// as the one on every show, would connect the same editor again.
void MainToolbarView::refresh() {
    for (const auto& connection : m_currentToolSub)
        disconnect(connection);
    for (const auto& connection : m_imageInfoSub)
        disconnect(connection);
    m_currentToolSub.clear();
    m_imageInfoSub.clear();
    const EditorMode* mode = m_mainVM ? &m_mainVM->editorMode() : nullptr;

    if (const auto& video = mode ? videoEditorOf(*mode) : nullptr) {
        // A tool that video does not offer would leave the editor on a tool without a button. The
        // fallback comes before the connection below, so the highlight is set explicitly at the
        // end of this branch.
        if (!isUsableInVideo(video->currentTool()))
            video->setCurrentTool(ToolKind::selection);
        // The handler holds a plain pointer, so the connection does not keep the editor alive. Qt
        // drops the connection when the editor is destroyed, so the handler cannot run after that.
        VideoEditorVM* editor = video.get();
        m_currentToolSub.push_back(
            connect(editor, &VideoEditorVM::currentToolChanged, this, [this, editor] { highlight(editor->currentTool()); }));
        updateAvailability(true);
        highlight(editor->currentTool());
        return;
    }
    if (const auto& image = mode ? imageEditorOf(*mode) : nullptr) {
        EditorVM* editor = image.get();
        m_currentToolSub.push_back(
            connect(editor, &EditorVM::currentToolChanged, this, [this, editor] { highlight(editor->currentTool()); }));
        // The Info button depends on the tool, the selected layer and the multiple selection
        // together, so a change in any of the three has to recompute it.
        for (auto signal : {&EditorVM::currentToolChanged, &EditorVM::selectedLayerChanged, &EditorVM::multiSelectionChanged})
            m_imageInfoSub.push_back(connect(editor, signal, this, &MainToolbarView::updateInfoButton));
        updateAvailability(false);
        highlight(editor->currentTool());
        updateInfoButton();
        return;
    }
    // Neither editor is open: nothing is lit, and the tools are offered as they are for an image.
    m_imageInfoButton->setSelected(false);
    updateAvailability(false);
    highlight(std::nullopt);
}

// Shows the controls that fit the mode and rewrites the tool tooltips. False means image or
// nothing open, so controls that need an image ask the model for its mode. It ends in a layout
// pass because the number of visible controls may have changed.
void MainToolbarView::updateAvailability(bool isVideo) {
    for (ToolContainer* view : m_toolButtons) {
        bool usable = true;
        QString tooltip;
        if (view->tag() == kShapeTag) {
            // All four shape tools are in the video list at present, so Shape stays usable in both
            // modes. The test takes effect if a shape kind is ever left out of isUsableInVideo().
            usable = !isVideo || isUsableInVideo(m_lastShapeTool);
            tooltip = usable ? shapeTooltip() : unavailableTooltip(m_lastShapeTool);
        } else {
            const auto tool = static_cast<ToolKind>(view->tag());
            usable = isVideo ? isUsableInVideo(tool) : tool != ToolKind::chapter;
            tooltip = usable ? toolTooltip(tool) : unavailableTooltip(tool);
        }
        view->setToolTip(tooltip);
        view->setVisible(usable);
        view->setEnabled(usable);
    }
    m_videoInfoTabButton->setVisible(isVideo);
    m_chapterTabButton->setVisible(isVideo);
    m_imageInfoButton->setVisible(m_mainVM && m_mainVM->mode() == MainWindowMode::image);
    const bool canRecognize = isVideo || (m_mainVM && m_mainVM->mode() == MainWindowMode::image);
    m_ocrButton->setVisible(canRecognize);
    m_ocrButton->setEnabled(canRecognize);
    layOutGroups();
}

// Lights the button of `tool`, or none for an empty value. With ellipse, the Shape button is lit
// and ellipse becomes the shape its next click chooses, whatever had set the tool.
void MainToolbarView::highlight(std::optional<ToolKind> tool) {
    std::optional<int> index;
    bool shapeSelected = false;
    if (tool) {
        index = tagOf(*tool);
        if (isShapeTool(*tool)) {
            m_lastShapeTool = *tool;
            shapeSelected = true;
        }
    }
    // An empty index equals no tag, so without a tool every button is unlit.
    for (ToolContainer* view : m_toolButtons)
        view->setSelected(view->tag() == kShapeTag ? shapeSelected : index == view->tag());
    m_videoInfoTabButton->setSelected(tool == ToolKind::selection);
    m_chapterTabButton->setSelected(tool == ToolKind::chapter);
}

// Info is lit exactly in the state that _imageInfoClicked() brings about: an image editor with the
// selection tool, no selected layer and no multiple selection.
void MainToolbarView::updateInfoButton() {
    const EditorVM* editor = m_mainVM ? imageEditorOf(m_mainVM->editorMode()).get() : nullptr;
    m_imageInfoButton->setSelected(editor && editor->currentTool() == ToolKind::selection && !editor->selectedLayer() &&
                                   editor->multiSelection().empty());
}

// ----- Actions -------------------------------------------------------------------------------

void MainToolbarView::startCapture(CaptureMode mode) {
    // The callback may be unset; Capture and Record then do nothing.
    if (!m_services.startCapture)
        return;
    CaptureRequest request;
    request.mode = mode;
    request.source = CaptureRequest::Source::mainWindow;
    m_services.startCapture(request);
}

void MainToolbarView::_captureClicked() { startCapture(CaptureMode::area); }

void MainToolbarView::_recordClicked() { startCapture(CaptureMode::record); }

void MainToolbarView::clearTimelineSelection() {
    if (!m_mainVM)
        return;
    if (const auto& video = videoEditorOf(m_mainVM->editorMode()))
        video->setSelectedRegionId(std::nullopt);
}

void MainToolbarView::_toolClicked(int tag) {
    // The range test keeps the cast below within the known tools and turns away the negative tags
    // of the other controls.
    if (!m_mainVM || tag < 0 || tag >= static_cast<int>(ToolKinds::allCases().size()))
        return;
    const auto tool = static_cast<ToolKind>(tag);
    // The video branch returns in every case, so a tool that video cannot use is ignored.
    if (const auto& video = videoEditorOf(m_mainVM->editorMode())) {
        if (isVideoAnnotationTool(tool)) {
            clearTimelineSelection();
            video->setCurrentTool(tool);
        } else if (tool == ToolKind::selection || tool == ToolKind::chapter) {
            video->setCurrentTool(tool);
        }
        return;
    }
    if (tool == ToolKind::chapter)
        return;
    if (const auto& image = imageEditorOf(m_mainVM->editorMode()))
        image->setCurrentTool(tool);
}

void MainToolbarView::_shapeClicked() {
    if (!m_mainVM)
        return;
    if (const auto& video = videoEditorOf(m_mainVM->editorMode())) {
        if (isUsableInVideo(m_lastShapeTool)) {
            clearTimelineSelection();
            video->setCurrentTool(m_lastShapeTool);
        }
        return;
    }
    if (const auto& image = imageEditorOf(m_mainVM->editorMode()))
        image->setCurrentTool(m_lastShapeTool);
}

// Unlike choosing the selection tool through _toolClicked(), this also drops the timeline's
// selected region.
void MainToolbarView::_videoInfoClicked() {
    if (!m_mainVM)
        return;
    if (const auto& video = videoEditorOf(m_mainVM->editorMode())) {
        clearTimelineSelection();
        video->setCurrentTool(ToolKind::selection);
    }
}

void MainToolbarView::_chapterTabClicked() {
    if (!m_mainVM)
        return;
    if (const auto& video = videoEditorOf(m_mainVM->editorMode()))
        video->setCurrentTool(ToolKind::chapter);
}

void MainToolbarView::_imageInfoClicked() {
    if (!m_mainVM)
        return;
    if (const auto& image = imageEditorOf(m_mainVM->editorMode())) {
        // These three calls meet the three conditions of updateInfoButton(); the editor's signals
        // then light the button, so it is not set here.
        image->setCurrentTool(ToolKind::selection);
        image->setSelectedLayer(nullptr);
        image->clearMultiSelection();
    }
}

// A missing model and a copy that reports failure end alike, with a beep and a notification.
void MainToolbarView::_copyClicked() {
    if (m_mainVM && m_mainVM->copyCurrentMedia())
        return;
    QApplication::beep();
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kCopyUnavailable));
}

// A video undo returns at once. The redraw notice is posted after an image undo, and also when no
// editor is open.
void MainToolbarView::_undoClicked() {
    if (m_mainVM) {
        if (const auto& video = videoEditorOf(m_mainVM->editorMode())) {
            video->undo();
            return;
        }
        if (const auto& image = imageEditorOf(m_mainVM->editorMode()))
            image->undo();
    }
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kCanvasNeedsRedraw));
}

void MainToolbarView::_redoClicked() {
    if (m_mainVM) {
        if (const auto& video = videoEditorOf(m_mainVM->editorMode())) {
            video->redo();
            return;
        }
        if (const auto& image = imageEditorOf(m_mainVM->editorMode()))
            image->redo();
    }
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kCanvasNeedsRedraw));
}

void MainToolbarView::_ocrClicked() { m_textRecognition->_ocrClicked(); }

// isHidden() reads the button's own flag. isVisible() would also be false while the bar or the
// window is not shown, though the control is on offer.
bool MainToolbarView::canRecognizeText() const { return !m_ocrButton->isHidden() && m_ocrButton->isEnabled(); }

// ----- Layout and moving the window ---------------------------------------------------------

void MainToolbarView::layOutGroups() {
    const int h = height();
    // Every control at its full width beside the logo when the bar has the room. Short of
    // it the controls narrow alike, first only a little (their titles keep their room),
    // then the logo gives its place, then they narrow further (their titles shortened):
    // they never run into each other.
    int shown = 0;
    for (ToolContainer* c : m_controls)
        shown += c->isHidden() ? 0 : 1;
    // This does more than measure: it sets the width of every control, hidden ones too, and fits
    // the groups to it. The last call therefore decides the widths that remain.
    const auto widthFor = [this](int controlWidth) {
        int sum = 0;
        for (ToolContainer* c : m_controls)
            c->setFixedWidth(controlWidth);
        for (QWidget* group : {m_leftGroup, m_centreGroup, m_rightGroup}) {
            group->adjustSize();
            sum += group->width();
        }
        return sum;
    };
    const int fixedGaps = 2 * kGroupGap + kRightGroupInset;
    // Sets the controls to the widest width, down to `narrowest`, at which the bar holds
    // them beside an inset of `inset`; whether it does.
    const auto fits = [&](int inset, int narrowest) {
        // Each attempt starts again from the full width, so what a failed attempt set does not
        // carry over.
        const int full = ToolContainer::kSize.width();
        const int excess = inset + widthFor(full) + fixedGaps - width();
        if (excess <= 0)
            return true;
        // The excess is shared among the visible controls and rounded up, since rounding down
        // would leave the bar too full. With 12 controls and 30 pixels too many, (30 + 11) / 12 =
        // 3 each frees 36; 2 each would free only 24.
        const int narrower = full - (excess + std::max(shown, 1) - 1) / std::max(shown, 1);
        widthFor(std::max(narrower, narrowest));
        return narrower >= narrowest;
    };
    int leftInset = kLeftGroupInset;
    if (!fits(kLeftGroupInset, kComfortableControlWidth)) {
        leftInset = kLogoInset;
        // The last step, with no further fallback: the width it sets stands, so its result is not
        // read.
        fits(kLogoInset, ToolContainer::kNarrowestWidth);
    }
    if (m_logo) {
        m_logo->move(kLogoInset, (h - m_logo->height()) / 2);
        m_logo->setVisible(leftInset == kLeftGroupInset);
    }
    m_leftGroup->move(leftInset, (h - m_leftGroup->height()) / 2);
    // Measured from the right edge and only after the widths are final, since the group's width
    // enters here and in the limits on the centre group.
    const int rightX = width() - kRightGroupInset - m_rightGroup->width();
    m_rightGroup->move(rightX, (h - m_rightGroup->height()) / 2);
    // Centred in the bar until it would come closer than 8 to a side group; then it keeps
    // that distance to the left group.
    const int centreWidth = m_centreGroup->width();
    int centreX = (width() - centreWidth) / 2;
    // In a bar of 1000 with the right group at 752 and a centre group of 500, the middle would be
    // 250; the limit is 752 - 8 - 500 = 244, so the group starts at 244 and ends 8 before the
    // right group.
    centreX = std::min(centreX, rightX - kGroupGap - centreWidth);
    // Applied after the right-hand limit, so the distance to the left group wins if both cannot be
    // kept.
    centreX = std::max(centreX, m_leftGroup->x() + m_leftGroup->width() + kGroupGap);
    m_centreGroup->move(centreX, (h - m_centreGroup->height()) / 2);
}

void MainToolbarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutGroups();
}

void MainToolbarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Picks up whatever changed while the bar was hidden; the layout is redone on the way, through
    // updateAvailability().
    refresh();
}

void MainToolbarView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->globalPosition();
    // Every button is accepted, so a press on the bar does not pass on to its parent; only the
    // left one sets the starting point of a move.
    event->accept();
}

void MainToolbarView::mouseMoveEvent(QMouseEvent* event) {
    // The move starts once the press has become a drag, so that a double click stays a
    // double click and is not taken by the window manager's move.
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return;
    // The distance adds both directions: 6 across and 5 down count as 11, which starts the move
    // where the drag distance is 10.
    if ((event->globalPosition() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the move is handed over, so that further mouse events of the same press
    // cannot start a second one.
    m_pressAt.reset();
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
}

void MainToolbarView::mouseReleaseEvent(QMouseEvent* event) {
    m_pressAt.reset();
    event->accept();
}

void MainToolbarView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The button may still be down after the double click; without a starting point, moving the
    // mouse then does not drag the window that is being resized.
    m_pressAt.reset();
    if (event->button() != Qt::LeftButton)
        return;
    QWidget* top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

} // namespace vesk

#include "moc_MainToolbarView.cpp"

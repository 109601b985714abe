// Building the panel's two faces: the set-up layout and the mini bar.
#include "recording/controls/RecordingPanelView.h"

#include "foundation/Localization.h"
#include "platform/pulse/PulseSources.h"
#include "platform/v4l2/V4l2Devices.h"
#include "recording/controls/OrbButtons.h"
#include "recording/controls/PanelColors.h"
#include "recording/controls/PanelParts.h"
#include "recording/controls/PanelValues.h"
#include "recording/values/RecordingBitRate.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace {

// The full width is both the set-up layout's minimum and the floor in fittingContentWidth. The
// mini width is the bar's fixed width and the sum of the offsets in placeMiniBar, so a change
// there has to change both.
constexpr int kPanelWFull = 520;
constexpr int kPanelWMini = 124;

// Sizes are the panel's design sizes in logical pixels.
QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal) {
    // Works on a copy, so the caller's family and style carry over and only the size and weight
    // change.
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// Starts from the system's fixed-width font, not the widget's own, so the family of these labels
// does not follow the panel's font.
QFont digitsFont(int pixels, QFont::Weight weight) {
    // Fixed-width digits keep the time and the size from jittering as they count.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// The text is looked up for translation here, so callers pass the untranslated string. The muted
// look is a palette role rather than a fixed colour, which lets the label follow a switch between
// light and dark.
QLabel* secondaryLabel(const char* text, QWidget* parent) {
    auto* label = new QLabel(localized(text), parent);
    label->setFont(sizedFont(parent->font(), 10));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Returns the row and hands its layout back through the out-parameter. The builders reuse one
// layout pointer for row after row, so a row has to be filled before the next makeRow call
// redirects the pointer. Spacing is zero because the builders put in each gap themselves.
detail::DragView* makeRow(QWidget* parent, QHBoxLayout** layout) {
    auto* row = new detail::DragView(parent);
    row->setFixedHeight(22);
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(0);
    return row;
}

// Creates an empty popup; the caller adds the items. A minimum width of 0 sets no floor, as the
// frame rate popup does, whose entries are short.
QComboBox* makePopup(QWidget* parent, const char* name, int minimumWidth) {
    auto* popup = new QComboBox(parent);
    popup->setObjectName(QLatin1String(name));
    popup->setEditable(false);
    popup->setFont(sizedFont(parent->font(), 10));
    if (minimumWidth > 0)
        popup->setMinimumWidth(minimumWidth);
    // Device names come from the sound server and the kernel: a long one must not widen
    // the panel past the screen.
    popup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the policy above, the width hint comes from this character count and not from the
    // longest item, so items that arrive later do not resize the popup.
    popup->setMinimumContentsLength(12);
    return popup;
}

// Stacks the rows under a bold header in the order given. The rows come in as children of the
// panel; adding them to the layout makes them children of the section, which then owns them.
QWidget* makeSection(QWidget* parent, const char* header, std::initializer_list<QWidget*> rows) {
    auto* section = new QWidget(parent);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = new QLabel(localized(header), section);
    title->setFont(sizedFont(parent->font(), 12, QFont::Bold));
    layout->addWidget(title, 0, Qt::AlignLeft);
    for (QWidget* row : rows)
        layout->addWidget(row);
    return section;
}

} // namespace

// Only wraps the two listing functions; no device is asked until one of them is called. The
// members are filled by position and have the same type, so swapping the two would still compile
// and put cameras in the microphone popup.
RecordingPanelView::DeviceListers RecordingPanelView::DeviceListers::system() {
    return {[] { return pulse::listMicrophones(); }, [] { return v4l2::listCameras(); }};
}

// The separate-file and cursor-halo flags have no control in this panel, so they are kept as
// members from the incoming configuration. The rest of the options go into the controls.
// buildControls has to come first, since the saved device choices are shown in popups it creates.
RecordingPanelView::RecordingPanelView(const RecordingPanelConfiguration& configuration,
                                       OutputSizeProvider outputSizeProvider, ActionCallback callback,
                                       DeviceListers devices, QWidget* parent)
    : QWidget(parent), m_callback(std::move(callback)), m_webcamSeparateFileOn(configuration.webcamSeparateFileOn),
      m_cursorHaloOn(configuration.cursorHaloOn), m_outputDimensions(configuration.outputDimensions),
      m_outputDimensionsProvider(std::move(outputSizeProvider)), m_devices(std::move(devices)) {
    setObjectName(QStringLiteral("RecordingPanelView"));
    buildControls(configuration);
    showSavedChoice(m_micDevicePopup, configuration.selectedMicDeviceId);
    showSavedChoice(m_cameraDevicePopup, configuration.selectedCameraDeviceId);
    // Tests the member because the parameter has been moved from. Without a provider there is
    // nothing to poll, and m_outputDetailsTimer stays null for the life of the view.
    if (m_outputDimensionsProvider) {
        m_outputDetailsTimer = new QTimer(this);
        m_outputDetailsTimer->setInterval(200);
        // A coarse timer may drift by about 5 percent, here 10 ms of 200, which does not matter
        // for a size readout and lets the system group wake-ups.
        m_outputDetailsTimer->setTimerType(Qt::CoarseTimer);
        connect(m_outputDetailsTimer, &QTimer::timeout, this, &RecordingPanelView::pollOutputSize);
        m_outputDetailsTimer->start();
    }
}

// tearDown is also public for the owner to call on closing, so it can run twice on the same view.
RecordingPanelView::~RecordingPanelView() {
    tearDown();
}

// Runs once, from the constructor, and its order matters: the footer takes over buttons made in
// step 2, the set-up layout takes the finished sections, and the output details come last because
// they write into labels of the video section and depend on its choices.
void RecordingPanelView::buildControls(const RecordingPanelConfiguration& c) {
    // 1. What both faces keep in step but neither shows.
    m_hiddenExtras = new QWidget(this);
    // An explicitly hidden child stays hidden when its parent shows, so showing the panel does not
    // bring the holder up. Its children are hidden one by one as well.
    m_hiddenExtras->hide();
    m_indicatorDot = new DotView(m_hiddenExtras);
    m_indicatorDot->hide();
    m_recLabel = new QLabel(QStringLiteral("REC"), m_hiddenExtras);
    m_recLabel->setFont(sizedFont(font(), 12, QFont::Bold));
    m_recLabel->hide();
    m_timerLabel = new QLabel(localized("Configure & Start"), m_hiddenExtras);
    m_timerLabel->setFont(digitsFont(18, QFont::Medium));
    m_timerLabel->hide();
    m_miniAudioWaveView = new RecordingAudioWaveView(m_hiddenExtras);
    m_miniAudioWaveView->hide();

    // 2. Footer buttons.
    m_restartBtn = new QPushButton(this);
    m_restartBtn->setObjectName(QStringLiteral("restartBtn"));
    m_restartBtn->setToolTip(localized("Restart"));
    // The button carries only an icon, so this name is what a screen reader has to announce.
    m_restartBtn->setAccessibleName(localized("Restart"));
    m_restartBtn->setFixedSize(36, 32);
    // The panel opens in the set-up face, where there is no running take to restart.
    m_restartBtn->setEnabled(false);
    connect(m_restartBtn, &QPushButton::clicked, this, &RecordingPanelView::_restartClicked);
    m_sourcePickerBtn = new QPushButton(localized("Select Window..."), this);
    m_sourcePickerBtn->setObjectName(QStringLiteral("sourcePickerBtn"));
    m_sourcePickerBtn->setToolTip(localized("Pick a Source"));
    m_sourcePickerBtn->setFixedHeight(28);
    connect(m_sourcePickerBtn, &QPushButton::clicked, this, &RecordingPanelView::_sourcePickerClicked);
    m_cancelBtn = new QPushButton(this);
    m_cancelBtn->setObjectName(QStringLiteral("cancelBtn"));
    m_cancelBtn->setToolTip(localized("Cancel"));
    m_cancelBtn->setAccessibleName(localized("Cancel"));
    m_cancelBtn->setFixedSize(36, 32);
    connect(m_cancelBtn, &QPushButton::clicked, this, &RecordingPanelView::_cancelClicked);
    // Sets an icon on all three footer buttons, so it can run only once the last of them exists.
    refreshIcons();

    QWidget* audio = buildAudioSection(c);
    QWidget* video = buildVideoSection(c);
    QWidget* visuals = buildVisualsSection(c);
    QWidget* footer = buildFooter();

    // 7. The set-up layout.
    m_masterStack = new QWidget(this);
    m_masterStack->setObjectName(QStringLiteral("setupFace"));
    // The layout's own size hint ignores this minimum, which is why fittingContentWidth applies
    // the same floor again.
    m_masterStack->setMinimumWidth(kPanelWFull);
    auto* master = new QVBoxLayout(m_masterStack);
    master->setContentsMargins(20, 12, 20, 12);
    master->setSpacing(12);
    master->addWidget(audio);
    master->addWidget(new RecordingPanelSeparatorView(m_masterStack));
    master->addWidget(video);
    master->addWidget(new RecordingPanelSeparatorView(m_masterStack));
    master->addWidget(visuals);
    master->addWidget(footer);
    // A Wayland compositor hands us the whole monitor's stream: nothing can be left out of
    // it, and there is no frame around the area. The user should know before starting.
    if (QGuiApplication::platformName() == QLatin1String("wayland")) {
        QLabel* notice =
            secondaryLabel("On Wayland the recorded area is not framed, and this panel can appear in screen recordings.",
                           m_masterStack);
        notice->setObjectName(QStringLiteral("waylandNotice"));
        // Without wrapping, the sentence would stretch the whole set-up face to its length on one
        // line.
        notice->setWordWrap(true);
        master->addWidget(notice);
    }

    // 8. The mini bar, hidden until a recording runs.
    m_miniRow = buildMiniBar();
    m_miniRow->hide();

    // 9. A hidden face takes no room, so the view is as large as the face that shows.
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(m_masterStack);
    // The bar has a fixed width, so the alignment decides where spare room goes: in a wider view
    // the bar keeps to the right edge.
    top->addWidget(m_miniRow, 0, Qt::AlignRight);

    // Return and keypad Enter press Start while the set-up face offers it.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt treats the main Return key and the keypad Enter as different keys, so each needs its
        // own shortcut.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Fires only while the focus is in this view or one of its children; the default context
        // would react anywhere in the window. The shortcuts exist in both faces, so
        // pressStartFromKey has to decide whether Start is on offer.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &RecordingPanelView::pressStartFromKey);
    }

    // 10.
    refreshOutputDetails();
}

QWidget* RecordingPanelView::buildAudioSection(const RecordingPanelConfiguration& c) {
    QHBoxLayout* l = nullptr;
    auto* row1 = makeRow(this, &l);
    m_sysAudioBtn = new QCheckBox(localized("System Audio"), row1);
    m_sysAudioBtn->setObjectName(QStringLiteral("sysAudioBtn"));
    m_sysAudioBtn->setChecked(c.systemAudioOn);
    // The clicked signal comes from the user and not from setChecked, so setting the box from a
    // configuration or from syncToggleButtons sends no action. The other checkboxes rely on the
    // same.
    connect(m_sysAudioBtn, &QCheckBox::clicked, this, &RecordingPanelView::_sysAudioToggled);
    l->addWidget(m_sysAudioBtn, 0, Qt::AlignVCenter);
    l->addStretch(1);

    auto* row2 = makeRow(this, &l);
    m_micBtn = new QCheckBox(localized("Microphone:"), row2);
    m_micBtn->setObjectName(QStringLiteral("micBtn"));
    m_micBtn->setChecked(c.microphoneOn);
    connect(m_micBtn, &QCheckBox::clicked, this, &RecordingPanelView::_micToggled);
    m_micDevicePopup = makePopup(row2, "micDevicePopup", 140);
    // The activated signal is emitted for a choice by the user, not for setCurrentIndex or added
    // items, so filling the list or showing a saved device does not look like a change.
    connect(m_micDevicePopup, &QComboBox::activated, this, &RecordingPanelView::_micDeviceChanged);
    m_micLevelIndicator = new LevelStrip(row2);
    m_micLevelIndicator->setObjectName(QStringLiteral("micLevelIndicator"));
    m_micLevelIndicator->setFixedSize(80, 12);
    l->addWidget(m_micBtn, 0, Qt::AlignVCenter);
    l->addSpacing(4);
    l->addWidget(m_micDevicePopup, 0, Qt::AlignVCenter);
    l->addSpacing(8);
    l->addWidget(m_micLevelIndicator, 0, Qt::AlignVCenter);
    l->addStretch(1);

    return makeSection(this, "Audio", {row1, row2});
}

QWidget* RecordingPanelView::buildVideoSection(const RecordingPanelConfiguration& c) {
    QHBoxLayout* l = nullptr;
    auto* row1 = makeRow(this, &l);
    m_webcamBtn = new QCheckBox(localized("Webcam"), row1);
    m_webcamBtn->setObjectName(QStringLiteral("webcamBtn"));
    m_webcamBtn->setChecked(c.webcamOn);
    connect(m_webcamBtn, &QCheckBox::clicked, this, &RecordingPanelView::_webcamToggled);
    m_webcamPosPopup = makePopup(row1, "webcamPosPopup", 140);
    // The labels are translated, so a corner is known by its index. This order has to match
    // panel::positionIndex; a corner added or moved here needs the same change there.
    for (const char* item : {"Top Left", "Top Right", "Bottom Left", "Bottom Right"})
        m_webcamPosPopup->addItem(localized(item));
    m_webcamPosPopup->setCurrentIndex(panel::positionIndex(c.webcamPosition));
    connect(m_webcamPosPopup, &QComboBox::activated, this, &RecordingPanelView::_webcamPosChanged);
    m_webcamScaleSlider = new QSlider(Qt::Horizontal, row1);
    m_webcamScaleSlider->setObjectName(QStringLiteral("webcamScaleSlider"));
    m_webcamScaleSlider->setRange(100, 400); // thousandths of the frame
    // Clamping comes first, so a stored 0.05 shows as 100, 0.25 as 250 and 0.7 as 400. Rounding
    // keeps a product that lands just under a whole number from losing a step.
    m_webcamScaleSlider->setValue(int(std::lround(std::clamp(c.webcamScale, 0.1, 0.4) * 1000)));
    m_webcamScaleSlider->setFixedWidth(60);
    // Unlike the popups' signal, valueChanged also fires when code sets the value. It is connected
    // after setValue so that the initial position sends nothing; a later setValue from code would
    // send an action. During a drag it fires for each new value.
    connect(m_webcamScaleSlider, &QSlider::valueChanged, this, &RecordingPanelView::_webcamScaleChanged);
    l->addWidget(m_webcamBtn, 0, Qt::AlignVCenter);
    l->addSpacing(12);
    l->addWidget(secondaryLabel("Position:", row1), 0, Qt::AlignVCenter);
    l->addSpacing(4);
    l->addWidget(m_webcamPosPopup, 0, Qt::AlignVCenter);
    l->addSpacing(12);
    l->addWidget(secondaryLabel("Dimension:", row1), 0, Qt::AlignVCenter);
    l->addSpacing(4);
    l->addWidget(m_webcamScaleSlider, 0, Qt::AlignVCenter);
    l->addStretch(1);

    auto* row2 = makeRow(this, &l);
    m_cameraDevicePopup = makePopup(row2, "cameraDevicePopup", 140);
    connect(m_cameraDevicePopup, &QComboBox::activated, this, &RecordingPanelView::_cameraDeviceChanged);
    l->addWidget(secondaryLabel("Camera:", row2), 0, Qt::AlignVCenter);
    l->addSpacing(4);
    l->addWidget(m_cameraDevicePopup, 0, Qt::AlignVCenter);
    l->addStretch(1);

    auto* row3 = makeRow(this, &l);
    m_codecPopup = makePopup(row3, "codecPopup", 140);
    // Codec names are the same in every language, so they are not translated. Their order has to
    // match panel::codecIndex.
    m_codecPopup->addItems({QStringLiteral("H.264"), QStringLiteral("H.265")});
    m_codecPopup->setCurrentIndex(panel::codecIndex(c.videoCodec));
    connect(m_codecPopup, &QComboBox::activated, this, &RecordingPanelView::_codecChanged);
    m_qualityPopup = makePopup(row3, "qualityPopup", 140);
    for (const char* item : {"Standard", "High", "Original"})
        m_qualityPopup->addItem(localized(item));
    // An unknown name shows "Standard", which it reads back as.
    m_qualityPopup->setCurrentIndex(std::max(panel::qualityIndex(c.quality), 0));
    connect(m_qualityPopup, &QComboBox::activated, this, &RecordingPanelView::_qualityChanged);
    m_fpsPopup = makePopup(row3, "fpsPopup", 0);
    // Replaces the twelve characters set by makePopup. As this popup has no minimum width either,
    // the count alone governs its width hint.
    m_fpsPopup->setMinimumContentsLength(2);
    // The entries come from the shared list of rates, so a rate added there appears here without a
    // change to the panel.
    for (int fps : supportedFrameRates())
        m_fpsPopup->addItem(QString::number(fps));
    // A rate the list lacks shows the rate it reads back as (15), so what is shown is what
    // the recording gets.
    m_fpsPopup->setCurrentIndex(panel::fpsIndex(effectiveFrameRate(c.fps)));
    connect(m_fpsPopup, &QComboBox::activated, this, &RecordingPanelView::_fpsChanged);
    l->addWidget(secondaryLabel("Codec:", row3), 0, Qt::AlignVCenter);
    l->addSpacing(4);
    l->addWidget(m_codecPopup, 0, Qt::AlignVCenter);
    l->addSpacing(16);
    l->addWidget(secondaryLabel("Quality:", row3), 0, Qt::AlignVCenter);
    l->addSpacing(4);
    l->addWidget(m_qualityPopup, 0, Qt::AlignVCenter);
    l->addSpacing(16);
    l->addWidget(secondaryLabel("FPS:", row3), 0, Qt::AlignVCenter);
    l->addSpacing(4);
    l->addWidget(m_fpsPopup, 0, Qt::AlignVCenter);
    l->addStretch(1);

    auto* row4 = makeRow(this, &l);
    // The dash stands in until an output size is known.
    m_outputDimensionValueLabel = new QLabel(QStringLiteral("—"), row4);
    m_outputDimensionValueLabel->setObjectName(QStringLiteral("outputDimensionValueLabel"));
    m_outputDimensionValueLabel->setFont(digitsFont(12, QFont::Medium));
    m_estimatedSizeLabel = new QLabel(row4);
    m_estimatedSizeLabel->setObjectName(QStringLiteral("estimatedSizeLabel"));
    m_estimatedSizeLabel->setFont(sizedFont(font(), 10));
    m_estimatedSizeLabel->setForegroundRole(QPalette::PlaceholderText);
    // Ignoring the width hint keeps a long estimate from widening the row, and with it the panel.
    // The label instead gets what the row has left through its stretch of 1 below, which is why
    // this row ends without an added stretch.
    m_estimatedSizeLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(secondaryLabel("Resolution:", row4), 0, Qt::AlignVCenter);
    l->addSpacing(4);
    l->addWidget(m_outputDimensionValueLabel, 0, Qt::AlignVCenter);
    l->addSpacing(12);
    l->addWidget(m_estimatedSizeLabel, 1, Qt::AlignVCenter);

    return makeSection(this, "Video", {row1, row2, row3, row4});
}

QWidget* RecordingPanelView::buildVisualsSection(const RecordingPanelConfiguration& c) {
    QHBoxLayout* l = nullptr;
    auto* row = makeRow(this, &l);
    m_cursorTrailBtn = new QCheckBox(localized("Cursor Trail"), row);
    m_cursorTrailBtn->setObjectName(QStringLiteral("cursorTrailBtn"));
    m_cursorTrailBtn->setToolTip(localized("Show cursor trail"));
    m_cursorTrailBtn->setChecked(c.cursorTrailOn);
    connect(m_cursorTrailBtn, &QCheckBox::clicked, this, &RecordingPanelView::_cursorTrailToggled);
    m_clickRippleBtn = new QCheckBox(localized("Click Ripple"), row);
    m_clickRippleBtn->setObjectName(QStringLiteral("clickRippleBtn"));
    m_clickRippleBtn->setToolTip(localized("Show click ripple"));
    m_clickRippleBtn->setChecked(c.clickRippleOn);
    connect(m_clickRippleBtn, &QCheckBox::clicked, this, &RecordingPanelView::_clickRippleToggled);
    l->addWidget(m_cursorTrailBtn, 0, Qt::AlignVCenter);
    l->addSpacing(18);
    l->addWidget(m_clickRippleBtn, 0, Qt::AlignVCenter);
    l->addStretch(1);
    return makeSection(this, "Visuals", {row});
}

// Builds the source row above the actions row. The source row uses a layout; the actions row has
// none and is placed by hand, which keeps Start in the exact middle whatever the widths of the
// buttons beside it.
QWidget* RecordingPanelView::buildFooter() {
    m_startBtn = new StartRecordButton(this);
    m_startBtn->setObjectName(QStringLiteral("startBtn"));
    m_startBtn->setFixedSize(56, 56);
    connect(m_startBtn, &QAbstractButton::clicked, this, &RecordingPanelView::_startClicked);

    auto* footer = new QWidget(this);
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* sourceRow = new detail::DragView(footer);
    sourceRow->setFixedHeight(32);
    auto* sourceLayout = new QHBoxLayout(sourceRow);
    sourceLayout->setContentsMargins(8, 0, 8, 0);
    m_sourcePickerBtn->setParent(sourceRow);
    sourceLayout->addWidget(m_sourcePickerBtn, 1, Qt::AlignVCenter);

    m_actionsRow = new detail::DragView(footer);
    m_actionsRow->setFixedHeight(64);
    // Reparenting a visible widget hides it until it is shown again. Here it happens before the
    // panel first shows, so the buttons need no show() of their own.
    m_restartBtn->setParent(m_actionsRow);
    m_startBtn->setParent(m_actionsRow);
    m_cancelBtn->setParent(m_actionsRow);
    // The row's width is unknown until the set-up layout runs, so the buttons get their places
    // from the row's resize events, the first included.
    m_actionsRow->installEventFilter(this);

    layout->addWidget(sourceRow);
    layout->addWidget(m_actionsRow);
    return footer;
}

// Returns the bar unplaced in any layout; buildControls hides it and adds it to the view. Its
// parts sit at fixed offsets, so it has a fixed size and no layout.
QWidget* RecordingPanelView::buildMiniBar() {
    auto* bar = new detail::DragView(this);
    bar->setObjectName(QStringLiteral("miniBar"));
    bar->setFixedSize(kPanelWMini, 48);
    m_miniDot = new DotView(bar);
    m_miniDot->setObjectName(QStringLiteral("miniDot"));
    m_pauseBtn = new OrbButton(OrbStyle::pauseOrange, bar);
    m_pauseBtn->setObjectName(QStringLiteral("pauseBtn"));
    m_pauseBtn->setToolTip(localized("Pause"));
    m_pauseBtn->setFixedSize(48, 48);
    connect(m_pauseBtn, &QAbstractButton::clicked, this, &RecordingPanelView::_pauseClicked);
    m_stopBtn = new OrbButton(OrbStyle::stopRed, bar);
    m_stopBtn->setObjectName(QStringLiteral("stopBtn"));
    m_stopBtn->setToolTip(localized("Stop"));
    m_stopBtn->setFixedSize(36, 36);
    connect(m_stopBtn, &QAbstractButton::clicked, this, &RecordingPanelView::_stopClicked);
    // Created after the orbs so that it stacks above them: it runs across the top of the bar and
    // covers the upper four pixels of the pause orb.
    m_miniMicLevel = new LevelStrip(bar);
    m_miniMicLevel->setObjectName(QStringLiteral("miniMicLevel"));

    // A child of the view and not of the bar, because the window later moves it into its title
    // strip. The member is a QPointer, so it turns null if the label is deleted along with another
    // parent.
    m_miniTimerLabel = new QLabel(QStringLiteral("00:00"), this);
    m_miniTimerLabel->setObjectName(QStringLiteral("miniTimerLabel"));
    m_miniTimerLabel->setFont(digitsFont(13, QFont::Normal));
    m_miniTimerLabel->setForegroundRole(QPalette::PlaceholderText);
    m_miniTimerLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label is in no layout, so unless hidden it would appear in the view's top left corner
    // over the set-up face.
    m_miniTimerLabel->hide();

    bar->installEventFilter(this);
    // The event filter compares against m_miniRow, which is assigned only after this method
    // returns, so this direct call gives the parts their first places.
    placeMiniBar();
    return bar;
}

// With the panel at its minimum width the row is 480 by 64, the 20 pixel margins being taken off
// 520. Restart then lands at 8, 14, Cancel at 436, 14 and Start at 212, 4. The side buttons are
// centred on 30, slightly above the middle of the row.
void RecordingPanelView::placeActionsRow() {
    const int w = m_actionsRow->width();
    const int h = m_actionsRow->height();
    const int centre = h / 2 - 2;
    m_restartBtn->move(8, centre - m_restartBtn->height() / 2);
    m_cancelBtn->move(w - 8 - m_cancelBtn->width(), centre - m_cancelBtn->height() / 2);
    m_startBtn->move((w - m_startBtn->width()) / 2, h - 4 - m_startBtn->height());
}

void RecordingPanelView::placeMiniBar() {
    // dot 8 in, 8 to the pause orb, 6 to the stop orb, 8 to the edge: 124 wide.
    const int h = 48;
    // The 10 in the offsets below stands for the dot's width, while its height is read from the
    // widget, so a wider dot needs the offsets changed. The dot covers 8 to 18, the pause orb 26
    // to 74 and the stop orb 80 to 116, which leaves 8 of 124.
    m_miniDot->move(8, (h - m_miniDot->height()) / 2);
    m_pauseBtn->move(8 + 10 + 8, (h - 48) / 2);
    m_stopBtn->move(8 + 10 + 8 + 48 + 6, (h - 36) / 2);
    m_miniMicLevel->setGeometry(0, 0, kPanelWMini, 4);
}

// Stands in for a layout in the two hand-placed rows. Qt updates a widget's geometry before
// sending the resize event, so the placing methods already read the new size. The event is not
// consumed, and the row still handles it itself.
bool RecordingPanelView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == m_actionsRow)
            placeActionsRow();
        else if (watched == m_miniRow)
            placeMiniBar();
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
// The footer's symbols, drawn once per palette: each is four SVG renders, and a panel
// opens for every recording.
QIcon footerIcon(const char* name, const QPalette& palette) {
    // Lives as long as the process and is shared by all panels without a lock, so it is for the
    // GUI thread only. It gains one entry per symbol and colour pair: three symbols under two
    // palettes make six.
    static QHash<QString, QIcon> cache;
    // Joins the name with the enabled and disabled text colours as decimal numbers, opaque black
    // being 4278190080. A palette change that leaves both colours alone finds the icons already
    // drawn.
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(QLatin1String(name))
                            .arg(palette.color(QPalette::Active, QPalette::ButtonText).rgba())
                            .arg(palette.color(QPalette::Disabled, QPalette::ButtonText).rgba());
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, symbolIcon(QLatin1String(name), palette));
    // Returned by value because a later insert may move the hash's entries; copying a QIcon only
    // shares its data.
    return *it;
}
} // namespace

// Uses the view's palette for all three buttons and needs each of them to exist.
void RecordingPanelView::refreshIcons() {
    const QPalette pal = palette();
    m_restartBtn->setIcon(footerIcon("arrow.clockwise", pal));
    m_sourcePickerBtn->setIcon(footerIcon("macwindow", pal));
    m_cancelBtn->setIcon(footerIcon("xmark", pal));
}

void RecordingPanelView::changeEvent(QEvent* event) {
    // The base class handles the event first. Change events can arrive before buildControls has
    // made the buttons, hence the null check on the first of them below.
    QWidget::changeEvent(event);
    // The symbols are drawn in the palette's text colour: a switch between light and dark
    // draws them again.
    if (event->type() == QEvent::PaletteChange && m_restartBtn)
        refreshIcons();
}

// Longer translations can push the set-up layout past its design width, so its hint wins when
// larger: a hint of 560 gives 560, one of 480 gives 520. Only the face that shows is measured, so
// the result changes with m_inMiniMode.
int RecordingPanelView::fittingContentWidth() const {
    if (m_inMiniMode)
        return std::max(m_miniRow->sizeHint().width(), kPanelWMini);
    return std::max(m_masterStack->sizeHint().width(), kPanelWFull);
}

// The single way out for user changes; with no callback set the action is dropped. The owner may
// dismiss the panel from inside the callback, and nothing here touches the view after that call.
void RecordingPanelView::send(const RecordingPanelAction& action) {
    if (m_callback)
        m_callback(action);
}

} // namespace vesk

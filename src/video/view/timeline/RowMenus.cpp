// The row's context menus and the actions behind them.
#include "video/view/timeline/RowView.h"

#include "foundation/Localization.h"
#include "ui/SystemBeeper.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/timeline/ChapterSpanView.h"
#include "video/view/timeline/DragThroughView.h"
#include "editor/canvas/VideoCommandKeys.h"
#include "video/view/timeline/SpanView.h"
#include "video/view/timeline/TimelineMath.h"
#include "video/view/timeline/TimelineChrome.h"
#include "video/view/timeline/VideoChapterRenameSheet.h"

#include <QActionGroup>
#include <QPointer>
#include <QWidgetAction>

#include <algorithm>

namespace vesk {

namespace {

// In seconds. The menu titles "Hide 5s Here" and "Mute 5s Here" spell the number out, so they have
// to change with it.
constexpr double kAddedRangeLength = 5;
// The distance in seconds that canSplitChapterAtPlayhead keeps between the playhead and either end
// of the movie or chapter.
constexpr double kSplitMargin = 0.05;

const char* const kNoChapterTip = "No chapter to rename - split first";

std::unique_ptr<QMenu> newMenu() {
    auto menu = std::make_unique<QMenu>();
    // Disabled items explain themselves in their tooltips.
    menu->setToolTipsVisible(true);
    return menu;
}

// An item whose action runs on the row while the row exists.
QAction* addItem(QMenu& menu, RowView* row, const char* title, void (RowView::*action)(), bool enabled = true) {
    QAction* item = menu.addAction(localized(title));
    item->setEnabled(enabled);
    // The row is the connection's context and the handler holds a guarded pointer, so an item that
    // outlives the row calls nothing.
    QObject::connect(item, &QAction::triggered, row, [row = QPointer<RowView>(row), action] {
        if (row)
            (row.data()->*action)();
    });
    return item;
}

} // namespace

std::unique_ptr<QMenu> RowView::chapterContextMenu(std::optional<QUuid> chapterId) {
    // Stored even when empty: the menu's actions read the id later from this member, and an id
    // left from an earlier menu would make them act on the wrong chapter.
    m_contextSegmentId = chapterId;
    if (chapterId) {
        m_vm->setSelectedRegionId(RegionRef{RegionKind::chapter, *chapterId});
        refreshSelection();
    }
    return makeChapterMenu();
}

// Finds the chapter under the point, frontmost first; a point on no chapter still gets a menu,
// with the items that need a chapter disabled.
std::unique_ptr<QMenu> RowView::chapterMenu(QPointF containerPoint) {
    return chapterContextMenu(chapterId(containerPoint));
}

std::unique_ptr<QMenu> RowView::trackMenu(QPointF containerPoint) {
    // Other kinds have no strip to switch on or off, and a null menu tells the container to pass
    // the click on to the row.
    if (m_kind != RowKind::webcam && m_kind != RowKind::systemAudio && m_kind != RowKind::mic)
        return nullptr;
    // Remembered now because the action runs only after the pointer has moved to a menu item;
    // contextTime reads it back.
    m_contextTimeSec = timeAt(containerPoint);
    return makeTrackMenu();
}

std::unique_ptr<QMenu> RowView::recordingMenu(QPointF containerPoint) {
    if (m_kind != RowKind::recording)
        return nullptr;
    m_contextTimeSec = timeAt(containerPoint);
    return makeRecordingMenu();
}

std::unique_ptr<QMenu> RowView::regionMenu(QPointF containerPoint) {
    if (m_kind != RowKind::trim && m_kind != RowKind::speed)
        return nullptr;
    const bool trims = m_kind == RowKind::trim;
    // The region under the pointer; a right-click on its span has selected it already.
    std::optional<QUuid> under;
    // The cast gives null for empty track as well as for a span of another class; `under` then
    // stays empty, which disables the speed and delete items.
    if (const auto* span = dynamic_cast<const SpanView*>(m_spanContainer->spanAt(containerPoint)))
        under = span->ref().id;
    auto menu = newMenu();
    // The commands are held by value: the model's change rebuilds the row, which may
    // remove the span the menu was opened on.
    const std::shared_ptr<const VideoPanelActions> actions = m_actions;
    // Takes a pointer to the member instead of the command itself, so one helper can test the
    // command now and look it up again when the item fires. The reference to `menu` is used only
    // while the menu is being built.
    const auto addCommand = [&](const char* title, std::function<void()> VideoPanelActions::*member) {
        QAction* item = menu->addAction(localized(title));
        const bool available = actions && (actions.get()->*member);
        item->setEnabled(available);
        if (available)
            connect(item, &QAction::triggered, menu.get(), [actions, member] {
                // Copied out before the call, so the callable stays whole even if running it
                // changes the member it came from.
                const std::function<void()> run = actions.get()->*member;
                run();
            });
        return item;
    };
    QAction* add = addCommand(trims ? "Add Trim Region" : "Add Speed Region",
                              trims ? &VideoPanelActions::addTrim : &VideoPanelActions::addSpeed);
    // The keys the Edit menu gives the same commands, shown here as a reminder.
    add->setShortcut(videoCommandKeys(trims ? EditorCommand::addTrimRegion : EditorCommand::addSpeedRegion));
    add->setShortcutVisibleInContextMenu(true);
    // The handlers below capture the model and an id, not the row or a span, and take the menu as
    // their context, so they are disconnected when the menu goes.
    VideoEditorVM* model = m_vm;
    if (!trims) {
        QMenu* speeds = menu->addMenu(localized("Speed"));
        // Points into the model's list and is used only while the menu is built. The handlers copy
        // the id, because a change to the list can leave the pointer dangling.
        const SpeedRegion* region = nullptr;
        for (const SpeedRegion& r : m_vm->speedRegions())
            if (under && r.id == *under)
                region = &r;
        speeds->setEnabled(region != nullptr);
        auto* group = new QActionGroup(speeds);
        // These values are all exact in binary, so the == below is reliable: a region at 1.25
        // checks the third item, and one at 1.1 checks none.
        for (const double speed : {0.5, 0.75, 1.25, 1.5, 2.0, 3.0, 4.0}) {
            QAction* item = speeds->addAction(speedSpanLabel(speed));
            item->setCheckable(true);
            item->setChecked(region && region->speed == speed);
            group->addAction(item);
            if (region)
                connect(item, &QAction::triggered, menu.get(),
                        [model, id = region->id, speed] { model->setSpeedRegionSpeed(id, speed); });
        }
    }
    QAction* remove = menu->addAction(localized(trims ? "Delete Trim Region" : "Delete Speed Region"));
    // Deleting needs a span under the pointer, while adding does not depend on where the click
    // fell.
    remove->setEnabled(under.has_value());
    if (under)
        connect(remove, &QAction::triggered, menu.get(), [model, trims, id = *under] {
            if (trims)
                model->deleteTrimRegion(id);
            else
                model->deleteSpeedRegion(id);
        });
    menu->addSeparator();
    QAction* extract = menu->addAction(localized("Extract Frame for OCR"));
    extract->setEnabled(static_cast<bool>(onExtractFrame));
    // The callback is copied into the handler, so the item does not reach back into the row when
    // it is chosen.
    if (onExtractFrame)
        connect(extract, &QAction::triggered, menu.get(), [run = onExtractFrame] { run(); });
    return menu;
}

std::unique_ptr<QMenu> RowView::makeTrackMenu() {
    auto menu = newMenu();
    VideoEditorVM& vm = *m_vm;
    switch (m_kind) {
    // A missing layout counts as not visible, so the item offers to enable the track.
    // _toggleWebcamTrack repeats the same test, which keeps title and action in step.
    case RowKind::webcam: {
        const bool visible = vm.webcamLayout() && vm.webcamLayout()->visible;
        const bool hasWebcam = vm.webcamPath().has_value();
        addItem(*menu, this, visible ? "Disable Cam Track" : "Enable Cam Track", &RowView::_toggleWebcamTrack,
                hasWebcam);
        addItem(*menu, this, "Hide 5s Here", &RowView::_addWebcamHiddenHere, hasWebcam);
        addItem(*menu, this, "Clear Hidden Segments", &RowView::_clearWebcamHidden, !vm.webcamHiddenRegions().empty());
        break;
    }
    // System audio depends on separate tracks, while the mic row needs only an audio track, the
    // same conditions under which rebuildSpans gives those rows a strip. Clearing depends only on
    // whether there are muted segments.
    case RowKind::systemAudio:
        addItem(*menu, this, vm.systemAudioTrackEnabled() ? "Disable System Track" : "Enable System Track",
                &RowView::_toggleSystemAudioTrack, vm.hasSeparateAudioTracks());
        addItem(*menu, this, "Mute 5s Here", &RowView::_addSystemAudioMuteHere, vm.hasSeparateAudioTracks());
        addItem(*menu, this, "Clear Muted Segments", &RowView::_clearSystemAudioMute,
                !vm.systemAudioMuteRegions().empty());
        break;
    case RowKind::mic:
        addItem(*menu, this, vm.micTrackEnabled() ? "Disable Mic Track" : "Enable Mic Track", &RowView::_toggleMicTrack,
                vm.hasAudioTrack());
        addItem(*menu, this, "Mute 5s Here", &RowView::_addMicMuteHere, vm.hasAudioTrack());
        addItem(*menu, this, "Clear Muted Segments", &RowView::_clearMicMute, !vm.micMuteRegions().empty());
        break;
    // trackMenu admits only the three kinds above; another kind would get an empty menu.
    default: break;
    }
    return menu;
}

std::unique_ptr<QMenu> RowView::makeChapterMenu() {
    auto menu = newMenu();
    const std::optional<QUuid> id = m_contextSegmentId;
    if (id) {
        const std::vector<ChapterSegment>& chapters = m_vm->chapterSegments();
        const auto it = std::find_if(chapters.begin(), chapters.end(), [&](const ChapterSegment& c) { return c.id == *id; });
        // The row's spans are built from normalizedChapters, but this looks in chapterSegments. An
        // id without a match there opens the menu without the preview card.
        if (it != chapters.end()) {
            auto* card = new QWidgetAction(menu.get());
            card->setDefaultWidget(new ChapterMenuPreviewView(*m_vm, *it));
            menu->addAction(card);
            menu->addSeparator();
        }
    }
    QAction* rename = addItem(*menu, this, "Rename Chapter...", &RowView::_renameChapter, id.has_value());
    // With a chapter under the pointer the item is enabled whatever the playhead's position;
    // without one, the playhead has to be far enough from the edges.
    addItem(*menu, this, "Split Chapter", &RowView::_splitChapter, id ? true : canSplitChapterAtPlayhead());
    QAction* remove =
        addItem(*menu, this, "Delete Marker", &RowView::_deleteMarker, id && m_vm->canDeleteChapterMarker(*id));
    // Both items are disabled without a chapter, and the tooltip tells the user why.
    if (!id) {
        rename->setToolTip(localized(kNoChapterTip));
        remove->setToolTip(localized(kNoChapterTip));
    }
    menu->addSeparator();
    QMenu* styles = menu->addMenu(localized("Chapter Display"));
    // Tooltip visibility belongs to each QMenu, so the setting made in newMenu does not carry over
    // to this submenu.
    styles->setToolTipsVisible(true);
    auto* group = new QActionGroup(styles);
    for (VideoChapterDisplayStyle style : VideoChapterDisplayStyles::allCases()) {
        QAction* item = styles->addAction(VideoChapterDisplayStyles::displayName(style));
        item->setCheckable(true);
        item->setChecked(style == m_chapterDisplayStyle);
        // The raw form travels with the item and is turned back into a style by _setDisplayStyle,
        // which rejects what it cannot read.
        item->setData(VideoChapterDisplayStyles::toRaw(style));
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { _setDisplayStyle(item->data()); });
    }
    return menu;
}

std::unique_ptr<QMenu> RowView::makeRecordingMenu() {
    auto menu = newMenu();
    // Tested at the same contextTime that _splitRecordingHere reads when the item fires. A clicked
    // time stays fixed while the menu is open; the playhead fallback is read afresh.
    const bool can = m_vm->canSplitRecording(contextTime());
    QAction* split = addItem(*menu, this, "Split Here", &RowView::_splitRecordingHere, can);
    if (!can)
        split->setToolTip(localized("Too close to a segment edge to split"));
    return menu;
}

bool RowView::canSplitChapterAtPlayhead() const {
    const double d = m_vm->duration();
    // Two margins of 0.05 leave no room in a movie of 0.1 s or less. Written as a negation so that
    // a NaN duration is refused too.
    if (!(d > 0.1))
        return false;
    const double t = std::max(std::min(m_vm->playheadPosition(), d), 0.0);
    // Both bounds are strict. In a 10 s movie a playhead at 0.03 is refused, one at 5 passes, and
    // one at 9.97 is refused.
    if (!(kSplitMargin < t && t < d - kSplitMargin))
        return false;
    // With no chapters stored there is no inner edge to keep away from, so the movie's own ends
    // decide alone.
    if (m_vm->chapterSegments().empty())
        return true;
    const std::optional<ChapterSegment> c = m_vm->chapter(t);
    // The same margin applies inside the chapter: from 2 to 6 s, a playhead at 2.03 is too close
    // and one at 2.1 is accepted.
    return c && c->startSec + kSplitMargin < t && t < c->endSec - kSplitMargin;
}

// The time the menu was opened on or, when none was recorded, wherever the playhead is at the
// moment of the call.
double RowView::contextTime() const { return m_contextTimeSec.value_or(m_vm->playheadPosition()); }

// Shared by the hide and mute actions, which differ only in the call that stores the range. When
// the model finds no range around the time, nothing is added.
void RowView::addRegionHere(const std::function<void(double, double)>& add) {
    if (const std::optional<TimeSpan> range = m_vm->rangeCentered(contextTime(), kAddedRangeLength))
        add(range->start, range->end);
}

void RowView::_toggleWebcamTrack() {
    const bool visible = m_vm->webcamLayout() && m_vm->webcamLayout()->visible;
    m_vm->setWebcamVisible(!visible, true);
}

void RowView::_addWebcamHiddenHere() {
    addRegionHere([this](double s, double e) { m_vm->addWebcamHiddenRegion(s, e); });
}

void RowView::_clearWebcamHidden() { m_vm->clearWebcamHiddenRegions(); }

void RowView::_toggleSystemAudioTrack() { m_vm->setSystemAudioTrackEnabled(!m_vm->systemAudioTrackEnabled(), true); }

void RowView::_addSystemAudioMuteHere() {
    // Tested again here because the action runs later than the test that enabled its item.
    if (!m_vm->hasSeparateAudioTracks())
        return;
    addRegionHere([this](double s, double e) { m_vm->addSystemAudioMuteRegion(s, e); });
}

void RowView::_clearSystemAudioMute() { m_vm->clearMuteRegions(AudioTrack::systemAudio); }

void RowView::_toggleMicTrack() { m_vm->setMicTrackEnabled(!m_vm->micTrackEnabled(), true); }

void RowView::_addMicMuteHere() {
    addRegionHere([this](double s, double e) { m_vm->addMicMuteRegion(s, e); });
}

void RowView::_clearMicMute() { m_vm->clearMuteRegions(AudioTrack::microphone); }

void RowView::_renameChapter() {
    const std::vector<ChapterSegment>& chapters = m_vm->chapterSegments();
    // Looked up again by id, since the chapters may have changed while the menu was open. No id
    // and a vanished chapter both end in the beep.
    const auto it = m_contextSegmentId ? std::find_if(chapters.begin(), chapters.end(),
                                                      [&](const ChapterSegment& c) { return c.id == *m_contextSegmentId; })
                                       : chapters.end();
    if (it == chapters.end()) {
        appBeeper().beep();
        return;
    }
    VideoChapterRenameSheet::present(*it, *m_vm, window());
}

void RowView::_splitChapter() {
    // The id only says which chapter to split; the cut is made at the playhead, not at the point
    // that was right-clicked.
    if (m_contextSegmentId)
        m_vm->splitChapter(*m_contextSegmentId, m_vm->playheadPosition(), false, true);
    else
        m_vm->splitChapterAtPlayhead();
}

void RowView::_deleteMarker() {
    if (m_contextSegmentId)
        m_vm->deleteChapterMarker(*m_contextSegmentId);
}

void RowView::_setDisplayStyle(const QVariant& rawValue) {
    // Only a string can hold a raw style; other data, or a string that names no style, leaves the
    // display as it is.
    if (rawValue.typeId() != QMetaType::QString)
        return;
    const std::optional<VideoChapterDisplayStyle> style = VideoChapterDisplayStyles::fromRaw(rawValue.toString());
    if (!style)
        return;
    // Set before applyChapterDisplayStyle, which hands this member to each chapter span.
    m_chapterDisplayStyle = *style;
    // This row restyles at once; the notification reaches every other observer.
    applyChapterDisplayStyle();
    // Must store the choice: reloadChapterDisplayStyle reads current() on a later turn and would
    // bring the old style back if it were not saved.
    VideoChapterDisplayStyles::setCurrent(*style);
}

void RowView::_splitRecordingHere() { m_vm->splitRecording(contextTime()); }

} // namespace vesk

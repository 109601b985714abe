/*
 * Shows a block for each track the editor offers, with a switch, an add button and the list of its
 * disabled ranges. TracksSection listens to the editor, takes a snapshot of what should be visible
 * and replaces the TrackBlockView widgets when the snapshot differs from the last one. A view is
 * built once from the model and has no signals from it, so changed ranges appear through a new
 * view. Clicks go through TrackBlocks to the editor and come back as its change signals.
 */
#include "video/effects/TracksSection.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/SymbolIcon.h"
#include "video/effects/SettingsRowWidgets.h"
#include "video/model/VideoEditorVM.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {
namespace {

// The icon is drawn with the button's own palette, so the button has to exist first.
QToolButton* trackSymbolButton(const char* symbol, QWidget* parent, QSize size) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(QString::fromLatin1(symbol), button->palette(), size));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Reads the block's state once, at construction. m_rangeLabels and m_deleteButtons are filled
// together, so one index names the same region in both.
TrackBlockView::TrackBlockView(VideoEditorVM& vm, TrackBlock block, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_block(block) {
    const TrackBlocks::Info& info = TrackBlocks::info(block);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* header = detail::plainRow();
    m_toggle = new QCheckBox(localized(info.title), this);
    m_toggle->setChecked(TrackBlocks::isEnabled(vm, block));
    header->addWidget(m_toggle);
    header->addStretch(1);
    m_add = trackSymbolButton(info.symbol, this, QSize(14, 14));
    m_add->setToolTip(localized(info.help));
    m_add->setAccessibleName(localized(info.help));
    header->addWidget(m_add);
    column->addLayout(header);

    auto* list = new QVBoxLayout;
    list->setSpacing(4);
    const std::vector<TrackDisabledRegion>& regions = TrackBlocks::regions(vm, block);
    if (regions.empty()) {
        // This label is made only when there are no ranges; with ranges the list starts at the
        // first row.
        m_empty = new QLabel(localized(info.emptyText), this);
        m_empty->setFont(captionFont(m_empty->font()));
        m_empty->setForegroundRole(QPalette::PlaceholderText);
        list->addWidget(m_empty);
    }
    for (const TrackDisabledRegion& region : regions) {
        auto* row = detail::plainRow();
        auto* text = new QLabel(TrackBlocks::rangeText(region), this);
        text->setFont(captionFont(text->font()));
        row->addWidget(text);
        row->addStretch(1);
        QToolButton* trash = trackSymbolButton("trash", this, QSize(12, 12));
        trash->setAccessibleName(localized("Delete"));
        row->addWidget(trash);
        list->addLayout(row);
        m_rangeLabels.push_back(text);
        m_deleteButtons.push_back(trash);
        // The click comes long after this loop, when the reference to the region may no longer be
        // valid, so the handler keeps the id by value.
        const QUuid id = region.id;
        connect(trash, &QToolButton::clicked, this, [this, id] { TrackBlocks::deleteRegion(m_vm, m_block, id); });
    }
    column->addLayout(list);

    connect(m_toggle, &QCheckBox::clicked, this, [this](bool on) {
        // setEnabled may change the model and lead TracksSection::refresh to retire this view. The
        // guard turns null if the check box is destroyed meanwhile. The check box is a child of
        // the view, so while it lives m_vm and m_block can still be read.
        QPointer<QCheckBox> toggle = m_toggle;
        TrackBlocks::setEnabled(m_vm, m_block, on);
        // A switch the model refused (no separate tracks, nothing to change) shows the
        // model's state again.
        if (toggle)
            toggle->setChecked(TrackBlocks::isEnabled(m_vm, m_block));
    });
    connect(m_add, &QToolButton::clicked, this, [this] { TrackBlocks::addRangeAtPlayhead(m_vm, m_block); });
}

TracksSection::TracksSection(VideoEditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    // These signals cover which blocks are offered, their switches and their ranges. Several may
    // fire for one change; refresh then finds an equal snapshot and returns early.
    for (auto signal : {&VideoEditorVM::hasAudioTrackChanged, &VideoEditorVM::hasSeparateAudioTracksChanged,
                        &VideoEditorVM::webcamLayoutChanged, &VideoEditorVM::systemAudioTrackEnabledChanged,
                        &VideoEditorVM::micTrackEnabledChanged, &VideoEditorVM::webcamHiddenRegionsChanged,
                        &VideoEditorVM::systemAudioMuteRegionsChanged, &VideoEditorVM::micMuteRegionsChanged})
        connect(&m_vm, signal, this, &TracksSection::refresh);
    refresh();
}

// The three lists run in parallel: enabled[1] and regions[1] belong to blocks[1]. The regions are
// copied, so a later change in the editor can be told from what is shown.
TracksSection::Shown TracksSection::current() const {
    Shown shown;
    shown.blocks = TrackBlocks::shown(m_vm);
    for (const TrackBlock block : shown.blocks) {
        shown.enabled.push_back(TrackBlocks::isEnabled(m_vm, block));
        shown.regions.push_back(TrackBlocks::regions(m_vm, block));
    }
    return shown;
}

void TracksSection::refresh() {
    // One added mute range is enough to make the snapshots differ, and then each block is rebuilt,
    // not only the one that changed. With no views yet, the comparison is skipped and the build
    // runs.
    Shown now = current();
    // A layout change that leaves the Cam switch as it was (a scale drag) rebuilds nothing.
    if (!m_blocks.empty() && now == m_shown)
        return;
    m_shown = std::move(now);
    for (TrackBlockView* view : m_blocks) {
        m_column->removeWidget(view);
        view->hide();
        // refresh can run inside a click on a button of this very view, so the view must outlive
        // the handler and is deleted later from the event loop.
        view->deleteLater();
    }
    m_blocks.clear();
    for (const TrackBlock block : m_shown.blocks) {
        auto* view = new TrackBlockView(m_vm, block, this);
        m_column->addWidget(view);
        m_blocks.push_back(view);
    }
}

// Null when the block is not shown. The next rebuild replaces the views, so a returned pointer
// should not be kept across a model change.
TrackBlockView* TracksSection::blockView(TrackBlock block) const {
    for (TrackBlockView* view : m_blocks)
        if (view->block() == block)
            return view;
    return nullptr;
}

std::vector<TrackBlock> TracksSection::shownBlocks() const { return m_shown.blocks; }

} // namespace vesk

#include "moc_TracksSection.cpp"

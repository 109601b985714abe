#pragma once

#include "video/effects/model/TrackBlocks.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class VideoEditorVM;

// One track's block of the Tracks section: its switch, its five-second button and its
// list of ranges (or the empty text), each range with its delete button.
class TrackBlockView final : public QWidget {
    Q_OBJECT

public:
    TrackBlockView(VideoEditorVM& vm, TrackBlock block, QWidget* parent);

    TrackBlock block() const { return m_block; }
    QCheckBox* toggle() const { return m_toggle; }
    QToolButton* addButton() const { return m_add; }
    QLabel* emptyLabel() const { return m_empty; }
    // The rows' range texts and delete buttons, in list order.
    const std::vector<QLabel*>& rangeLabels() const { return m_rangeLabels; }
    const std::vector<QToolButton*>& deleteButtons() const { return m_deleteButtons; }

private:
    VideoEditorVM& m_vm;
    TrackBlock m_block;
    QCheckBox* m_toggle;
    QToolButton* m_add;
    QLabel* m_empty = nullptr;
    std::vector<QLabel*> m_rangeLabels;
    std::vector<QToolButton*> m_deleteButtons;
};

// The "Tracks" section's content: the blocks of the webcam, the system audio and the
// microphone that the recording has, top to bottom. It builds them again when what they
// show changes; the old ones go later, so a button is never deleted under its own click.
class TracksSection final : public QWidget {
    Q_OBJECT

public:
    explicit TracksSection(VideoEditorVM& vm, QWidget* parent = nullptr);

    // The block of `block`, or null when it is not shown.
    TrackBlockView* blockView(TrackBlock block) const;
    std::vector<TrackBlock> shownBlocks() const;

private:
    void refresh();

    struct Shown {
        std::vector<TrackBlock> blocks;
        std::vector<bool> enabled;
        std::vector<std::vector<TrackDisabledRegion>> regions;
        bool operator==(const Shown&) const = default;
    };
    Shown current() const;

    VideoEditorVM& m_vm;
    QVBoxLayout* m_column;
    std::vector<TrackBlockView*> m_blocks;
    Shown m_shown;
};

} // namespace vesk

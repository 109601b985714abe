#pragma once

#include "video/TimeRangeRecords.h"
#include "layers/CodableColor.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

class Cfg;
class VideoEditorVM;
class VideoEffectsPanelModel;

// What the Chapter section decides, without widgets: the order and the matching of the
// chapters, the texts and colours of their cards, and every read and write of a card's
// controls. A card keeps a copy of its chapter, but each read and write looks the chapter
// up again by id: the copy can be stale, and serves only once the chapter has gone.
class ChapterSectionModel {
public:
    explicit ChapterSectionModel(VideoEffectsPanelModel& panel);

    VideoEditorVM& vm() const;
    VideoEffectsPanelModel& panel() const { return m_panel; }

    // Sorted by start, then end; equal chapters keep their stored order.
    static std::vector<ChapterSegment> ordered(std::vector<ChapterSegment> chapters);
    std::vector<ChapterSegment> orderedChapters() const;
    // "0:30 – 1:00".
    static QString rangeText(double startSec, double endSec);
    static QString rangeText(const ChapterSegment& chapter) { return rangeText(chapter.startSec, chapter.endSec); }
    // The chapters whose display title, 1-based number in the full list or range text
    // contains the query (trimmed, any case, taken literally); all of them for a blank one.
    std::vector<ChapterSegment> filteredChapters(const QString& query) const;
    std::vector<ChapterSegment> filteredChapters() const;

    // "Split Chapter (Ctrl+B)" with the command's letter, "Split Chapter" without one.
    static QString splitChapterHelp(const std::optional<QString>& letter);
    static QString splitChapterHelp(const Cfg& cfg);

    // Read afresh from the model.
    std::optional<ChapterSegment> stored(const QUuid& id) const;
    // The chapter's own colour, else its palette colour; system teal when neither reads.
    CodableColor chapterDisplayColor(const ChapterSegment& card) const;
    // The first chapter's display colour, system teal without chapters.
    CodableColor allChaptersDisplayColor() const;
    bool isSelected(const QUuid& id) const;

    // The card's bindings: the stored chapter, else the Part's fallbacks.
    bool skipped(const ChapterSegment& card) const;
    QString title(const ChapterSegment& card) const;
    double startSec(const ChapterSegment& card) const;
    double endSec(const ChapterSegment& card) const;
    QString headerTitle(const ChapterSegment& card) const;

    // The same title and colour for a chapter at a known position in chapter order: the
    // section reads the order once per publication instead of once per card.
    QString displayTitle(const ChapterSegment& chapter, std::size_t position) const;
    CodableColor displayColor(const ChapterSegment& chapter, std::size_t position) const;

    // Card actions, all through the model's own operations.
    void setSkipped(const QUuid& id, bool skipped);
    void setTitle(const QUuid& id, const QString& text);
    // The other end is the stored one; a value that would leave the chapter shorter than
    // 0.1 s changes nothing (the model refuses it).
    void setStart(const ChapterSegment& card, double value);
    void setEnd(const ChapterSegment& card, double value);
    void pickColor(const QUuid& id, const CodableColor& picked);
    void resetColor(const QUuid& id);
    void selectChapter(const QUuid& id);
    void goToChapterStart(const ChapterSegment& card);
    void splitChapterAtPlayhead(const QUuid& id);
    void deleteChapterMarker(const QUuid& id);

    // Batch actions over the matching chapters.
    void renameMatchingChapters();
    void setMatchingChaptersSkipped(bool skipped);
    void pickAllColors(const CodableColor& picked);
    void resetAllColors();

private:
    static std::vector<double> components(const CodableColor& color);

    VideoEffectsPanelModel& m_panel;
};

} // namespace vesk

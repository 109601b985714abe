// Chapters: the gap-free reading every view displays, the lookup of the chapter at a
// time, displayed titles and colours, and every edit of the chapter list.

#include "video/model/VideoEditorVM.h"

#include "foundation/Localization.h"
#include "video/RegionLists.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// A split point must lie more than this inside the movie and inside the chapter.
constexpr double kChapterSplitMargin = 0.05;
// Movies this short or shorter cannot be split.
constexpr double kShortestSplittableChapterMovie = 0.1;
// Chapters keep at least this length through range and edge moves.
constexpr double kShortestMovedChapter = 0.1;
// Shorter pieces of the tiled reading are left out.
constexpr double kShortestTiledChapter = 0.001;
// The longest title a single rename stores, in user-perceived characters.
constexpr int kLongestChapterTitle = 80;
// Movies this short or shorter get no opening defaults.
constexpr double kShortestMovieForChapterDefaults = 0.05;

// Both tests are strict, so a NaN time never splits, and a chapter of 0.1 s or less has no split
// point at all, not even its midpoint.
bool chapterSplits(const ChapterSegment& chapter, double time) {
    return time > chapter.startSec + kChapterSplitMargin && time < chapter.endSec - kChapterSplitMargin;
}

// Start order: by start, then by end, keeping stored order for ties.
std::vector<ChapterSegment> chaptersInStartOrder(std::vector<ChapterSegment> chapters) {
    std::stable_sort(chapters.begin(), chapters.end(), [](const ChapterSegment& a, const ChapterSegment& b) {
        if (a.startSec != b.startSec)
            return a.startSec < b.startSec;
        return a.endSec < b.endSec;
    });
    return chapters;
}

// The place of a chapter in start order, counted from 0, which can differ from its index in the
// stored list. Default titles, palette colours and the rule that the first chapter cannot be
// deleted all rest on it. An id that is not in the list gives nullopt.
std::optional<std::size_t> chapterStartPosition(const std::vector<ChapterSegment>& chapters, const QUuid& id) {
    const std::vector<ChapterSegment> ordered = chaptersInStartOrder(chapters);
    for (std::size_t i = 0; i < ordered.size(); ++i)
        if (ordered[i].id == id)
            return i;
    return std::nullopt;
}

// Returns an iterator into the list passed in, so an edit through it changes that list, usually a
// working copy. It is end() for an unknown id, and inserting or erasing may invalidate it.
std::vector<ChapterSegment>::iterator firstChapterWithId(std::vector<ChapterSegment>& chapters, const QUuid& id) {
    return std::find_if(chapters.begin(), chapters.end(), [&](const ChapterSegment& c) { return c.id == id; });
}

// The first `count` user-perceived characters of `text`: a cut never falls inside a
// surrogate pair or between a letter and its combining marks.
QString firstGraphemes(const QString& text, int count) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    // The end of the text counts as a boundary too. A text with fewer than `count` characters runs
    // out of boundaries first and comes back whole.
    while (boundaries.toNextBoundary() != -1) {
        if (++seen == count)
            return text.left(boundaries.position());
    }
    return text;
}

// Needed even after normalizedChapterColor: std::clamp turns infinities into 0 or 1 but passes NaN
// through unchanged.
bool isFiniteChapterColor(const CodableColor& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

} // namespace

// ----- Reading -------------------------------------------------------------------------------------

const std::array<CodableColor, 8>& VideoEditorVM::chapterPalette() {
    static const std::array<CodableColor, 8> palette{{
        {0.0, 0.78, 0.92, 1.0},
        {1.0, 0.42, 0.32, 1.0},
        {0.58, 0.72, 1.0, 1.0},
        {0.98, 0.72, 0.22, 1.0},
        {0.47, 0.86, 0.48, 1.0},
        {0.84, 0.55, 1.0, 1.0},
        {1.0, 0.54, 0.77, 1.0},
        {0.42, 0.78, 1.0, 1.0},
    }};
    return palette;
}

// Fewer than three components mean no colour of its own, the same as nullopt, and components after
// the fourth are ignored. {2, -1, 0.5} becomes {1, 0, 0.5, 1}: each value is clamped and a missing
// alpha is opaque.
std::optional<CodableColor> VideoEditorVM::normalizedChapterColor(const std::optional<std::vector<double>>& rgba) {
    if (!rgba || rgba->size() < 3)
        return std::nullopt;
    const std::vector<double>& c = *rgba;
    const auto unit = [](double value) { return std::clamp(value, 0.0, 1.0); };
    return CodableColor{unit(c[0]), unit(c[1]), unit(c[2]), c.size() == 3 ? 1.0 : unit(c[3])};
}

double VideoEditorVM::clampedToMovie(double time) const {
    const double duration = effectiveRegionDuration(m_duration);
    return time >= 0 ? std::min(time, duration) : 0.0; // NaN fails the test and gives 0
}

std::vector<ChapterSegment> VideoEditorVM::normalizedChapters() const {
    const double duration = effectiveRegionDuration(m_duration);
    std::vector<ChapterSegment> tiled = normalizedChapterSegments(m_chapterSegments, duration);
    if (tiled.empty())
        return tiled;
    // Each chapter is stretched to the start of the next, the first back to 0 and the last to the
    // movie's end. A normalized list of 1–3 and 5–8 in a 10 s movie reads as 0–5 and 5–10. Only
    // this copy changes; the stored chapters keep their own times.
    tiled.front().startSec = 0;
    for (std::size_t i = 0; i + 1 < tiled.size(); ++i)
        tiled[i].endSec = tiled[i + 1].startSec;
    tiled.back().endSec = duration;
    // Has to come after the stretching, which settles the final lengths.
    std::erase_if(tiled, [](const ChapterSegment& c) { return c.endSec - c.startSec <= kShortestTiledChapter; });
    return tiled;
}

std::vector<ChapterSegment> VideoEditorVM::activeChapters() const {
    std::vector<ChapterSegment> chapters = normalizedChapters();
    // Skipped chapters go only after the tiling, so their neighbours do not grow into the skipped
    // time and the result can have holes.
    std::erase_if(chapters, [](const ChapterSegment& c) { return c.isSkipped; });
    return chapters;
}

std::optional<ChapterSegment> VideoEditorVM::chapter(double time) const {
    return chapter(normalizedChapters(), time, m_duration);
}

std::optional<ChapterSegment> VideoEditorVM::chapter(const std::vector<ChapterSegment>& normalized, double time,
                                                     double duration) {
    if (!std::isfinite(time))
        return std::nullopt;
    // Times outside the movie are read as its nearest end: -2 looks up 0, and a time past the end
    // looks up the end itself.
    const double x = std::max(std::min(time, duration), 0.0);
    // Ranges are half-open, so a shared boundary belongs to the later chapter: with 0–4 and 4–10,
    // time 4 finds the second.
    for (const ChapterSegment& c : normalized)
        if (c.startSec <= x && x < c.endSec)
            return c;
    // Catches what the half-open test cannot, above all the movie's very end: with 0–4 and 4–10,
    // time 10 lies in no range but matches the end of the second. Going backwards prefers the
    // latest chapter that ends there.
    for (auto it = normalized.rbegin(); it != normalized.rend(); ++it)
        if (std::abs(it->endSec - x) <= kChapterEndLookupTolerance)
            return *it;
    return std::nullopt;
}

bool VideoEditorVM::canDeleteChapterMarker(const QUuid& id) const {
    // The first chapter in start order has no predecessor to take over its time.
    // deleteChapterMarker refuses the same cases.
    const auto position = chapterStartPosition(m_chapterSegments, id);
    return position && *position > 0;
}

QString VideoEditorVM::chapterTitle(const ChapterSegment& chapter) const {
    if (chapter.title) {
        const QString trimmed = chapter.title->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    // A missing or blank title falls back to the chapter's number, counted over the stored list
    // with skipped chapters included. The number is not stored, so it shifts when an earlier
    // chapter is added or removed.
    const std::size_t n = chapterStartPosition(m_chapterSegments, chapter.id).value_or(0) + 1;
    return localized("Chapter %1").arg(n);
}

CodableColor VideoEditorVM::chapterColor(const ChapterSegment& chapter) const {
    if (chapter.colorRGBA) {
        const CodableColor& c = *chapter.colorRGBA;
        if (auto own = normalizedChapterColor(std::vector<double>{c.r, c.g, c.b, c.a}))
            return *own;
    }
    // The colour follows the position, not the chapter, and wraps after eight: the ninth chapter
    // (i = 8) gets the first palette entry again.
    const std::size_t i = chapterStartPosition(m_chapterSegments, chapter.id).value_or(0);
    return chapterPalette()[i % chapterPalette().size()];
}

// ----- Splitting ------------------------------------------------------------------------------------

bool VideoEditorVM::splitChapter(double time, bool beepOnFailure) {
    const auto refuse = [&] {
        if (beepOnFailure)
            beep();
        return false;
    };
    // Written as a negated conjunction so that a NaN time or duration is refused as well. In a 10
    // s movie the time must lie strictly between 0.05 and 9.95.
    if (!(m_duration > kShortestSplittableChapterMovie && time > kChapterSplitMargin && time < m_duration - kChapterSplitMargin))
        return refuse();
    // Without chapters the whole movie counts as one, so the first split creates two and selects
    // the later one.
    if (m_chapterSegments.empty()) {
        recordUndoStep();
        const ChapterSegment first{QUuid::createUuid(), 0, time, std::nullopt, std::nullopt, false};
        const ChapterSegment second{QUuid::createUuid(), time, m_duration, std::nullopt, std::nullopt, false};
        setChapterSegments({first, second});
        select(RegionKind::chapter, second.id);
        return true;
    }
    // Searches the stored ranges, not the tiled reading, so a time in a gap between chapters is
    // refused. If chapters overlap, the first in stored order is cut.
    for (std::size_t i = 0; i < m_chapterSegments.size(); ++i) {
        if (chapterSplits(m_chapterSegments[i], time)) {
            splitChapterAtIndex(i, time);
            return true;
        }
    }
    return refuse();
}

bool VideoEditorVM::splitChapter(const QUuid& id, double time, bool atMidpoint, bool beepOnFailure) {
    const auto found = std::find_if(m_chapterSegments.begin(), m_chapterSegments.end(),
                                    [&](const ChapterSegment& c) { return c.id == id; });
    if (found != m_chapterSegments.end()) {
        const double midpoint = (found->startSec + found->endSec) / 2;
        double at = atMidpoint ? midpoint : clampedToMovie(time);
        // A time that does not fit this chapter is replaced by its midpoint: for 2–6 and a time of
        // 9 the cut falls at 4. The call therefore fails only for an unknown id or a chapter too
        // short to split even in the middle.
        if (!chapterSplits(*found, at))
            at = midpoint;
        if (chapterSplits(*found, at)) {
            splitChapterAtIndex(static_cast<std::size_t>(found - m_chapterSegments.begin()), at);
            return true;
        }
    }
    if (beepOnFailure)
        beep();
    return false;
}

// `index` refers to the stored list, and the caller must already have checked the time with
// chapterSplits; nothing is checked again here.
void VideoEditorVM::splitChapterAtIndex(std::size_t index, double time) {
    recordUndoStep();
    std::vector<ChapterSegment> chapters = m_chapterSegments;
    ChapterSegment& cut = chapters[index];
    // Built before the cut chapter's end is overwritten, because it takes over that end: 2–6 cut
    // at 3 gives 2–3 and 3–6. The new piece inherits the skipped flag but neither title nor
    // colour. `cut` must not be used after the insert, which may move the elements.
    const ChapterSegment piece{QUuid::createUuid(), time, cut.endSec, std::nullopt, std::nullopt, cut.isSkipped};
    cut.endSec = time;
    chapters.insert(chapters.begin() + static_cast<std::ptrdiff_t>(index) + 1, piece);
    setChapterSegments(std::move(chapters));
    select(RegionKind::chapter, piece.id);
}

bool VideoEditorVM::splitChapterAtPlayhead() {
    const double t = clampedToMovie(m_playheadPosition);
    // The attempts run from the most exact to the loosest and stay silent until the last, so one
    // call beeps at most once. The first needs a stored chapter that can be cut right at the
    // playhead.
    if (splitChapter(t, false))
        return true;
    // From here on the split by id may move to the chapter's midpoint, so a selected chapter can
    // be cut even when the playhead is elsewhere.
    if (m_selectedRegionId && m_selectedRegionId->kind == RegionKind::chapter &&
        splitChapter(m_selectedRegionId->id, t, false, false))
        return true;
    // Uses the tiled reading, so a playhead in a gap still finds the chapter displayed there.
    if (const auto under = chapter(t); under && splitChapter(under->id, t, false, false))
        return true;
    if (!m_chapterSegments.empty())
        return splitChapter(chaptersInStartOrder(m_chapterSegments).front().id, t, true, true);
    // Reached only when there are no chapters and the playhead is too close to either end of the
    // movie; the middle then serves as the split point.
    if (m_duration > kShortestSplittableChapterMovie)
        return splitChapter(m_duration / 2, true);
    beep();
    return false;
}

// ----- Markers and moves ----------------------------------------------------------------------------

bool VideoEditorVM::deleteChapterMarker(const QUuid& id) {
    const std::vector<ChapterSegment> ordered = chaptersInStartOrder(m_chapterSegments);
    const auto position =
        std::find_if(ordered.begin(), ordered.end(), [&](const ChapterSegment& c) { return c.id == id; });
    if (position == ordered.end() || position == ordered.begin()) {
        beep();
        return false;
    }
    const ChapterSegment removed = *position;
    const ChapterSegment previous = *(position - 1);
    recordUndoStep();
    // The previous chapter keeps its start, title, colour and skipped flag and takes the removed
    // one's end: 0–4 and 4–9 become 0–9. Its id was just read from this same list, so the lookup
    // cannot miss.
    std::vector<ChapterSegment> chapters = m_chapterSegments;
    *firstChapterWithId(chapters, previous.id) = ChapterSegment{previous.id,          previous.startSec, removed.endSec,
                                                         previous.title,       previous.colorRGBA,
                                                         previous.isSkipped};
    std::erase_if(chapters, [&](const ChapterSegment& c) { return c.id == removed.id; });
    setChapterSegments(std::move(chapters));
    // A selection on the removed chapter passes to the one that absorbed it; any other selection
    // is left alone.
    if (m_selectedRegionId == RegionRef{RegionKind::chapter, removed.id})
        select(RegionKind::chapter, previous.id);
    return true;
}

void VideoEditorVM::updateChapterRange(const QUuid& id, double start, double end) {
    std::vector<ChapterSegment> chapters = m_chapterSegments;
    const auto found = firstChapterWithId(chapters, id);
    if (found == chapters.end())
        return;
    // Clamping comes before the length check, so a range pushed mostly outside the movie is judged
    // by what remains: -1 to 0.05 becomes 0–0.05 and is ignored. This method records no undo step
    // itself.
    const double s = clampedToMovie(start);
    const double e = clampedToMovie(end);
    if (e - s < kShortestMovedChapter)
        return;
    found->startSec = s;
    found->endSec = e;
    setChapterSegments(normalizedChapterSegments(chapters, m_duration));
}

bool VideoEditorVM::moveChapterEdge(const QUuid& id, bool leading, double time) {
    const std::vector<ChapterSegment> ordered = chaptersInStartOrder(m_chapterSegments);
    const auto position =
        std::find_if(ordered.begin(), ordered.end(), [&](const ChapterSegment& c) { return c.id == id; });
    if (position == ordered.end())
        return false;
    const auto j = static_cast<std::size_t>(position - ordered.begin());
    // Only an edge shared by two chapters can move. The leading edge of the first and the trailing
    // edge of the last have no neighbour to give or take time.
    if (leading ? j == 0 : j + 1 == ordered.size())
        return false;
    const ChapterSegment& left = leading ? ordered[j - 1] : ordered[j];
    const ChapterSegment& right = leading ? ordered[j] : ordered[j + 1];
    // The boundary must leave both chapters at least 0.1 s. With 0–4 and 4–10 it stays within 0.1
    // and 9.9, so a drag to 12 stops at 9.9.
    const double lo = left.startSec + kShortestMovedChapter;
    const double hi = right.endSec - kShortestMovedChapter;
    // Together the two are too short to keep the minimum on both sides, so no boundary would fit.
    if (hi < lo)
        return false;
    double boundary = std::min(clampedToMovie(time), hi);
    if (boundary < lo)
        boundary = lo;
    std::vector<ChapterSegment> chapters = m_chapterSegments;
    // Looked up by id because positions in the sorted copy need not match the stored order. `left`
    // and `right` refer to that copy and stay valid during the edit.
    const auto leftStored = firstChapterWithId(chapters, left.id);
    const auto rightStored = firstChapterWithId(chapters, right.id);
    if (leftStored == chapters.end() || rightStored == chapters.end())
        return false;
    // Both sides get the same value, which also closes a gap or overlap there was between them.
    leftStored->endSec = boundary;
    rightStored->startSec = boundary;
    setChapterSegments(normalizedChapterSegments(chapters, m_duration));
    select(RegionKind::chapter, id);
    return true;
}

// ----- Titles, skipping and colours -----------------------------------------------------------------

void VideoEditorVM::renameChapter(const QUuid& id, const std::optional<QString>& title) {
    std::vector<ChapterSegment> chapters = m_chapterSegments;
    const auto found = firstChapterWithId(chapters, id);
    if (found == chapters.end()) {
        beep();
        return;
    }
    // A missing and an empty title both end as nullopt, which brings back the numbered default.
    const QString cut = firstGraphemes(title.value_or(QString()), kLongestChapterTitle);
    const std::optional<QString> newTitle = cut.isEmpty() ? std::nullopt : std::optional<QString>(cut);
    // Compared before the undo step, so storing the same title again leaves no empty step in the
    // history.
    if (newTitle == found->title)
        return;
    recordUndoStep();
    found->title = newTitle;
    setChapterSegments(std::move(chapters));
}

void VideoEditorVM::renameChapters(const std::vector<QUuid>& ids, const std::optional<QString>& title) {
    const QSet<QUuid> wanted(ids.begin(), ids.end());
    if (wanted.isEmpty())
        return;
    const QString base = title.value_or(QString()).trimmed();
    std::vector<ChapterSegment> working = m_chapterSegments;
    bool wrote = false;
    int n = 1;
    // Numbers follow start order among the chosen chapters only, whatever the order of `ids`:
    // "Part" on the second and fifth chapters gives "Part 1" and "Part 2".
    for (const ChapterSegment& c : chaptersInStartOrder(m_chapterSegments)) {
        if (!wanted.contains(c.id))
            continue;
        const std::optional<QString> newTitle =
            base.isEmpty() ? std::nullopt : std::optional<QString>(base + u' ' + QString::number(n));
        // Counts a chapter even if its title already matches, so that the later ones keep their
        // right numbers.
        ++n;
        const auto stored = firstChapterWithId(working, c.id);
        if (stored->title != newTitle) {
            stored->title = newTitle;
            wrote = true;
        }
    }
    if (!wrote)
        return;
    recordUndoStep();
    setChapterSegments(std::move(working));
}

void VideoEditorVM::setChapterSkipped(const QUuid& id, bool skipped) {
    std::vector<ChapterSegment> chapters = m_chapterSegments;
    const auto found = firstChapterWithId(chapters, id);
    if (found == chapters.end()) {
        beep();
        return;
    }
    if (found->isSkipped == skipped)
        return;
    recordUndoStep();
    found->isSkipped = skipped;
    setChapterSegments(std::move(chapters));
}

void VideoEditorVM::setChaptersSkipped(const std::vector<QUuid>& ids, bool skipped) {
    const QSet<QUuid> wanted(ids.begin(), ids.end());
    if (wanted.isEmpty())
        return;
    std::vector<ChapterSegment> chapters = m_chapterSegments;
    bool changes = false;
    // The whole set changes under a single undo step, and none is recorded if every chosen chapter
    // already has the flag. Unknown ids are passed over without a beep.
    for (ChapterSegment& c : chapters) {
        if (wanted.contains(c.id) && c.isSkipped != skipped) {
            c.isSkipped = skipped;
            changes = true;
        }
    }
    if (!changes)
        return;
    recordUndoStep();
    setChapterSegments(std::move(chapters));
}

void VideoEditorVM::setChapterColor(const QUuid& id, const std::optional<std::vector<double>>& rgba) {
    std::vector<ChapterSegment> chapters = m_chapterSegments;
    const auto found = firstChapterWithId(chapters, id);
    if (found == chapters.end()) {
        beep();
        return;
    }
    const std::optional<CodableColor> color = normalizedChapterColor(rgba);
    // A colour the project file cannot hold is refused before it costs an undo step.
    if ((color && !isFiniteChapterColor(*color)) || found->colorRGBA == color)
        return;
    recordUndoStep();
    found->colorRGBA = color;
    setChapterSegments(std::move(chapters));
}

void VideoEditorVM::setAllChapterColors(const std::optional<std::vector<double>>& rgba) {
    if (m_chapterSegments.empty())
        return;
    const std::optional<CodableColor> color = normalizedChapterColor(rgba);
    if (color && !isFiniteChapterColor(*color))
        return;
    // Nothing is recorded when every chapter already has this colour; otherwise one undo step
    // covers them all. With nullopt, all go back to the palette.
    if (std::all_of(m_chapterSegments.begin(), m_chapterSegments.end(),
                    [&](const ChapterSegment& c) { return c.colorRGBA == color; }))
        return;
    recordUndoStep();
    std::vector<ChapterSegment> chapters = m_chapterSegments;
    for (ChapterSegment& c : chapters)
        c.colorRGBA = color;
    setChapterSegments(std::move(chapters));
}

// ----- Opening defaults -------------------------------------------------------------------------------

void VideoEditorVM::ensureDefaultSegmentsAndChapters() {
    const double duration = effectiveRegionDuration(m_duration);
    if (duration <= kShortestMovieForChapterDefaults)
        return;
    // Recording segments are settled first because the default chapters below are derived from
    // them. The setter runs only if the normalized list differs, so a list already in order is not
    // set again.
    const std::vector<RecordingSegment> segments = normalizedRecordingSegments(m_recordingSegments, duration);
    if (segments.empty())
        setRecordingSegments({RecordingSegment{QUuid::createUuid(), 0, duration, true, std::nullopt}});
    else if (segments != m_recordingSegments)
        setRecordingSegments(segments);

    std::vector<ChapterSegment> chapters = normalizedChapterSegments(m_chapterSegments, duration);
    // Existing chapters are only normalized, never replaced by defaults.
    if (!chapters.empty()) {
        if (chapters != m_chapterSegments)
            setChapterSegments(std::move(chapters));
        return;
    }
    chapters = chapterSegmentsFromRecordingSegments(m_recordingSegments, duration);
    // If the recording segments yield no chapters, one untitled chapter spans the whole movie, so
    // the list does not stay empty.
    if (chapters.empty())
        chapters.push_back(ChapterSegment{QUuid::createUuid(), 0, duration, std::nullopt, std::nullopt, false});
    setChapterSegments(std::move(chapters));
}

} // namespace vesk

/*
 * Prepares the chapter list for the panel and passes its edits on to the view model. Chapters are
 * copied out, sorted by time and filtered by the panel's search text. A card holds such a copy, so
 * the getters look its id up again through stored to show current values. Edits go to the view
 * model by id, and the batch actions work on the same filtered list that the search gives.
 */
#include "video/effects/model/ChapterSectionModel.h"

#include "foundation/Cfg.h"
#include "foundation/Localization.h"
#include "foundation/SystemColors.h"
#include "video/effects/model/PanelFunctions.h"
#include "video/effects/model/VideoEffectsPanelModel.h"
#include "video/model/VideoEditorVM.h"

#include <QKeySequence>

#include <algorithm>

namespace vesk {
namespace {

// The dark variant is used whatever the system theme; it serves as the fallback colour throughout
// this section.
CodableColor systemTeal() { return CodableColor::fromQColor(SystemColors::dark(SystemColor::teal)); }

} // namespace

ChapterSectionModel::ChapterSectionModel(VideoEffectsPanelModel& panel) : m_panel(panel) {}

VideoEditorVM& ChapterSectionModel::vm() const { return m_panel.vm(); }

std::vector<ChapterSegment> ChapterSectionModel::ordered(std::vector<ChapterSegment> chapters) {
    // Equal starts are ordered by end, and chapters equal in both keep their stored order, so
    // their numbers do not change from one call to the next.
    std::stable_sort(chapters.begin(), chapters.end(), [](const ChapterSegment& a, const ChapterSegment& b) {
        if (a.startSec != b.startSec)
            return a.startSec < b.startSec;
        return a.endSec < b.endSec;
    });
    return chapters;
}

std::vector<ChapterSegment> ChapterSectionModel::orderedChapters() const { return ordered(vm().chapterSegments()); }

QString ChapterSectionModel::rangeText(double startSec, double endSec) {
    return formatMinutesSeconds(startSec) + QStringLiteral(" \u2013 ") + formatMinutesSeconds(endSec);
}

std::vector<ChapterSegment> ChapterSectionModel::filteredChapters(const QString& text) const {
    std::vector<ChapterSegment> chapters = orderedChapters();
    const QString query = text.trimmed().toLower();
    // A blank query matches everything, so the batch actions below then cover all chapters.
    if (query.isEmpty())
        return chapters;
    std::vector<ChapterSegment> matching;
    // p is the place in the full ordered list, so a chapter keeps its number while the list is
    // filtered. The query "2" finds chapters 2 and 12, and also those with a 2 in their title or
    // time range.
    for (std::size_t p = 0; p < chapters.size(); ++p) {
        const ChapterSegment& chapter = chapters[p];
        // Plain substring search: a query such as "0:3[" or ".*" means those characters.
        if (displayTitle(chapter, p).toLower().contains(query) || QString::number(p + 1).contains(query) ||
            rangeText(chapter).toLower().contains(query))
            matching.push_back(chapter);
    }
    return matching;
}

std::vector<ChapterSegment> ChapterSectionModel::filteredChapters() const {
    return filteredChapters(m_panel.chapterSearchText());
}

QString ChapterSectionModel::splitChapterHelp(const std::optional<QString>& letter) {
    const QString title = localized("Split Chapter");
    // Without a letter the help is the bare title, with no empty brackets after it.
    if (!letter || letter->isEmpty())
        return title;
    // The Command key of the original binding is Ctrl here, written as the desktop writes it.
    const QString keys = QKeySequence(QStringLiteral("Ctrl+") + *letter).toString(QKeySequence::NativeText);
    return title + QStringLiteral(" (") + keys + QStringLiteral(")");
}

QString ChapterSectionModel::splitChapterHelp(const Cfg& cfg) {
    return splitChapterHelp(cfg.commandShortcut(EditorCommandKind::splitChapter));
}

// Returns a copy, which stays valid when an edit replaces the model's list.
std::optional<ChapterSegment> ChapterSectionModel::stored(const QUuid& id) const {
    for (const ChapterSegment& chapter : vm().chapterSegments())
        if (chapter.id == id)
            return chapter;
    return std::nullopt;
}

CodableColor ChapterSectionModel::chapterDisplayColor(const ChapterSegment& card) const {
    // The current record decides the colour; the card's copy is used once the chapter has gone.
    const ChapterSegment chapter = stored(card.id).value_or(card);
    const QColor teal = systemTeal().toQColor();
    return CodableColor::fromQColor(VideoEditorVM::color(vm().chapterColor(chapter), teal));
}

CodableColor ChapterSectionModel::allChaptersDisplayColor() const {
    const std::vector<ChapterSegment> chapters = orderedChapters();
    // The earliest chapter's colour stands for all of them, even when they differ; teal is shown
    // when there are none.
    return chapters.empty() ? systemTeal() : chapterDisplayColor(chapters.front());
}

bool ChapterSectionModel::isSelected(const QUuid& id) const {
    const std::optional<RegionRef>& selection = vm().selectedRegionId();
    // The kind is compared along with the id, so a selected region of another kind does not mark a
    // chapter.
    return selection && *selection == RegionRef{RegionKind::chapter, id};
}

bool ChapterSectionModel::skipped(const ChapterSegment& card) const {
    const auto chapter = stored(card.id);
    // A chapter that has gone reads as not skipped, and its title below as empty, whereas the
    // start and end fall back to the card's values.
    return chapter && chapter->isSkipped;
}

QString ChapterSectionModel::title(const ChapterSegment& card) const {
    const auto chapter = stored(card.id);
    return chapter ? chapter->title.value_or(QString()) : QString();
}

double ChapterSectionModel::startSec(const ChapterSegment& card) const {
    return stored(card.id).value_or(card).startSec;
}

double ChapterSectionModel::endSec(const ChapterSegment& card) const { return stored(card.id).value_or(card).endSec; }

QString ChapterSectionModel::headerTitle(const ChapterSegment& card) const {
    return vm().chapterTitle(stored(card.id).value_or(card));
}

// position counts from zero in the ordered list, so an untitled chapter at position 2 shows as
// "Chapter 3". A title of spaces alone counts as untitled.
QString ChapterSectionModel::displayTitle(const ChapterSegment& chapter, std::size_t position) const {
    if (chapter.title) {
        const QString trimmed = chapter.title->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return localized("Chapter %1").arg(position + 1);
}

CodableColor ChapterSectionModel::displayColor(const ChapterSegment& chapter, std::size_t position) const {
    CodableColor rgba;
    // The chapter's own colour is used when it has one and normalizedChapterColor accepts it;
    // otherwise the palette entry for its position is taken, starting over after the last entry.
    // An untitled or uncoloured chapter can therefore look different when its position changes.
    if (const auto own = chapter.colorRGBA ? VideoEditorVM::normalizedChapterColor(std::vector<double>{
                                                 chapter.colorRGBA->r, chapter.colorRGBA->g, chapter.colorRGBA->b,
                                                 chapter.colorRGBA->a})
                                           : std::nullopt)
        rgba = *own;
    else
        rgba = VideoEditorVM::chapterPalette()[position % VideoEditorVM::chapterPalette().size()];
    return CodableColor::fromQColor(VideoEditorVM::color(rgba, systemTeal().toQColor()));
}

void ChapterSectionModel::setSkipped(const QUuid& id, bool skipped) { vm().setChapterSkipped(id, skipped); }

void ChapterSectionModel::setTitle(const QUuid& id, const QString& text) { vm().renameChapter(id, text); }

void ChapterSectionModel::setStart(const ChapterSegment& card, double value) {
    // The model takes both ends at once, so the other end is read from the stored chapter. Passing
    // the card's copy could undo a change made since the card was built.
    vm().updateChapterRange(card.id, value, endSec(card));
}

void ChapterSectionModel::setEnd(const ChapterSegment& card, double value) {
    // The start is read afresh here for the same reason.
    vm().updateChapterRange(card.id, startSec(card), value);
}

std::vector<double> ChapterSectionModel::components(const CodableColor& color) {
    // The model takes the components as a list in the order red, green, blue, alpha, and
    // displayColor builds its list in that order too.
    const CodableColor opaque = opaqueRGBAComponents(color);
    return {opaque.r, opaque.g, opaque.b, opaque.a};
}

void ChapterSectionModel::pickColor(const QUuid& id, const CodableColor& picked) {
    vm().setChapterColor(id, components(picked));
}

void ChapterSectionModel::resetColor(const QUuid& id) { vm().setChapterColor(id, std::nullopt); }

void ChapterSectionModel::selectChapter(const QUuid& id) { vm().setSelectedRegionId(RegionRef{RegionKind::chapter, id}); }

void ChapterSectionModel::goToChapterStart(const ChapterSegment& card) {
    selectChapter(card.id);
    vm().seek(card.startSec);
}

void ChapterSectionModel::splitChapterAtPlayhead(const QUuid& id) {
    // The playhead is read at the moment of the call, so the split falls where it stands then, not
    // where it stood when the card was built.
    vm().splitChapter(id, vm().playheadPosition(), false, true);
}

void ChapterSectionModel::deleteChapterMarker(const QUuid& id) { vm().deleteChapterMarker(id); }

void ChapterSectionModel::renameMatchingChapters() {
    // The ids are gathered before anything is renamed, because the search looks at titles:
    // renaming during the loop could change which chapters match. They are in time order and go to
    // the model in one call.
    std::vector<QUuid> ids;
    for (const ChapterSegment& chapter : filteredChapters())
        ids.push_back(chapter.id);
    vm().renameChapters(ids, m_panel.chapterBatchPrefix());
}

void ChapterSectionModel::setMatchingChaptersSkipped(bool skipped) {
    std::vector<QUuid> ids;
    // Chapters hidden by the search are left out, as in the batch rename, and the model again gets
    // the whole set in one call.
    for (const ChapterSegment& chapter : filteredChapters())
        ids.push_back(chapter.id);
    vm().setChaptersSkipped(ids, skipped);
}

// Uses the same conversion as a pick for one chapter, so both hand the model an opaque colour in
// the same form.
void ChapterSectionModel::pickAllColors(const CodableColor& picked) { vm().setAllChapterColors(components(picked)); }

void ChapterSectionModel::resetAllColors() { vm().setAllChapterColors(std::nullopt); }

} // namespace vesk

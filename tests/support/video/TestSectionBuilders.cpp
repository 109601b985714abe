/*
 * Registers a builder with the panel for each id it is given and counts how often each builder
 * runs. A builder puts a coloured label into its section and, for some sections, controls
 * connected to the model's change signals, so that a later model change updates those widgets
 * without another build. Lists of records go through FollowedRows, which compares the new records
 * with the ones it last showed. The builders stay registered until the object is destroyed.
 */
#include "support/video/TestSectionBuilders.h"

#include "foundation/Localization.h"
#include "ui/SwitchToggle.h"
#include "ui/ValueSlider.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/PanelFunctions.h"
#include "video/effects/model/VideoEffectsPanelModel.h"
#include "video/model/VideoEditorVM.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk::test {
namespace {

QLabel* block(const QString& title, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(title + QStringLiteral(" block"), parent);
    label->setObjectName(QStringLiteral("block"));
    // A child widget does not paint its Window colour by itself; without this the block's colour
    // would not show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->setFixedHeight(22);
    return label;
}

// Rows that follow a list of records, as a real section's rows do: a row's text is
// formatted again only when its record changed, and rows are rebuilt only when the count
// changes.
template <typename Record>
class FollowedRows {
public:
    FollowedRows(QWidget* holder, QVBoxLayout* rows) : m_holder(holder), m_rows(rows) {}

    // Entry i of `m_shown` is the record behind the label at layout index i, and each path keeps
    // the two in step. With three records of which the second changed, only label 1 gets new text;
    // when a fourth arrives, the three labels are deleted and four are made. An empty list on a
    // new object does nothing, since 0 equals 0.
    void follow(const std::vector<Record>& records) {
        if (records.size() != m_shown.size()) {
            while (QLayoutItem* item = m_rows->takeAt(0)) {
                // Deleting a layout item does not delete its widget, so both are deleted here, the
                // widget first because it is reached through the item.
                delete item->widget();
                delete item;
            }
            for (const Record& record : records)
                m_rows->addWidget(new QLabel(textOf(record), m_holder));
            m_shown = records;
            return;
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i] == m_shown[i])
                continue;
            // The cast holds because this class puts nothing but QLabels into the layout.
            static_cast<QLabel*>(m_rows->itemAt(static_cast<int>(i))->widget())->setText(textOf(records[i]));
            m_shown[i] = records[i];
        }
    }

private:
    static QString textOf(const Record& record) {
        return record.title().value_or(QString()) + QStringLiteral(" ") + formatMinutesSeconds(record.record.startSec);
    }

    QWidget* m_holder;
    QVBoxLayout* m_rows;
    std::vector<Record> m_shown;
};

// What a row shows of an annotation or a chapter.
struct AnnotationRow {
    AnnotationRegion record;
    std::optional<QString> title() const { return record.text; }
    // Uses the record's own comparison, so the fields covered there decide when a row's text is
    // set again, even if the row does not show them.
    bool operator==(const AnnotationRow&) const = default;
};
struct ChapterRow {
    ChapterSegment record;
    std::optional<QString> title() const { return record.title; }
    bool operator==(const ChapterRow&) const = default;
};

// The caller names only `Row`; `Record` is deduced. The rows hold copies, which lets FollowedRows
// compare them after the model's own records have changed.
template <typename Row, typename Record>
std::vector<Row> rowsOf(const std::vector<Record>& records) {
    std::vector<Row> rows;
    rows.reserve(records.size());
    for (const Record& record : records)
        rows.push_back(Row{record});
    return rows;
}

} // namespace

// Takes the values from 0 up to and including `chapter`, so the enumerators must have no gaps, and
// one placed after `chapter` is left out.
std::set<PanelSectionId> TestSectionBuilders::everySectionButStyle() {
    std::set<PanelSectionId> ids;
    for (int i = 0; i <= static_cast<int>(PanelSectionId::chapter); ++i)
        ids.insert(static_cast<PanelSectionId>(i));
    return ids;
}

// Steps the hue by 27 degrees per id and wraps at 360: id 3 gets 81, id 14 gets 378 - 360 = 18. A
// hue would come back only after 40 ids.
QColor TestSectionBuilders::blockColor(PanelSectionId id) {
    // Far from the pane's brown and from each other.
    return QColor::fromHsv((static_cast<int>(id) * 27) % 360, 160, 250);
}

TestSectionBuilders::TestSectionBuilders(std::set<PanelSectionId> ids) : m_ids(std::move(ids)) {
    // Walks `m_ids`, because `ids` has been moved from by now.
    for (const PanelSectionId id : m_ids) {
        PanelSectionBuilders::install(id, [this, id](VideoPanelSection& section, const PanelSectionContext& context) {
            // The first build of an id creates its entry at zero before adding one.
            ++m_builds[id];
            const PanelSectionInfo& info = sectionInfo(id);
            VideoEditorVM& vm = context.model.vm();
            if (info.accessoryLabel)
                section.setAccessory(new SwitchToggle(localized(info.accessoryLabel), ControlSize::mini));
            // The style section's title is read from the section itself, the others' from the
            // section table.
            const QString title = id == PanelSectionId::style ? section.title() : localized(info.title);
            section.contentLayout()->addWidget(block(title, blockColor(id), section.content()));
            if (id == PanelSectionId::video) {
                auto* time = new QLabel(formatMinutesSeconds(vm.playheadPosition()), section.content());
                time->setObjectName(QStringLiteral("playhead"));
                // The label is the connection's context object, so the connection ends with the
                // label and a section built again leaves no call to a deleted one behind.
                QObject::connect(&vm, &VideoEditorVM::playheadPositionChanged, time,
                                 [time, &vm] { time->setText(formatMinutesSeconds(vm.playheadPosition())); });
                section.contentLayout()->addWidget(time);
            } else if (id == PanelSectionId::background) {
                auto* padding = new ValueSlider(0, 100, 1, section.content());
                padding->setObjectName(QStringLiteral("padding"));
                // Set before `valueEdited` is connected, so the starting value cannot travel back
                // to the model as an edit.
                padding->setDoubleValue(vm.backgroundPadding());
                QObject::connect(padding, &ValueSlider::valueEdited, &vm, &VideoEditorVM::setBackgroundPadding);
                QObject::connect(&vm, &VideoEditorVM::backgroundPaddingChanged, padding,
                                 [padding, &vm] { padding->setDoubleValue(vm.backgroundPadding()); });
                section.contentLayout()->addWidget(padding);
            } else if (id == PanelSectionId::annotations || id == PanelSectionId::chapter) {
                auto* holder = new QWidget(section.content());
                auto* rows = new QVBoxLayout(holder);
                rows->setContentsMargins(0, 0, 0, 0);
                rows->setSpacing(2);
                if (id == PanelSectionId::annotations) {
                    // The connection's lambda shares ownership and so keeps the follower alive
                    // after the builder returns. With `holder` as context, the connection and the
                    // follower go when the rows' holder goes.
                    auto followed = std::make_shared<FollowedRows<AnnotationRow>>(holder, rows);
                    followed->follow(rowsOf<AnnotationRow>(vm.annotationRegions()));
                    QObject::connect(&vm, &VideoEditorVM::annotationRegionsChanged, holder, [followed, &vm] {
                        followed->follow(rowsOf<AnnotationRow>(vm.annotationRegions()));
                    });
                } else {
                    auto followed = std::make_shared<FollowedRows<ChapterRow>>(holder, rows);
                    // Fills the rows at build time; the signal only reports later changes.
                    followed->follow(rowsOf<ChapterRow>(vm.chapterSegments()));
                    QObject::connect(&vm, &VideoEditorVM::chapterSegmentsChanged, holder, [followed, &vm] {
                        followed->follow(rowsOf<ChapterRow>(vm.chapterSegments()));
                    });
                }
                section.contentLayout()->addWidget(holder);
            }
        });
    }
}

TestSectionBuilders::~TestSectionBuilders() {
    // The registered builders hold `this` for counting, so they must be gone before the object is.
    for (const PanelSectionId id : m_ids)
        PanelSectionBuilders::remove(id);
}

// Looks the id up without inserting it, so an id that was never built gives 0 and adds no entry.
int TestSectionBuilders::builds(PanelSectionId id) const {
    const auto found = m_builds.find(id);
    return found == m_builds.end() ? 0 : found->second;
}

int TestSectionBuilders::totalBuilds() const {
    int total = 0;
    for (const auto& [id, count] : m_builds)
        total += count;
    return total;
}

} // namespace vesk::test

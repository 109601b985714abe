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
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->setFixedHeight(22);
    return label;
}

// Rows that follow a list: texts set in place while the count stays, rebuilt otherwise.
template <typename Texts>
void followList(QWidget* holder, QVBoxLayout* rows, Texts texts) {
    const QStringList wanted = texts();
    if (rows->count() != wanted.size()) {
        while (QLayoutItem* item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const QString& text : wanted)
            rows->addWidget(new QLabel(text, holder));
        return;
    }
    for (int i = 0; i < wanted.size(); ++i) {
        auto* label = static_cast<QLabel*>(rows->itemAt(i)->widget());
        if (label->text() != wanted[i])
            label->setText(wanted[i]);
    }
}

} // namespace

std::set<PanelSectionId> TestSectionBuilders::everySectionButStyle() {
    std::set<PanelSectionId> ids;
    for (int i = 0; i <= static_cast<int>(PanelSectionId::chapter); ++i)
        ids.insert(static_cast<PanelSectionId>(i));
    return ids;
}

QColor TestSectionBuilders::blockColor(PanelSectionId id) {
    // Far from the pane's brown and from each other.
    return QColor::fromHsv((static_cast<int>(id) * 27) % 360, 160, 250);
}

TestSectionBuilders::TestSectionBuilders(std::set<PanelSectionId> ids) : m_ids(std::move(ids)) {
    for (const PanelSectionId id : m_ids) {
        PanelSectionBuilders::install(id, [this, id](VideoPanelSection& section, const PanelSectionContext& context) {
            ++m_builds[id];
            const PanelSectionInfo& info = sectionInfo(id);
            VideoEditorVM& vm = context.model.vm();
            if (info.accessoryLabel)
                section.setAccessory(new SwitchToggle(localized(info.accessoryLabel), ControlSize::mini));
            const QString title = id == PanelSectionId::style ? section.title() : localized(info.title);
            section.contentLayout()->addWidget(block(title, blockColor(id), section.content()));
            if (id == PanelSectionId::video) {
                auto* time = new QLabel(formatMinutesSeconds(vm.playheadPosition()), section.content());
                time->setObjectName(QStringLiteral("playhead"));
                QObject::connect(&vm, &VideoEditorVM::playheadPositionChanged, time,
                                 [time, &vm] { time->setText(formatMinutesSeconds(vm.playheadPosition())); });
                section.contentLayout()->addWidget(time);
            } else if (id == PanelSectionId::background) {
                auto* padding = new ValueSlider(0, 100, 1, section.content());
                padding->setObjectName(QStringLiteral("padding"));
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
                const auto texts = [id, &vm] {
                    QStringList list;
                    if (id == PanelSectionId::annotations)
                        for (const AnnotationRegion& region : vm.annotationRegions())
                            list << region.text.value_or(QString()) + QStringLiteral(" ") +
                                        formatMinutesSeconds(region.startSec);
                    else
                        for (const ChapterSegment& chapter : vm.chapterSegments())
                            list << chapter.title.value_or(QString()) + QStringLiteral(" ") +
                                        formatMinutesSeconds(chapter.startSec);
                    return list;
                };
                followList(holder, rows, texts);
                const auto signal = id == PanelSectionId::annotations ? &VideoEditorVM::annotationRegionsChanged
                                                                      : &VideoEditorVM::chapterSegmentsChanged;
                QObject::connect(&vm, signal, holder, [holder, rows, texts] { followList(holder, rows, texts); });
                section.contentLayout()->addWidget(holder);
            }
        });
    }
}

TestSectionBuilders::~TestSectionBuilders() {
    for (const PanelSectionId id : m_ids)
        PanelSectionBuilders::remove(id);
}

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

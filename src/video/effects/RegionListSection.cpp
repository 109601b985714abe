#include "video/effects/RegionListSection.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/SymbolIcon.h"
#include "video/effects/model/EffectRows.h"
#include "video/model/VideoEditorVM.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

RegionListSection::RegionListSection(VideoEditorVM& vm, Kind kind, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_kind(kind) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_none = new QLabel(localized("None"), this);
    m_none->setFont(captionFont(m_none->font()));
    m_none->setForegroundRole(QPalette::PlaceholderText);
    m_column->addWidget(m_none);
    connect(&vm, kind == Kind::trims ? &VideoEditorVM::trimRegionsChanged : &VideoEditorVM::speedRegionsChanged, this,
            &RegionListSection::refresh);
    refresh();
}

QStringList RegionListSection::rowTexts() const {
    QStringList texts;
    for (const QUuid& id : m_order)
        texts << m_rows.at(id).text->text();
    return texts;
}

QToolButton* RegionListSection::deleteButton(int row) const {
    if (row < 0 || row >= int(m_order.size()))
        return nullptr;
    return m_rows.at(m_order[std::size_t(row)]).trash;
}

void RegionListSection::refresh() {
    std::vector<std::pair<QUuid, QString>> wanted;
    if (m_kind == Kind::trims)
        for (const TrimRegion& region : m_vm.trimRegions())
            wanted.emplace_back(region.id, EffectRows::trimRowText(region));
    else
        for (const SpeedRegion& region : m_vm.speedRegions())
            wanted.emplace_back(region.id, EffectRows::speedRowText(region));

    std::map<QUuid, Row> kept;
    std::vector<QUuid> order;
    for (const auto& [id, text] : wanted) {
        // Two regions with one id (a hand-edited project) show one row.
        if (kept.count(id))
            continue;
        Row row;
        if (auto it = m_rows.find(id); it != m_rows.end()) {
            row = it->second;
            m_rows.erase(it);
        } else {
            row.widget = new QWidget(this);
            auto* layout = new QHBoxLayout(row.widget);
            layout->setContentsMargins(0, 0, 0, 0);
            row.text = new QLabel(row.widget);
            row.text->setFont(captionFont(row.text->font()));
            layout->addWidget(row.text);
            layout->addStretch(1);
            row.trash = new QToolButton(row.widget);
            row.trash->setAutoRaise(true);
            row.trash->setIcon(symbolIcon(QStringLiteral("trash"), row.trash->palette(), QSize(12, 12)));
            row.trash->setAccessibleName(localized("Delete"));
            const QUuid regionId = id;
            const Kind kind = m_kind;
            connect(row.trash, &QToolButton::clicked, this, [this, regionId, kind] {
                if (kind == Kind::trims)
                    m_vm.deleteTrimRegion(regionId);
                else
                    m_vm.deleteSpeedRegion(regionId);
            });
            layout->addWidget(row.trash);
        }
        if (row.text->text() != text)
            row.text->setText(text);
        kept.emplace(id, row);
        order.push_back(id);
    }
    // Rows of deleted regions: their button may still be inside its own click.
    for (auto& [id, row] : m_rows) {
        row.widget->hide();
        m_column->removeWidget(row.widget);
        row.widget->deleteLater();
    }
    m_rows = std::move(kept);
    if (order != m_order) {
        for (const auto& [id, row] : m_rows)
            m_column->removeWidget(row.widget);
        for (const QUuid& id : order)
            m_column->addWidget(m_rows.at(id).widget);
        m_order = std::move(order);
    }
    for (const auto& [id, row] : m_rows)
        row.widget->show();
    m_none->setVisible(m_rows.empty());
}

} // namespace vesk

#include "moc_RegionListSection.cpp"

/*
 * Lists the trim or speed regions of the editor, one row each, and rebuilds as little as it can
 * when they change. The editor's signal for the chosen kind runs refresh, which matches the
 * regions to existing rows by id, creates or retires the rest, and reorders the layout. Clicks and
 * speed edits go to the editor by region id and come back through the same signal. m_rows finds a
 * row by id and m_order gives its position; after refresh both hold the same ids.
 */
#include "video/effects/RegionListSection.h"

#include "foundation/Localization.h"
#include "ui/ControlSize.h"
#include "ui/SymbolIcon.h"
#include "video/effects/model/EffectRows.h"
#include "video/model/VideoEditorVM.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vesk {
namespace {

// A speed as the timeline's span labels write it, 2.0x or 1.25x; typed in with or
// without the x.
class SpeedField final : public QDoubleSpinBox {
public:
    // The arrows step by 0.25 from 0.25 up to SpeedRegion::kMaxSpeed, and two decimals let a value
    // such as 1.33 be typed.
    explicit SpeedField(QWidget* parent) : QDoubleSpinBox(parent) {
        setRange(0.25, SpeedRegion::kMaxSpeed);
        setDecimals(2);
        setSingleStep(0.25);
        setSuffix(QStringLiteral("x"));
        setAccelerated(true);
        // A field left between steps (a wheel over the list) must not change a speed.
        setFocusPolicy(Qt::StrongFocus);
        // valueChanged then waits until the typing is finished. Otherwise typing 1.25 would send 1
        // and 1.2 to the editor first, each as an edit of its own.
        setKeyboardTracking(false);
        setAccessibleName(localized("Speed"));
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    }

    QString textFromValue(double value) const override { return EffectRows::speedText(value); }

protected:
    // An ignored wheel event travels on to the parent widget, so it can scroll what lies around
    // the field instead of changing the speed.
    void wheelEvent(QWheelEvent* event) override {
        if (hasFocus())
            QDoubleSpinBox::wheelEvent(event);
        else
            event->ignore();
    }
};

} // namespace

RegionListSection::RegionListSection(VideoEditorVM& vm, Kind kind, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_kind(kind) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_none = new QLabel(localized("None"), this);
    m_none->setFont(captionFont(m_none->font()));
    m_none->setForegroundRole(QPalette::PlaceholderText);
    m_column->addWidget(m_none);
    // Only the list of this kind is followed; a change to the other kind leaves these rows alone.
    connect(&vm, kind == Kind::trims ? &VideoEditorVM::trimRegionsChanged : &VideoEditorVM::speedRegionsChanged, this,
            &RegionListSection::refresh);
    refresh();
}

QStringList RegionListSection::rowTexts() const {
    QStringList texts;
    for (const QUuid& id : m_order) {
        const Row& row = m_rows.at(id);
        texts << (row.speed ? row.text->text() + QLatin1Char(' ') + row.speed->text() : row.text->text());
    }
    return texts;
}

// Rows count from 0 in the order shown. With two rows, 0 and 1 are valid, and -1 or 2 gives null.
QDoubleSpinBox* RegionListSection::speedField(int row) const {
    if (row < 0 || row >= int(m_order.size()))
        return nullptr;
    return m_rows.at(m_order[std::size_t(row)]).speed;
}

QToolButton* RegionListSection::deleteButton(int row) const {
    if (row < 0 || row >= int(m_order.size()))
        return nullptr;
    return m_rows.at(m_order[std::size_t(row)]).trash;
}

// Works from a snapshot of the regions in three steps: take over or create a row per id, retire
// what is left, then fix the order. Reusing rows keeps the focus in a speed field while its own
// edit comes back from the model.
void RegionListSection::refresh() {
    struct Wanted {
        QUuid id;
        QString text;
        double speed = 1;
    };
    std::vector<Wanted> wanted;
    if (m_kind == Kind::trims)
        for (const TrimRegion& region : m_vm.trimRegions())
            wanted.push_back({region.id, EffectRows::trimRowText(region)});
    else
        // The range, and the speed in its field beside it.
        for (const SpeedRegion& region : m_vm.speedRegions())
            wanted.push_back({region.id, EffectRows::speedRowRange(region), region.speed});

    std::map<QUuid, Row> kept;
    std::vector<QUuid> order;
    for (const auto& [id, text, speed] : wanted) {
        // Two regions with one id (a hand-edited project) show one row.
        if (kept.count(id))
            continue;
        Row row;
        if (auto it = m_rows.find(id); it != m_rows.end()) {
            // A reused row leaves m_rows, so what remains there after the loop is exactly the rows
            // whose region is gone.
            row = it->second;
            m_rows.erase(it);
        } else {
            row.widget = new QWidget(this);
            auto* layout = new QHBoxLayout(row.widget);
            layout->setContentsMargins(0, 0, 0, 0);
            row.text = new QLabel(row.widget);
            row.text->setFont(captionFont(row.text->font()));
            layout->addWidget(row.text);
            // The handlers outlive this loop, so they keep a copy of the id and look the region up
            // through the editor. A lambda in C++17 cannot capture the structured binding itself.
            const QUuid regionId = id;
            if (m_kind == Kind::speeds) {
                row.speed = new SpeedField(row.widget);
                row.speed->setFont(captionFont(row.speed->font()));
                // Set before the connection is made, so filling in a new field does not count as
                // an edit.
                row.speed->setValue(speed);
                connect(row.speed, &QDoubleSpinBox::valueChanged, this,
                        [this, regionId](double value) { m_vm.setSpeedRegionSpeed(regionId, value); });
                layout->addWidget(row.speed);
            }
            layout->addStretch(1);
            row.trash = new QToolButton(row.widget);
            row.trash->setAutoRaise(true);
            row.trash->setIcon(symbolIcon(QStringLiteral("trash"), row.trash->palette(), QSize(12, 12)));
            row.trash->setAccessibleName(localized("Delete"));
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
        // The model's speed (clamped, or put back by an undo) without writing it again.
        if (row.speed && row.speed->value() != speed) {
            // The field rounds to two decimals: a model speed of 1.333 reads back as 1.33 and gets
            // here on each refresh. Unblocked, that would write 1.33 over the stored 1.333.
            const QSignalBlocker quiet(row.speed);
            row.speed->setValue(speed);
        }
        kept.emplace(id, row);
        order.push_back(id);
    }
    // Rows of deleted regions: their button may still be inside its own click.
    for (auto& [id, row] : m_rows) {
        // deleteLater waits for the event loop, so the row is hidden and taken out of the layout
        // now.
        row.widget->hide();
        m_column->removeWidget(row.widget);
        row.widget->deleteLater();
    }
    m_rows = std::move(kept);
    // A new row enters the layout only here, and its new id is what makes the order differ. If A,
    // B becomes A, C, B, the rows are taken out and added again in that order; the "None" label is
    // not touched and stays first.
    if (order != m_order) {
        for (const auto& [id, row] : m_rows)
            m_column->removeWidget(row.widget);
        for (const QUuid& id : order)
            m_column->addWidget(m_rows.at(id).widget);
        m_order = std::move(order);
    }
    // A child created after its parent was shown starts out hidden, so new rows need this call.
    for (const auto& [id, row] : m_rows)
        row.widget->show();
    m_none->setVisible(m_rows.empty());
}

} // namespace vesk

#include "moc_RegionListSection.cpp"

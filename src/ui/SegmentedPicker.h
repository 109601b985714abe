#pragma once

#include "ui/ControlSize.h"

#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QHBoxLayout;

namespace vesk {

// A segmented control: one segment per item, in order and of equal width, showing the
// item's text or symbol. It asks for room for its widest segment in every slot but, like
// a control with low compression resistance, gives way in a narrow row: a text that no
// longer fits its segment is cut short with an ellipsis (the whole text in its tool tip). The selected segment is that of the first item whose value equals
// the selection (none when no item has it). Picking a segment whose value differs from the
// selection makes it the selection and reports it; picking the selected one reports
// nothing. Values are compared as QVariants, so any type with equality works.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    struct Label {
        enum class Kind { text, symbol };
        Kind kind = Kind::text;
        QString value; // the text, or the SymbolCatalog name
        static Label text(QString t) { return {Kind::text, std::move(t)}; }
        static Label symbol(QString name) { return {Kind::symbol, std::move(name)}; }
    };
    struct Item {
        QVariant value;
        Label label;
    };
    template <typename T>
    static Item item(const T& value, Label label) {
        return {QVariant::fromValue(value), std::move(label)};
    }

    explicit SegmentedPicker(QWidget* parent = nullptr);

    void setItems(std::vector<Item> items);
    const std::vector<Item>& items() const { return m_items; }
    void setControlSize(ControlSize size);
    ControlSize controlSize() const { return m_controlSize; }

    const QVariant& selection() const { return m_selection; }
    // Shows `value` as the selection; reports nothing.
    void setSelection(const QVariant& value);
    template <typename T>
    T selectionAs() const {
        return m_selection.value<T>();
    }

    // The segment of the item at `index`, or null.
    QAbstractButton* segment(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void selectionChanged(const QVariant& value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void fitTexts();
    void showSelection();
    void picked(std::size_t index);

    std::vector<Item> m_items;
    std::vector<QAbstractButton*> m_segments;
    QHBoxLayout* m_layout = nullptr;
    ControlSize m_controlSize = ControlSize::regular;
    QVariant m_selection;
    int m_preferredWidth = 0;
};

} // namespace vesk

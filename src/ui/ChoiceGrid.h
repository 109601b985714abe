#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QGridLayout;

namespace vesk {

// A grid of choices: one checkable button per choice, in the given order, filling
// `columnCount` columns of equal width (at least one) with 4 pixels between buttons. The
// choice whose value equals the selection shows as checked (none when no choice has that
// value); pressing a button selects its choice and reports it. A title too wide for its
// column is drawn smaller, down to the mini size. The grid is one
// accessibility group that holds its buttons; give it its name with setAccessibleName.
class ChoiceGrid : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        int value = 0;
        QString title;
    };

    explicit ChoiceGrid(QWidget* parent = nullptr);

    void setChoices(std::vector<Choice> choices);
    const std::vector<Choice>& choices() const { return m_choices; }
    void setColumnCount(int columns);
    int columnCount() const { return m_columns; }

    int selection() const { return m_selection; }
    // Shows `value` as the selection; reports nothing.
    void setSelection(int value);

    // The button of the choice at `index`, or null.
    QAbstractButton* button(int index) const;

signals:
    // The user pressed the button of the choice with `value` (also when it was selected).
    void selected(int value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTitles();
    void rebuild();
    void showSelection();

    std::vector<Choice> m_choices;
    std::vector<QAbstractButton*> m_buttons;
    QGridLayout* m_layout = nullptr;
    int m_columns = 1;
    int m_selection = 0;
};

} // namespace vesk

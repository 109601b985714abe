#pragma once

#include <QString>
#include <QToolButton>

namespace vesk {

// One choice of a segmented control or a choice grid: a checkable tool button whose
// checked state a user can see. The style's own mark of a checked tool button is a shade
// nobody tells from the others (none at all in the dark palette): the chosen one is filled
// with the selection colour and labelled in its text colour. On dark buttons the selection's
// deep blue would stand out too little (2 : 1); they take a light blue with dark text
// instead, over 3 : 1 from the other choices and 4.5 : 1 for the text, as in the light
// palette. A symbol (SymbolCatalog name) is drawn in the button's text colour of the moment.
class ChoiceButton final : public QToolButton {
    Q_OBJECT
public:
    explicit ChoiceButton(QWidget* parent = nullptr, QString symbol = {}, int iconSide = 16);

    // The fill and the text of a chosen, enabled choice among buttons of `palette`.
    static QColor chosenFill(const QPalette& palette);
    static QColor chosenInk(const QPalette& palette);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIcon();

    QString m_symbol;
    int m_iconSide;
};

} // namespace vesk

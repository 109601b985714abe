#pragma once

#include <QAbstractButton>
#include <QImage>

namespace vesk {

// One control of the main toolbar: a symbol above a short title, 50 x 46 (narrower in a
// narrow bar, down to kNarrowestWidth, its title shortened), with the accent colour behind
// it while selected. It takes the clicks itself; `tag` names the
// control (a tool's position in ToolKind's order, or the toolbar's fixed negative tags).
// A control that is not usable is drawn at 35 % and takes no clicks.
class ToolContainer final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QSize kSize{50, 46};
    static constexpr int kNarrowestWidth = 36;

    ToolContainer(const QString& symbolName, const QString& title, int tag, QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    const QString& title() const { return m_title; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage symbolImage() const;

    int m_tag;
    QString m_symbolName;
    QString m_title;
    bool m_selected = false;
    mutable QImage m_symbol;
};

} // namespace vesk

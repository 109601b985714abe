#pragma once

#include <QWidget>

#include <array>
#include <functional>

class QToolButton;

namespace vesk {

// The video editor's own toolbar, between the playback bar and the timeline: a trim or a
// speed region at the playhead and clearing every edit on the left; recognising the text
// of the frame, copying and exporting the edited movie and showing the recording in the
// file manager on the right. Each button hands its command to the editor, which runs it;
// a button whose command the editor lacks is off. Dark, as the editor is.
class VideoEditorToolbar final : public QWidget {
    Q_OBJECT
public:
    enum class Button { addTrim, addSpeed, clearAll, ocrFrame, copyVideo, exportVideo, showInFolder };
    static constexpr int kButtonCount = 7;
    static constexpr int kHeight = 36;

    explicit VideoEditorToolbar(QWidget* parent = nullptr);

    // Runs a button's command; the toolbar asks `available` once a button is shown
    // whether it is on.
    std::function<void(Button)> onButton;
    std::function<bool(Button)> available;
    // Sets every button on or off as `available` answers now.
    void refresh();

    QToolButton* button(Button which) const { return m_buttons[static_cast<std::size_t>(which)]; }
    // Whether the buttons show their labels beside their symbols: only while all of them
    // fit; a narrower editor keeps the symbols, with the labels in their tooltips.
    bool showsLabels() const { return m_showsLabels; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Measures the width the buttons take with their labels and with their symbols alone.
    void measure();
    void fitLabels();

    std::array<QToolButton*, kButtonCount> m_buttons{};
    bool m_showsLabels = true;
    int m_labelledWidth = 0;
    int m_symbolsWidth = 0;
};

} // namespace vesk

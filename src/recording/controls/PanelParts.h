#pragma once

#include <QColor>
#include <QWidget>

#include <array>

class QVariantAnimation;

namespace vesk {

namespace detail {
// A row of the panel: a plain container. Only the panel's title strip moves the window,
// so a press in a row never drags it.
class DragView final : public QWidget {
    Q_OBJECT
public:
    explicit DragView(QWidget* parent = nullptr) : QWidget(parent) {}
};
} // namespace detail

// The hairline between the panel's sections, in the palette's separator tone.
class RecordingPanelSeparatorView final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingPanelSeparatorView(QWidget* parent = nullptr);
    QColor lineColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;
};

// Twelve bars of the recorded audio's recent levels, oldest first.
class RecordingAudioWaveView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSamples = 12;
    explicit RecordingAudioWaveView(QWidget* parent = nullptr);

    // A level of 0 … 1; anything else is made safe first.
    void pushLevel(float level);
    const std::array<double, kSamples>& samples() const { return m_samples; }
    // The bars as drawn in a view of `size`: x, y, width, height of each.
    static std::array<QRectF, kSamples> barRects(const std::array<double, kSamples>& samples, QSizeF size);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    std::array<double, kSamples> m_samples;
};

// A thin level meter: a continuous bar filled from the left.
class LevelStrip final : public QWidget {
    Q_OBJECT
public:
    explicit LevelStrip(QWidget* parent = nullptr);
    // A level of 0 … 1 (made safe first). Repaints only when the filled width moves by
    // a whole device pixel, so a meter fed a hundred times a second paints far less.
    void setValue(float value);
    float value() const { return m_value; }
    int paints() const { return m_paints; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int filledDevicePixels(float value) const;
    float m_value = 0;
    int m_paintedFill = 0;
    int m_paints = 0;
};

// The round recording dot of the mini bar.
class DotView final : public QWidget {
    Q_OBJECT
public:
    explicit DotView(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_color;
};

// The ring that grows from a button and fades when it is clicked: a transparent child
// over the window's content that lets every click through and removes itself after
// 0.4 s.
class ClickRipple final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 400;
    // Plays on `button` in `color`; nothing when the button is not on screen.
    static ClickRipple* play(QWidget* button, const QColor& color);
    double scale() const { return m_scale; }
    double ringOpacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ClickRipple(QWidget* host, QPoint centre, int diameter, const QColor& color);
    QColor m_color;
    int m_diameter;
    double m_scale = 0.85;
    double m_opacity = 0.85;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace vesk

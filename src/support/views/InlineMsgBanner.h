#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QAbstractAnimation;

namespace vesk {

class HoverPlainStyle;
class Timer;
class TimerFactory;

// A short message over the bottom edge of its host (the parent widget): red with a warning
// symbol for an error, green with a check mark for a success, at most two lines, with a
// close button. It slides in from the bottom edge with a fade and, `autoDismissDelay`
// after it came, closes by itself: `onDismiss` runs then, or when the close button is
// pressed. The host answers `onDismiss` by taking the banner away (disappear()); a banner
// on its way out ignores its timer, so the timer calls `onDismiss` at most once.
class InlineMsgBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTransition{300};
    static constexpr int kBottomPadding = 8;
    static constexpr int kOuterPadding = 12;

    InlineMsgBanner(const QString& message, bool isError, std::function<void()> onDismiss,
                    std::chrono::milliseconds autoDismissDelay, TimerFactory& timers, QWidget* host);
    ~InlineMsgBanner() override;

    QString message() const;
    void setMessage(const QString& message);
    bool isError() const { return m_isError; }
    // False once the banner is leaving the screen.
    bool isBannerVisible() const { return m_isVisible; }
    HoverPlainStyle* closeButton() const { return m_close; }
    // The rectangle of the coloured background, in the banner's coordinates.
    QRect backgroundRect() const;

    // Whether it slides and fades in and out (the default) or just shows and goes.
    void setAnimated(bool animated) { m_animated = animated; }

    // Comes on screen: slides in and starts the timed close.
    void appear();
    // Leaves the screen and deletes itself.
    void disappear();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect restingGeometry() const;
    void place();
    void restyle();
    void animate(bool in);

    bool m_isError;
    std::function<void()> m_onDismiss;
    std::chrono::milliseconds m_delay;
    std::unique_ptr<Timer> m_timer;
    bool m_isVisible = true;
    bool m_settled = false;
    bool m_animated = true;
    QLabel* m_icon;
    QLabel* m_text;
    HoverPlainStyle* m_close;
    QPointer<QAbstractAnimation> m_animation;
};

} // namespace vesk

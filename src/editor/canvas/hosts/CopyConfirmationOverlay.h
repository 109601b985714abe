#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <chrono>
#include <memory>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace vesk {

class Timer;
class TimerFactory;

// The short-lived notice that confirms a copy: a 240 x 120 rounded box (radius 20) in a
// colour at alpha 0.6, a large symbol above a message, centred on its host and above the
// host's other children. It stays 1.2 s, fades out over 0.4 s and removes itself. Each
// copy gets its own overlay, so two copies in a row stack two of them, each on its own
// schedule. Clicks pass through it to what lies below.
//
// Its times run on the TimerFactory it is given: the fade is drawn by an animation, but
// the overlay goes when the factory's 0.4 s are up, so a test's clock decides when.
class CopyConfirmationOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;
    static constexpr int kHeight = 120;
    static constexpr double kCornerRadius = 20;
    static constexpr std::chrono::milliseconds kShown{1200};
    static constexpr std::chrono::milliseconds kFade{400};

    struct Content {
        QString symbol;
        QString message;
        QColor color; // drawn at alpha 0.6
    };
    // "✓" and "Copied" on green.
    static Content copied();
    // "!" and "Nothing to copy" on orange.
    static Content nothingToCopy();

    // Shows a new overlay on `host`; it deletes itself when its time is up (or with the
    // host).
    static CopyConfirmationOverlay* show(QWidget& host, const Content& content, TimerFactory& timers);

    ~CopyConfirmationOverlay() override;

    const Content& content() const { return m_content; }
    // True once the fade has begun.
    bool isFading() const { return m_fading; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CopyConfirmationOverlay(QWidget& host, Content content, TimerFactory& timers);
    void centreOnHost();
    void beginFade();

    Content m_content;
    std::unique_ptr<Timer> m_fadeTimer;
    std::unique_ptr<Timer> m_removeTimer;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QPropertyAnimation* m_fadeAnimation = nullptr;
    bool m_fading = false;
};

} // namespace vesk

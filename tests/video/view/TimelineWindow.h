#pragma once

// A window holding one timeline editor, 1000 × 248, over the model of a 10 s movie played
// by the real player on a ManualClock; input through XTEST, pixels through screen grabs.
#include "foundation/Defaults.h"
#include "support/CountingBeeper.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/video/VideoModelFixture.h"
#include "video/view/TimelineGeometry.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/RowView.h"
#include "video/view/timeline/TimelineEditorView.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vesk::test {

// The timeline's parent: it counts the wheel events the timeline passes on.
class WheelCatcher : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* event) override {
        ++wheels;
        event->accept();
    }
};

class TimelineTest : public VideoModelTest {
protected:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 248;

    void SetUp() override {
        Defaults::shared().remove(QString::fromLatin1(VideoChapterDisplayStyles::kDefaultsKey));
        build(10);
    }
    void TearDown() override {
        window.reset();
        model.reset();
        Defaults::shared().remove(QString::fromLatin1(VideoChapterDisplayStyles::kDefaultsKey));
    }

    // A new window over a new model of a movie `duration` seconds long, read from
    // `source` (its frames, for what is taken from them) or the shared movie.
    void build(double duration, const std::optional<QString>& source = std::nullopt) {
        window.reset();
        model.reset();
        model = makeModel(Setup().withDuration(duration).withSource(source.value_or(moviePath())));
        window = std::make_unique<WheelCatcher>();
        window->setWindowFlag(Qt::FramelessWindowHint);
        window->setGeometry(40, 40, kWidth, kHeight);
        timeline = new TimelineEditorView(*model, window.get());
        timeline->setGeometry(0, 0, kWidth, kHeight);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        settle();
    }

    // Lets the queued row rebuilds run.
    void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    QPointF at(double x, double y) const { return timeline->mapToGlobal(QPointF(x, y)); }
    static double rowY(RowKind kind) { return 24 + 28 * static_cast<int>(kind) + 14; }
    // The timeline x of a time.
    double xOf(double t) const {
        return TimelineGeometry::kTitleGutter + timelineX(t, model->duration(), timeline->contentWidth()) -
               timeline->scrollX();
    }
    // Points per second of the unzoomed 1000-wide timeline.
    double pointsPerSecond() const { return 940 / model->duration(); }
    QRgb screenAt(double x, double y) { return grab.pixelAt(at(x, y)); }
    std::size_t undoSteps() const { return model->undoStack().size(); }

    DragThroughView& container(RowKind kind) const { return *timeline->row(kind)->spanContainer(); }
    template <typename Span>
    std::vector<Span*> spans(RowKind kind) const {
        std::vector<Span*> out;
        for (const auto& item : container(kind).spans())
            if (auto* span = dynamic_cast<Span*>(item.get()))
                out.push_back(span);
        return out;
    }

    // Right-clicks at `global` and runs `inside` on the menu once it is on screen (within
    // the menu's own event loop); `inside` must close the menu or choose from it.
    void withMenu(QPointF global, const std::function<void(QMenu&)>& inside) {
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (ran || !menu || !menu->windowHandle() || !menu->windowHandle()->isExposed())
                return;
            ran = true;
            poll.stop();
            inside(*menu);
        });
        poll.start();
        input.click(global, Qt::RightButton);
        ASSERT_TRUE(waitUntil([&] { return ran && !QApplication::activePopupWidget(); }));
        settle();
    }
    static QAction* item(const QMenu& menu, const QString& text) {
        for (QAction* a : menu.actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
    // Chooses an item with a real click.
    void choose(QMenu& menu, const QString& text) {
        QAction* a = item(menu, text);
        ASSERT_NE(a, nullptr) << text.toStdString();
        input.click(menu.mapToGlobal(QPointF(menu.actionGeometry(a).center())));
    }

    ScopedAppBeeper viewBeeps;
    XTestInput input;
    ScreenGrab grab;
    std::unique_ptr<VideoEditorVM> model;
    std::unique_ptr<WheelCatcher> window;
    TimelineEditorView* timeline = nullptr;
};

inline TrimRegion trim(double s, double e) {
    TrimRegion r;
    r.startSec = s;
    r.endSec = e;
    return r;
}

inline ChapterSegment chapter(double s, double e) {
    ChapterSegment c;
    c.startSec = s;
    c.endSec = e;
    return c;
}

inline bool nearColour(QRgb a, QColor b, int tolerance = 12) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

} // namespace vesk::test

#include "ScrollCorpus.h"

#include "ManualClock.h"

#include "capture/scroll/ScrollSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk::test {

using Kind = ScrollPage::Kind;

const std::vector<CorpusPage>& scrollCorpus() {
    static const std::vector<CorpusPage> corpus = {
        // Qt scrolls three lines of 20 pixels a click, GTK 3 the page's height to the power
        // 2/3, browsers 100 pixels.
        {"text_qt", Kind::text, 300, QSize(640, 480), 60},
        {"text_gtk", Kind::text, 300, QSize(800, 600), std::pow(600.0, 2.0 / 3.0)},
        {"grid", Kind::grid, 0, QSize(640, 600), 100},
        {"sticky_header_footer", Kind::sticky, 300, QSize(640, 480), 60},
        {"table_of_alike_rows", Kind::table, 0, QSize(1024, 700), 100},
        {"identical_rows", Kind::repeated, 0, QSize(640, 480), 60},
        {"animated", Kind::animated, 250, QSize(640, 480), 60},
        {"blank_stretch", Kind::gap, 0, QSize(640, 500), 100},
        // First steps of several clicks (a target catching up on clicks queued before):
        // about four fifths of the frame.
        {"dark_chat_first_step_of_ten_clicks", Kind::dark, 200, QSize(480, 640), 53, 10},
        {"noisy_sticky_header_first_step_of_six_clicks", Kind::noisy, 300, QSize(800, 600), 80, 6},
        {"mixed_first_step_of_six_clicks", Kind::mixed, 400, QSize(900, 700), 100, 6},
        // Targets that accelerate: steps up to 60 % further than the distance asked, 609 to
        // 720 rows of an 800-row frame among them.
        {"long_steps", Kind::text, 500, QSize(640, 800), 150, 1, 0.6},
        {"big_advances_first_step_of_four_clicks", Kind::mixed, 500, QSize(1280, 720), 120, 4, 0.3},
    };
    return corpus;
}

SimulatedScrollTarget::SimulatedScrollTarget(const CorpusPage& page)
    : m_spec(page), m_page(page.kind, page.area.width(), page.lines > 0 ? page.lines : 400),
      m_random(static_cast<unsigned>(std::strlen(page.name)) * 7919u) {}

int SimulatedScrollTarget::offset() const {
    return std::clamp(static_cast<int>(std::lround(m_position)), 0, m_page.maxOffset(m_spec.area.height()));
}

QImage SimulatedScrollTarget::capture() {
    QImage image = m_page.renderViewport(offset(), m_spec.area.height(), m_phase++);
    image.setText(QStringLiteral("offset"), QString::number(offset()));
    return image;
}

int SimulatedScrollTarget::offsetOf(const QImage& capture) { return capture.text(QStringLiteral("offset")).toInt(); }

bool SimulatedScrollTarget::scrollAt(const QPoint&, int clicks) {
    const int applied = m_events++ == 0 ? clicks * m_spec.firstStepClicks : clicks;
    const double factor = 1 + m_spec.overshoot * std::uniform_real_distribution<double>(0, 1)(m_random);
    const double end = m_page.maxOffset(m_spec.area.height());
    m_position = std::clamp(m_position + applied * m_spec.pixelsPerClick * factor, 0.0, end);
    return true;
}

int firstDifferentRow(const QImage& imageIn, const ScrollPage& page) {
    QImage image = imageIn.convertToFormat(QImage::Format_RGB32);
    QImage whole = page.renderWhole().convertToFormat(QImage::Format_RGB32);
    {
        // What an animated box showed depends on the frame that caught it.
        QPainter a(&image), b(&whole);
        for (const QRect& box : page.animatedAreas()) {
            a.fillRect(box, Qt::black);
            b.fillRect(box, Qt::black);
        }
    }
    const int rows = std::min(image.height(), whole.height());
    if (image.width() != whole.width())
        return 0;
    for (int y = 0; y < rows; ++y)
        if (std::memcmp(image.constScanLine(y), whole.constScanLine(y), static_cast<std::size_t>(image.width()) * 4) != 0)
            return y;
    return image.height() == whole.height() ? -1 : rows;
}

CorpusRun runCorpusPage(const CorpusPage& spec) {
    auto target = std::make_shared<SimulatedScrollTarget>(spec);
    ManualClock clock;
    ScrollSessionEnvironment env;
    env.clock = &clock;
    env.timers = &clock;
    env.scroller = target;
    env.captureArea = [target](std::uint32_t, const QRectF&, const std::set<std::uint32_t>&) {
        return QtFuture::makeReadyFuture(std::optional<CaptureResult>(
            CaptureResult{target->capture(), CaptureMode::area, QDateTime::currentDateTime(), 1, std::nullopt, false}));
    };
    env.readScrolledToEnd = [] { return QtFuture::makeReadyFuture(std::optional<bool>()); };
    env.focusTarget = [] {};
    env.toDevice = [](const QPointF& p) { return p.toPoint(); };
    ScrollSessionTuning tuning;
    tuning.completionConfirmationSeconds = 1;
    ScrollSession session(1, QRectF(QPointF(0, 0), QSizeF(spec.area)), [] { return std::set<std::uint32_t>{}; },
                          std::nullopt, std::nullopt, tuning, env);

    CorpusRun run;
    qint64 lastKey = 0;
    // After each step: does the stitched image end where the page stands?
    const auto afterStep = [&] {
        const QImage& last = session.registrar().lastFrame();
        if (!last.isNull() && last.cacheKey() != lastKey) {
            lastKey = last.cacheKey();
            run.registered.push_back(last);
        }
        const StitchedImage& stitched = session.registrar().stitchedImage();
        const int lastOffset = SimulatedScrollTarget::offsetOf(last);
        // Across a blank stretch the rows since the last frame wait for the scroll distance.
        const bool pending = lastOffset < target->offset() && session.registrar().lastFrameIsBlank();
        if ((lastOffset == target->offset() || pending) &&
            stitched.height() + stitched.footerRows() == lastOffset + spec.area.height())
            ++run.exactSteps;
    };
    const auto afterStepStart = [&] {
        const QImage& first = session.registrar().lastFrame();
        lastKey = first.cacheKey();
        run.registered.push_back(first);
    };
    // A step ends where the next begins, or where the review starts (the export takes the
    // stitched image; a run stopped by a failure ends on a step that was not exact).
    bool reviewing = false;
    QObject::connect(&session, &ScrollSession::phaseChanged, [&](const ScrollCapturePhase& phase) {
        if (phase.kind == ScrollCapturePhase::Kind::completionPending && !reviewing && run.steps > 0) {
            reviewing = true;
            afterStep();
        }
        if (phase != ScrollCapturePhase::scrolling())
            return;
        reviewing = false;
        if (run.steps > 0)
            afterStep();
        else
            afterStepStart();
        ++run.steps;
    });
    QFuture<std::optional<CaptureResult>> future = session.captureAndStitch(nullptr);
    QElapsedTimer wall;
    wall.start();
    while (!future.isFinished() && wall.elapsed() < 600'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (!future.isFinished() && QThreadPool::globalInstance()->activeThreadCount() == 0)
            clock.advance(std::chrono::milliseconds(1));
    }
    if (!future.isFinished())
        return run;
    run.result = future.result();
    run.firstDifferentRow = run.result ? firstDifferentRow(run.result->image, target->page()) : 0;
    return run;
}

} // namespace vesk::test

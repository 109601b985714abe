// The stitcher on frames grabbed from the screen: ScrollPageApp shows a page in a real
// scroll area, XTEST turns the wheel over it, the program reports the true offsets, and
// each frame is grabbed once the screen shows that offset. With VESK_SCROLL_CORPUS_DIR set
// the frames and their offsets are also written there (scripts/make-scroll-corpus).

#include "capture/scroll/stitch/FrameRegistrar.h"
#include "capture/scroll/stitch/RegistrationRules.h"

#include "ScreenGrab.h"
#include "ScriptedRegistrationHost.h"
#include "ScrollPage.h"
#include "ScrollPageProcess.h"
#include "WaitUntil.h"
#include "XTestInput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace vesk;
using namespace vesk::ScrollStitcher;
using vesk::test::ScrollPage;

namespace {

constexpr int kGrabWidth = 640;
constexpr int kGrabHeight = 480;

struct GrabbedFrame {
    int offset = 0;
    QImage image;
};

// Scrolls the page to its bottom in wheel steps of 2 to 5 clicks and grabs a frame at each
// offset, once the screen shows the page painted there.
std::vector<GrabbedFrame> grabRun(ScrollPage::Kind kind, const QString& name) {
    std::vector<GrabbedFrame> frames;
    const ScrollPage page(kind, kGrabWidth);
    test::ScrollPageProcess app(QStringLiteral(VESK_SCROLL_PAGE_APP), name,
                                QRect(200, 150, kGrabWidth, kGrabHeight));
    if (!app.awaitLine(QStringLiteral("ready"))) {
        ADD_FAILURE() << "ScrollPageApp did not start";
        return frames;
    }
    test::ScreenGrab grab;
    test::XTestInput input;
    std::optional<QRect> area;
    QImage shown;
    const auto grabWhenShowing = [&](int offset) {
        const QImage expected = page.renderViewport(offset, kGrabHeight);
        return test::waitUntil([&] {
            area = app.geometry();
            if (!area)
                return false;
            shown = grab.grabLogical(*area).convertToFormat(QImage::Format_RGB32);
            return shown == expected;
        });
    };
    if (!grabWhenShowing(0)) {
        ADD_FAILURE() << "the page did not show at offset 0";
        return frames;
    }
    frames.push_back({0, shown});
    input.moveTo(area->center());
    const int bottom = page.maxOffset(kGrabHeight);
    // Two to five clicks of 60 rows: steps of 120 to 300 rows, as long as a session's steps
    // of 0.6 of the area and shorter.
    int clicks = 2;
    while (frames.back().offset < bottom) {
        input.scroll(-clicks);
        const bool delivered = app.awaitWheels(clicks);
        clicks = clicks == 5 ? 2 : clicks + 1;
        const int before = frames.back().offset;
        const std::optional<int> offset = delivered ? app.offset() : std::nullopt;
        if (!offset || *offset == before || !grabWhenShowing(*offset)) {
            ADD_FAILURE() << "the page did not scroll on from " << before;
            break;
        }
        frames.push_back({*offset, shown});
    }
    const QString corpus = qEnvironmentVariable("VESK_SCROLL_CORPUS_DIR");
    if (!corpus.isEmpty()) {
        QDir().mkpath(corpus + QLatin1Char('/') + name);
        QFile offsets(corpus + QLatin1Char('/') + name + QStringLiteral("/offsets.txt"));
        if (offsets.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const QString file = QStringLiteral("frame-%1.png").arg(i, 3, 10, QLatin1Char('0'));
                frames[i].image.save(corpus + QLatin1Char('/') + name + QLatin1Char('/') + file);
                offsets.write(QStringLiteral("%1 %2\n").arg(file).arg(frames[i].offset).toUtf8());
            }
        }
    }
    return frames;
}

} // namespace

struct GrabCase {
    ScrollPage::Kind kind;
    const char* name;
};

class GrabbedCorpus : public testing::TestWithParam<GrabCase> {};

// Consecutive grabbed frames register at their true advance (or are refused on the page of
// identical rows), and the whole run stitches to the page painted in one piece.
TEST_P(GrabbedCorpus, PairsAndTheStitchedRunMatchTheTrueOffsets) {
    const std::vector<GrabbedFrame> frames = grabRun(GetParam().kind, QString::fromLatin1(GetParam().name));
    ASSERT_GE(frames.size(), 3u);
    int correct = 0, refused = 0, wrong = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const QImage& a = frames[i - 1].image;
        const QImage& b = frames[i].image;
        const int advance = frames[i].offset - frames[i - 1].offset;
        const auto plan = findFrameAdvance(a, grayFrame(a), b, grayFrame(b), RegistrationRules::defaultAdvance(b.height()));
        if (!plan)
            ++refused;
        else if (plan->advanceRows == advance)
            ++correct;
        else {
            ++wrong;
            ADD_FAILURE() << "wrong advance " << plan->advanceRows << " for " << frames[i - 1].offset << " -> "
                          << frames[i].offset;
        }
    }
    std::printf("corpus grabbed %s: pairs %zu, correct %d, refused %d, wrong %d\n", GetParam().name,
                frames.size() - 1, correct, refused, wrong);
    if (GetParam().kind == ScrollPage::Kind::repeated)
        return;
    EXPECT_EQ(refused, 0);

    test::ScriptedRegistrationHost host;
    FrameRegistrar registrar(host);
    ASSERT_EQ(test::awaitResult(registrar.processCapturedFrame(frames[0].image, false)),
              CaptureOutcome::appended);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        host.recaptures = {frames[i].image};
        ASSERT_EQ(test::awaitResult(registrar.registerFrame(frames[i].image, true)), CaptureOutcome::appended)
            << "at offset " << frames[i].offset;
    }
    const QImage stitched = registrar.takeStitchedImage().toImage();
    const QImage whole =
        ScrollPage(GetParam().kind, kGrabWidth).renderWhole().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(stitched, whole);
}

INSTANTIATE_TEST_SUITE_P(Pages, GrabbedCorpus,
                         testing::Values(GrabCase{ScrollPage::Kind::text, "text"}, GrabCase{ScrollPage::Kind::grid, "grid"},
                                         GrabCase{ScrollPage::Kind::sticky, "sticky"},
                                         GrabCase{ScrollPage::Kind::repeated, "repeated"}),
                         [](const testing::TestParamInfo<GrabCase>& info) { return std::string(info.param.name); });

#pragma once

#include "ScrollPage.h"

#include "capture/CaptureResult.h"
#include "platform/SyntheticScroll.h"

#include <QImage>
#include <QSize>

#include <optional>
#include <random>
#include <vector>

namespace vesk::test {

// One page of the scroll corpus and how the program that shows it scrolls.
struct CorpusPage {
    const char* name;
    ScrollPage::Kind kind;
    int lines;
    QSize area;             // the captured area, one device pixel per logical pixel
    double pixelsPerClick;  // how far one wheel click moves the page (fractional for GTK's)
    int firstStepClicks = 1; // the program applies the first click as this many (a busy one catching up)
    double overshoot = 0;    // a step moves up to this share further than its clicks (acceleration)
};

// Every kind of page the tests know, scrolled as Qt, GTK and browsers scroll: repeating
// rows, long steps, sticky headers and footers, dark themes, animations, a blank stretch
// longer than four frames and first steps of several clicks.
const std::vector<CorpusPage>& scrollCorpus();

// The program of a corpus page played in process: wheel clicks move its page (never past
// its ends), and each capture shows the page where it stands, its animated boxes a moment
// further on. The offset a capture shows is its image's text "offset".
class SimulatedScrollTarget : public SyntheticScroll {
public:
    explicit SimulatedScrollTarget(const CorpusPage& page);

    const CorpusPage& spec() const { return m_spec; }
    const ScrollPage& page() const { return m_page; }
    int offset() const;
    QImage capture();
    static int offsetOf(const QImage& capture);

    bool isPermitted() override { return true; }
    bool scrollAt(const QPoint& point, int clicks) override;
    std::optional<QPoint> pointerPosition() override { return QPoint(); }
    void movePointer(const QPoint&) override {}
    bool isProcessActive(std::int64_t) override { return true; }
    bool activateProcessWindow(std::int64_t, const QPoint&) override { return false; }

private:
    CorpusPage m_spec;
    ScrollPage m_page;
    double m_position = 0;
    int m_events = 0;
    int m_phase = 0;
    std::mt19937 m_random;
};

// A whole scroll session over a corpus page, per-frame stills on a manual clock, driven to
// its end.
struct CorpusRun {
    std::optional<CaptureResult> result;
    int steps = 0;      // scroll steps made
    // Steps after which the stitched image ended exactly where the page stood, or where the
    // last frame stood with only a blank stretch, yet to be appended, between the two.
    int exactSteps = 0;
    // The frames that entered the stitched image, in order (their offsets: offsetOf).
    std::vector<QImage> registered;
    int firstDifferentRow = 0; // of the result against the page painted whole; -1: none
};
CorpusRun runCorpusPage(const CorpusPage& page);

// The first row where `image` differs from the page painted whole, its animated boxes left
// out; -1 when every row is equal (and so is the height).
int firstDifferentRow(const QImage& image, const ScrollPage& page);

} // namespace vesk::test

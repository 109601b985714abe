// Smart Redact's promise over generated panels: sensitive items of every kind drawn in
// several faces, at 11 to 24 px, light and dark, between ordinary words and numbers; the
// real detector scans each panel, every finding is accepted and covered with the default
// pixelate layer, the image is flattened as an export flattens it, and no stroke of any
// item may keep its original pixels, nor any of its ink lie outside the findings' margin.
// Also measures recall and precision per kind.
#include "inspector/SmartScanActions.h"

#include "SensitivePanels.h"
#include "editor/EditorVM.h"
#include "support/ScriptedScanReview.h"
#include "support/WaitUntil.h"

#include <QFontInfo>

#include <gtest/gtest.h>

#include <map>

namespace vesk::redaction_coverage {
namespace {

using Kind = DetectedPII::Kind;
using namespace std::chrono_literals;

// Enough panels for every kind in every face at a spread of sizes and themes, few enough for
// a loaded two-core machine to scan them in a couple of minutes.
constexpr int kPanels = 24;
// Around each inked pixel this much must lie under a finding: the cover has a margin.
constexpr int kMargin = 1;

// Other panels than the suite's: VESK_REDACTION_SEED and VESK_REDACTION_PANELS.
std::uint32_t seed() {
    bool ok = false;
    const std::uint32_t chosen = qEnvironmentVariable("VESK_REDACTION_SEED").toUInt(&ok);
    return ok ? chosen : 93u;
}
int panelCount() {
    bool ok = false;
    const int chosen = qEnvironmentVariable("VESK_REDACTION_PANELS").toInt(&ok);
    return ok && chosen > 0 ? chosen : kPanels;
}

struct Tally {
    int planted = 0, covered = 0;
    int hits = 0, correct = 0;
};

bool underAnyHit(const std::vector<DetectedPII>& hits, const QRect& area) {
    return std::any_of(hits.begin(), hits.end(),
                       [&](const DetectedPII& hit) { return hit.boundingBox.contains(QRectF(area)); });
}

TEST(RedactionCoverage, NoStrokeOfAnItemKeepsItsPixels) {
    for (const QString& family : test::sensitivePanelFamilies())
        ASSERT_TRUE(QFontInfo(QFont(family)).family().startsWith(family)) << family.toStdString() << " is not installed";
    const std::uint32_t chosen = seed();
    SCOPED_TRACE("VESK_REDACTION_SEED=" + std::to_string(chosen));
    const std::vector<test::SensitivePanel> panels = test::generateSensitivePanels(chosen, panelCount());
    std::map<Kind, Tally> tally;
    int failures = 0;
    for (std::size_t index = 0; index < panels.size(); ++index) {
        const test::SensitivePanel& panel = panels[index];
        SCOPED_TRACE("panel " + std::to_string(index) + ": " + panel.description.toStdString());
        EditorVM vm(panel.image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        test::ScriptedScanReview review;
        SmartScanActions actions(vm, review);
        bool done = false;
        QObject::connect(&actions, &SmartScanActions::smartRedactFinished, [&] { done = true; });
        actions.startSmartRedact();
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 300s));
        ASSERT_TRUE(review.alerts.empty()) << review.alerts.front().message.toStdString();
        ASSERT_EQ(review.redactReviews.size(), 1u);
        const std::vector<DetectedPII>& hits = review.redactReviews.front();
        const std::optional<QImage> flattened = vm.renderComposite();
        ASSERT_TRUE(flattened);
        const QImage original = panel.image.convertToFormat(QImage::Format_RGB32);
        const QImage result = flattened->convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(result.size(), original.size());

        for (const test::PlantedItem& item : panel.items) {
            ASSERT_FALSE(item.core.empty()) << item.text.toStdString();
            Tally& t = tally[item.kind];
            ++t.planted;
            const bool touched = std::any_of(hits.begin(), hits.end(), [&](const DetectedPII& hit) {
                return hit.boundingBox.intersects(QRectF(item.inkBox));
            });
            const bool ofItsKind = std::any_of(hits.begin(), hits.end(), [&](const DetectedPII& hit) {
                return hit.kind == item.kind && hit.boundingBox.intersects(QRectF(item.inkBox));
            });
            if (!touched) {
                ++failures;
                ADD_FAILURE() << "not found: " << DetectedPIIKinds::toRaw(item.kind).toStdString() << " \""
                              << item.text.toStdString() << "\"";
                continue;
            }
            // Every stroke pixel is changed, and its surroundings lie under a finding.
            int kept = 0;
            QRect keptBox;
            for (const QPoint& p : item.core)
                if (result.pixel(p) == original.pixel(p)) {
                    ++kept;
                    keptBox |= QRect(p, QSize(1, 1));
                }
            int bare = 0;
            for (const QPoint& p : item.ink)
                if (!underAnyHit(hits, QRect(p - QPoint(kMargin, kMargin), QSize(2 * kMargin + 1, 2 * kMargin + 1))))
                    ++bare;
            if (kept || bare) {
                ++failures;
                ADD_FAILURE() << DetectedPIIKinds::toRaw(item.kind).toStdString() << " \"" << item.text.toStdString()
                              << "\": " << kept << " of " << item.core.size() << " stroke pixels kept (at "
                              << keptBox.x() << "," << keptBox.y() << " " << keptBox.width() << "x"
                              << keptBox.height() << "), " << bare << " inked pixels without margin; ink "
                              << item.inkBox.x() << "," << item.inkBox.y() << " " << item.inkBox.width() << "x"
                              << item.inkBox.height();
                for (const DetectedPII& hit : hits)
                    if (hit.boundingBox.intersects(QRectF(item.inkBox.adjusted(-40, -4, 40, 4))))
                        std::cout << "     hit " << DetectedPIIKinds::toRaw(hit.kind).toStdString() << " "
                                  << hit.boundingBox.x() << "," << hit.boundingBox.y() << " "
                                  << hit.boundingBox.width() << "x" << hit.boundingBox.height() << "\n";
            } else if (ofItsKind) {
                ++t.covered;
            }
        }
        for (const DetectedPII& hit : hits) {
            Tally& t = tally[hit.kind];
            ++t.hits;
            const bool correct = std::any_of(panel.items.begin(), panel.items.end(), [&](const test::PlantedItem& item) {
                return item.kind == hit.kind && hit.boundingBox.intersects(QRectF(item.inkBox));
            });
            t.correct += correct ? 1 : 0;
            if (!correct)
                std::cout << "  not planted: " << DetectedPIIKinds::toRaw(hit.kind).toStdString() << " "
                          << hit.maskedDisplayText.toStdString() << " at " << hit.boundingBox.x() << ","
                          << hit.boundingBox.y() << " (" << panel.description.toStdString() << ")\n";
        }
    }
    for (const auto& [kind, t] : tally) {
        const double recall = t.planted ? double(t.covered) / t.planted : 1;
        const double precision = t.hits ? double(t.correct) / t.hits : 1;
        std::cout << DetectedPIIKinds::toRaw(kind).toStdString() << ": recall " << recall << " (" << t.covered << "/"
                  << t.planted << "), precision " << precision << " (" << t.correct << "/" << t.hits << ")\n";
        // Covered, but by hits of the right kind, and few hits over what is not sensitive
        // (file names, dates, order numbers beside the items).
        EXPECT_GE(precision, 0.9) << DetectedPIIKinds::toRaw(kind).toStdString();
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace vesk::redaction_coverage

/*
 * Pins down what counts as the same editor state and the same selected region. Snapshots are
 * copied, changed in one place and compared, down to tiny differences, list order and NaN; region
 * references are compared directly and through the two hash containers.
 */
#include "video/model/RegionRef.h"
#include "video/model/VideoSnapshot.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace vesk;

TEST(VideoSnapshot, ComparesEveryFieldExactlyAndInOrder) {
    VideoSnapshot a;
    a.trimRegions = {TrimRegion{QUuid::createUuid(), 1, 2}, TrimRegion{QUuid::createUuid(), 3, 4}};
    // The crop and the gradient must be set here, because rows of the table below write through
    // these optionals.
    a.cropRect = QRectF(0.1, 0.2, 0.3, 0.4);
    a.wallpaperGradient = GradientFillPayload{{1, 0, 0, 1}, {0, 0, 1, 1}, 0.5};
    VideoSnapshot b = a;
    EXPECT_EQ(a, b);

    std::swap(b.trimRegions[0], b.trimRegions[1]);
    EXPECT_FALSE(a == b) << "the same trims in another order are another state";

    const struct {
        const char* name;
        void (*change)(VideoSnapshot&);
    } changes[] = {
        {"a crop a hair wider", [](VideoSnapshot& s) { s.cropRect->setWidth(0.3 + 1e-12); }},
        {"no crop", [](VideoSnapshot& s) { s.cropRect.reset(); }},
        {"the gradient's angle", [](VideoSnapshot& s) { s.wallpaperGradient->angle = 0.5000001; }},
        {"a three-number colour", [](VideoSnapshot& s) { s.backgroundColorRGBA = {0, 0, 0}; }},
        {"the webcam layout", [](VideoSnapshot& s) { s.webcamLayout = WebcamLayout::defaultLayout(); }},
        {"the last field", [](VideoSnapshot& s) { s.clickRippleColorRGBA.a = 0.86; }},
        {"a switch", [](VideoSnapshot& s) { s.micTrackEnabled = false; }},
        {"an export height", [](VideoSnapshot& s) { s.exportResolutionHeight = 1080; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row, so one change cannot hide behind another.
        VideoSnapshot changed = a;
        c.change(changed);
        EXPECT_FALSE(a == changed);
    }
}

// NaN is unequal to itself, so a comparison by bytes or by address would fail here. The three
// cases place it in a plain field, in a list element and in an optional.
TEST(VideoSnapshot, ASnapshotHoldingNaNIsNotEvenEqualToItself) {
    VideoSnapshot withNaN;
    withNaN.shadowIntensity = std::nan("");
    EXPECT_FALSE(withNaN == withNaN);
    VideoSnapshot inList;
    inList.micMuteRegions = {TrackDisabledRegion{QUuid::createUuid(), 1, std::nan("")}};
    EXPECT_FALSE(inList == inList);
    VideoSnapshot inOptional;
    inOptional.canvasAspectRatio = std::nan("");
    EXPECT_FALSE(inOptional == inOptional);
}

TEST(RegionRef, KindAndIdBothNameTheSelection) {
    const QUuid id = QUuid::createUuid();
    const RegionRef trim{RegionKind::trim, id};
    const RegionRef chapter{RegionKind::chapter, id};
    EXPECT_FALSE(trim == chapter);
    EXPECT_EQ(trim, (RegionRef{RegionKind::trim, id}));
    // The kind has to enter the hash, or one id under two kinds would collide.
    EXPECT_NE(qHash(trim), qHash(chapter));

    // The third entry equals the first, so two remain.
    std::unordered_set<RegionRef> seen{trim, chapter, RegionRef{RegionKind::trim, id}};
    EXPECT_EQ(seen.size(), 2u);
    QSet<RegionRef> qtSeen{trim, chapter};
    EXPECT_TRUE(qtSeen.contains(RegionRef{RegionKind::chapter, id}));
    EXPECT_FALSE(qtSeen.contains(RegionRef{RegionKind::speed, id}));
}

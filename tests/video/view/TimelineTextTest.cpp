// The pure helpers under the video editor's views: the timeline's time mapping, the
// player's time text, the stored chapter style, and the colour of a stored RGBA list.
#include "foundation/Defaults.h"
#include "foundation/NotificationHub.h"
#include "video/VideoChapterDisplayStyle.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/PlaybackTimeText.h"
#include "video/view/TimelineGeometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vesk {
namespace {

// Calls the helpers directly, without a window, and feeds them ordinary values, the edges of their
// ranges and damaged input such as infinities and NaN. The time text and the time mapping depend
// on their arguments alone. The chapter style lives in the shared defaults store and is announced
// through the shared notification hub, so its fixture clears the key around each test.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Comparisons with NaN are false, so a plain range check can let it through; it needs cases of its
// own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PlaybackTimeText, FormatsMinutesAndHoursAndRefusesDamagedTimes) {
    // Fractions are cut off, not rounded: 59.9 stays 0:59 and 61.999 gives 1:01. Hours appear from
    // 3600 on. The text for 1e20 adds up to 9007199254740991 seconds, or 2^53 - 1, the cap put on
    // the value before it is divided.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {59.9, "0:59"},     {3599, "59:59"},     {3600, "1:00:00"}, {10 * 3600 + 2 * 60 + 5.7, "10:02:05"},
        {0, "0:00"},        {-1, "0:00"},        {-0.0, "0:00"},    {kInf, "0:00"},
        {-kInf, "0:00"},    {kNaN, "0:00"},      {61.999, "1:01"},
        // A damaged duration far beyond any integer: no overflow, a large hour count.
        {1e20, "2501999792983:36:31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPlaybackTime(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(TimelineGeometry, MapsTimesAndXAcrossTheContentBeforeThePad) {
    // A 10 s movie on a 1020-wide content: 940 of track and the 80 of pad.
    EXPECT_DOUBLE_EQ(timelineX(5, 10, 1020), 470);
    EXPECT_DOUBLE_EQ(timelineX(10, 10, 1020), 940);
    EXPECT_DOUBLE_EQ(timelineX(12, 10, 1020), 940);
    EXPECT_DOUBLE_EQ(timelineX(-3, 10, 1020), 0);
    EXPECT_DOUBLE_EQ(timelineTime(470, 10, 1020), 5);
    EXPECT_DOUBLE_EQ(timelineTime(1000, 10, 1020), 10); // inside the pad
    EXPECT_DOUBLE_EQ(timelineTime(-5, 10, 1020), 0);
    // Content no wider than the pad still maps over one point.
    EXPECT_DOUBLE_EQ(timelineX(10, 10, 50), 1);
    // 50 less the pad would be negative, so the track counts as one point wide. An x of 2 is past
    // its end and gives the full 10 s.
    EXPECT_DOUBLE_EQ(timelineTime(2, 10, 50), 10);

    // Input that can't be mapped gives 0 in both directions. An infinite time is not clamped to
    // the end of the track as 12 s is above.
    const struct {
        double value, duration, width;
    } unusable[] = {{kNaN, 10, 1020}, {kInf, 10, 1020}, {5, 0, 1020}, {5, -1, 1020}, {5, 10, 0},
                    {5, kNaN, 1020},  {5, 10, kNaN},    {5, kInf, 1020}};
    for (const auto& c : unusable) {
        EXPECT_EQ(timelineX(c.value, c.duration, c.width), 0) << c.value << " " << c.duration << " " << c.width;
        EXPECT_EQ(timelineTime(c.value, c.duration, c.width), 0) << c.value << " " << c.duration << " " << c.width;
    }
}

// The store is shared by the whole process, so the key is removed before a test, to start from the
// default, and after it, to leave nothing behind.
class ChapterDisplayStyleTest : public ::testing::Test {
protected:
    void SetUp() override { Defaults::shared().remove(key()); }
    void TearDown() override { Defaults::shared().remove(key()); }
    static QString key() { return QString::fromLatin1(VideoChapterDisplayStyles::kDefaultsKey); }
};

TEST_F(ChapterDisplayStyleTest, ReadsOnlyAnExactRawValueAndNeverRewritesJunk) {
    EXPECT_EQ(VideoChapterDisplayStyles::current(), VideoChapterDisplayStyle::titles);
    // Other types, a wrong capital, an extra letter, an empty string and a list holding a valid
    // name are all refused.
    const std::vector<DefaultsValue> junk{qint64(3), 2.5, true, QStringLiteral("Meter"), QStringLiteral("meterx"),
                                          QString(), DefaultsList{QStringLiteral("meter")}};
    for (const DefaultsValue& value : junk) {
        Defaults::shared().set(key(), value);
        EXPECT_EQ(VideoChapterDisplayStyles::current(), VideoChapterDisplayStyle::titles);
        // Falling back to titles happens only in the reading; the stored value stays as it was.
        EXPECT_TRUE(Defaults::shared().object(key()) == value);
    }
    for (VideoChapterDisplayStyle style : VideoChapterDisplayStyles::allCases()) {
        Defaults::shared().set(key(), VideoChapterDisplayStyles::toRaw(style));
        EXPECT_EQ(VideoChapterDisplayStyles::current(), style);
    }
}

TEST_F(ChapterDisplayStyleTest, SetCurrentStoresAndPostsThePlainRawValueEvenWhenUnchanged) {
    QList<std::pair<QString, QVariant>> posted;
    // The lambda writes to a local list, so the connection is cut before the test ends.
    const auto connection = QObject::connect(&NotificationHub::shared(), &NotificationHub::notified,
                                             [&](const QString& name, const QVariant& object) {
                                                 posted.append({name, object});
                                             });
    // Titles is already current, since the key was removed, and meter is set twice, yet all three
    // calls must post.
    VideoChapterDisplayStyles::setCurrent(VideoChapterDisplayStyle::titles);
    VideoChapterDisplayStyles::setCurrent(VideoChapterDisplayStyle::meter);
    VideoChapterDisplayStyles::setCurrent(VideoChapterDisplayStyle::meter);
    QObject::disconnect(connection);
    ASSERT_EQ(posted.size(), 3);
    EXPECT_EQ(Defaults::shared().string(key()), QStringLiteral("meter"));
    for (const auto& [name, object] : posted) {
        EXPECT_EQ(name, QStringLiteral("VeskVideoChapterDisplayStyleDidChange"));
        // The notification carries the stored string, not the enum value.
        EXPECT_EQ(object.typeId(), QMetaType::QString);
    }
    EXPECT_EQ(posted[0].second.toString(), QStringLiteral("titles"));
    EXPECT_EQ(posted[2].second.toString(), QStringLiteral("meter"));
}

TEST(ChapterDisplayStyleNames, ListsTheSixStylesInOrderWithTheirNames) {
    QStringList names;
    QStringList raws;
    for (VideoChapterDisplayStyle style : VideoChapterDisplayStyles::allCases()) {
        names << VideoChapterDisplayStyles::displayName(style);
        raws << VideoChapterDisplayStyles::toRaw(style);
    }
    // These strings are what gets stored. A renamed one would no longer match a saved choice,
    // which would then read as titles.
    EXPECT_EQ(raws, QStringList({"titles", "compact", "markers", "underline", "pill", "meter"}));
    EXPECT_EQ(names, QStringList({"Detailed Titles", "Compact Bar", "Marker Line", "Underline Sweep", "Pill Progress",
                                  "Segment Meter"}));
}

TEST(StoredColour, TakesExactlyFourComponentsClampedElseTheFallback) {
    const QColor fallback(1, 2, 3);
    EXPECT_EQ(VideoEditorVM::color(std::vector<double>{0.2, 0.4, 0.6, 0.5}, fallback),
              QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
    // Each component is limited by itself: 2 and 7 become 1, while -1 and NaN become 0.
    EXPECT_EQ(VideoEditorVM::color(std::vector<double>{2, -1, kNaN, 7}, fallback), QColor::fromRgbF(1, 0, 0, 1));
    // A list that is too short or too long is refused as a whole, even if its components are in
    // range.
    EXPECT_EQ(VideoEditorVM::color(std::vector<double>{1, 1, 1}, fallback), fallback);
    EXPECT_EQ(VideoEditorVM::color(std::vector<double>{1, 1, 1, 1, 1}, fallback), fallback);
    EXPECT_EQ(VideoEditorVM::color(std::vector<double>{}, fallback), fallback);
}

} // namespace
} // namespace vesk

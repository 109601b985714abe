/*
 * Pins down the index format that HistoryIndex writes and reads. Lists go through encode and
 * decode, the written bytes are compared with a literal text, and parseDate and formatDate are
 * tried on their own. Input that is not a JSON array fails as a whole, while a bad element inside
 * an array is only counted.
 */
#include "LibraryFixture.h"

#include "library/HistoryIndex.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::imageEntry;
using test::testId;
using test::videoEntry;

TEST(HistoryIndex, RoundTripKeepsTheListButNotFractionsOfASecond) {
    HistoryEntry image = imageEntry(testId(1), QStringLiteral("a.png"));
    image.createdAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15, 640), Qt::UTC);
    image.tags = {QStringLiteral("x/y"), QStringLiteral("ü")};
    image.hasVeskSidecar = true;
    image.saveTargetPath = QStringLiteral("/home/u/Desktop/a.png");
    HistoryEntry movie = videoEntry(testId(2), QStringLiteral("/lib/m.mp4"));
    movie.webcamFileName = QStringLiteral("/lib/m.webcam.mp4");
    movie.durationSec = 12.25;

    const auto bytes = HistoryIndex::encode({image, movie});
    ASSERT_TRUE(bytes);
    const auto decoded = HistoryIndex::decode(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->undecodable, 0u);
    ASSERT_EQ(decoded->entries.size(), 2u);
    // The index holds whole seconds, so the 640 ms are lost. They are cut off and not rounded,
    // which would have given second 16.
    image.createdAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::UTC);
    EXPECT_EQ(decoded->entries[0], image);
    EXPECT_EQ(decoded->entries[1], movie);
}

TEST(HistoryIndex, WritesPrettySortedKeysAndLeavesAbsentValuesOut) {
    HistoryEntry entry = imageEntry(testId(1), QStringLiteral("a.png"));
    const auto bytes = HistoryIndex::encode({entry});
    ASSERT_TRUE(bytes);
    // Compared byte for byte: keys in alphabetical order, a space on both sides of the colon and
    // no newline at the end. Values without content, such as a save target or a duration, have no
    // key, whereas false and the empty tag list are written out.
    const QByteArray expected = "[\n"
                                "  {\n"
                                "    \"createdAt\" : \"2024-05-01T09:30:00Z\",\n"
                                "    \"filename\" : \"a.png\",\n"
                                "    \"hasVeskSidecar\" : false,\n"
                                "    \"heightPx\" : 3,\n"
                                "    \"id\" : \"00000000-0000-4000-8000-000000000001\",\n"
                                "    \"mediaType\" : \"image\",\n"
                                "    \"mode\" : \"area\",\n"
                                "    \"tags\" : [],\n"
                                "    \"thumbnailName\" : \"00000000-0000-4000-8000-000000000001.jpg\",\n"
                                "    \"widthPx\" : 4\n"
                                "  }\n"
                                "]";
    EXPECT_EQ(*bytes, expected);
}

TEST(HistoryIndex, OnlyAnArrayOfJsonIsAnIndex) {
    EXPECT_FALSE(HistoryIndex::decode("{}"));
    EXPECT_FALSE(HistoryIndex::decode("[1,"));
    EXPECT_FALSE(HistoryIndex::decode(""));
    const auto empty = HistoryIndex::decode("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries.empty());
    // Elements that are not entries are counted, not fatal.
    const auto odd = HistoryIndex::decode("[1, null, \"x\", {}]");
    ASSERT_TRUE(odd);
    // A number, a null, a string and an object without fields make four elements, none of them an
    // entry.
    EXPECT_EQ(odd->undecodable, 4u);
}

TEST(HistoryIndex, DatesInTheInternetFormOnly) {
    const QDateTime expected(QDate(2024, 5, 1), QTime(9, 30, 0), Qt::UTC);
    EXPECT_EQ(HistoryIndex::parseDate(u"2024-05-01T09:30:00Z"), expected);
    // Offsets are converted to UTC: 11:30 at +02:00 and 04:00 at -05:30 are both 09:30.
    EXPECT_EQ(HistoryIndex::parseDate(u"2024-05-01T11:30:00+02:00"), expected);
    EXPECT_EQ(HistoryIndex::parseDate(u"2024-05-01T04:00:00-05:30"), expected);
    // Refused are a fraction, a space for the T, a missing zone, month 13, 30 February, hour 24,
    // small letters, a bare number and an offset without a colon. The last two are well formed but
    // leave the years 1 to 9999 in UTC: 23:30 at -01:00 on the last day of 9999 is already 00:30
    // in year 10000.
    for (const char16_t* other : {u"2024-05-01T09:30:00.5Z", u"2024-05-01 09:30:00Z", u"2024-05-01T09:30:00", u"2024-13-01T09:30:00Z",
                                  u"2024-02-30T09:30:00Z", u"2024-05-01T24:00:00Z", u"2024-05-01t09:30:00z", u"1714555800",
                                  u"2024-05-01T09:30:00+0200", u"0001-01-01T00:30:00+01:00", u"9999-12-31T23:30:00-01:00"})
        EXPECT_FALSE(HistoryIndex::parseDate(other)) << QString::fromUtf16(other).toStdString();
    // The zone is 7200 seconds, or two hours, east of UTC, so 11:30 becomes 09:30. The 999 ms are
    // dropped without carrying into the next second.
    EXPECT_EQ(HistoryIndex::formatDate(QDateTime(QDate(2024, 5, 1), QTime(11, 30, 59, 999), QTimeZone(7200))),
              QStringLiteral("2024-05-01T09:30:59Z"));
}

} // namespace
} // namespace vesk

/*
 * Checks how the stored video records turn from JSON into objects and back: what is required, what
 * falls back to a default, and what makes the whole record unreadable. The helpers build small
 * JSON texts around one fixed id, each test feeds them to a fromJson, and the result is examined
 * directly or through toJson. fromJson gives a result that may hold an error instead of a record,
 * so the tests assert success before dereferencing it. Several tests also compare the keys
 * written, because an unset optional field must be left out and not written as null.
 */
#include "foundation/coding/DecodingError.h"
#include "video/AnnotationRegion.h"
#include "video/TimeRangeRecords.h"
#include "video/WebcamLayout.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;
using json = nlohmann::json;

namespace {

const char* kId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

// Single quotes stand in for double quotes to spare the escaping, and every one is replaced, so a
// test value cannot contain an apostrophe. Malformed text makes json::parse throw, which fails the
// test.
json parsed(std::string text) {
    for (char& c : text)
        if (c == '\'')
            c = '"';
    return json::parse(text);
}

// The extra text is pasted in just before the closing brace, so it must begin with a comma unless
// it is empty.
json range(const std::string& extra = "") {
    return parsed(std::string("{'id':'") + kId + "','startSec':1.5,'endSec':4" + extra + "}");
}

// nlohmann::json keeps object keys sorted by default, so the expected lists are alphabetical
// whatever order toJson sets them in.
std::vector<std::string> keysOf(const json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

} // namespace

// Missing, null, non-numeric, zero and negative speeds all read as 1; other values are held
// between 0.05 and 8, so 0.01 gives 0.05 and 100 gives 8.
TEST(VideoRecords, SpeedIsClampedWhenReadAndWhenWritten) {
    const struct {
        std::string speed;
        double expected;
    } reads[] = {
        {",'speed':0", 1},      {",'speed':-1", 1}, {",'speed':null", 1}, {",'speed':'fast'", 1},
        {"", 1},                {",'speed':0.01", 0.05}, {",'speed':100", 8}, {",'speed':1.5", 1.5},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.speed);
        auto region = SpeedRegion::fromJson(range(c.speed));
        ASSERT_TRUE(region);
        EXPECT_EQ(region->speed, c.expected);
    }
    SpeedRegion fast;
    // The field itself accepts any double, so toJson has to clamp again. Infinity is written as 1
    // and not as the upper limit of 8, the same as NaN.
    fast.speed = 12;
    EXPECT_EQ(fast.toJson()["speed"], 8);
    fast.speed = std::nan("");
    EXPECT_EQ(fast.toJson()["speed"], 1);
    fast.speed = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fast.toJson()["speed"], 1);
}

TEST(VideoRecords, IdsAreWrittenUpperCaseAndReadInEitherCase) {
    auto lower = TrimRegion::fromJson(parsed("{'id':'6f9619ff-8b86-d011-b42d-00c04fc964ff','startSec':0,'endSec':1}"));
    auto upper = TrimRegion::fromJson(range());
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(lower->id, upper->id);
    EXPECT_EQ(lower->toJson()["id"], kId);
    // Only the plain hyphenated form counts as an id. QUuid's own parser accepts the braced form
    // as well, so it cannot be the only check.
    for (const char* bad : {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "6F9619FF8B86D011B42D00C04FC964FF", "nope"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(TrimRegion::fromJson(json{{"id", bad}, {"startSec", 0}, {"endSec", 1}}));
    }
    // Each new record has an identity of its own.
    EXPECT_NE(TrimRegion{}.id, TrimRegion{}.id);
}

TEST(VideoRecords, ChaptersAndSegments) {
    // A null title reads as no title, and an isSkipped that is not a boolean reads as false;
    // neither makes the chapter unreadable.
    auto chapter = ChapterSegment::fromJson(range(",'title':null,'isSkipped':'yes'"));
    ASSERT_TRUE(chapter);
    EXPECT_FALSE(chapter->isSkipped);
    EXPECT_FALSE(chapter->title);
    EXPECT_EQ(keysOf(chapter->toJson()), (std::vector<std::string>{"endSec", "id", "isSkipped", "startSec"}));

    chapter = ChapterSegment::fromJson(range(",'isSkipped':true,'colorRGBA':[0.1,0.2,0.3,1],'title':'Intro'"));
    ASSERT_TRUE(chapter);
    EXPECT_TRUE(chapter->isSkipped);
    EXPECT_EQ(chapter->title, QStringLiteral("Intro"));
    EXPECT_EQ(chapter->toJson()["colorRGBA"], parsed("[0.1,0.2,0.3,1]"));

    // A colour that is not four numbers long shows the palette colour rather than being
    // read past its end; one that holds something else is unreadable.
    chapter = ChapterSegment::fromJson(range(",'colorRGBA':[1,0]"));
    ASSERT_TRUE(chapter);
    EXPECT_FALSE(chapter->colorRGBA);
    EXPECT_FALSE(ChapterSegment::fromJson(range(",'colorRGBA':[1,0,0,'a']")));

    // Unlike a chapter's isSkipped, which may be absent, isEnabled is required.
    EXPECT_FALSE(RecordingSegment::fromJson(range()));
    auto segment = RecordingSegment::fromJson(range(",'isEnabled':false"));
    ASSERT_TRUE(segment);
    EXPECT_FALSE(segment->isEnabled);
    EXPECT_FALSE(segment->title);
    EXPECT_EQ(keysOf(segment->toJson()), (std::vector<std::string>{"endSec", "id", "isEnabled", "startSec"}));

    // An unknown key is ignored and does not refuse the record.
    auto muted = TrackDisabledRegion::fromJson(range(",'extra':1"));
    ASSERT_TRUE(muted);
    EXPECT_EQ(muted->startSec, 1.5);
    EXPECT_EQ(muted->endSec, 4);
    // Reversed and negative ranges are kept as they are.
    auto reversed = TrimRegion::fromJson(parsed(std::string("{'id':'") + kId + "','startSec':9,'endSec':-2}"));
    ASSERT_TRUE(reversed);
    // Reading does not put times in order or clip them; a caller that needs usable ranges has to
    // normalise them itself.
    EXPECT_EQ(reversed->endSec, -2);
    const json missingStart = parsed(std::string("{'id':'") + kId + "','endSec':1}");
    auto noStart = TrimRegion::fromJson(missingStart);
    ASSERT_FALSE(noStart);
    EXPECT_EQ(noStart.error().code, DecodingError::kValueNotFound);
}

TEST(VideoRecords, Annotations) {
    // A key given again in the extra text overrides the one here, because the parser keeps the
    // last duplicate. The cases below use this to swap a single field of an otherwise valid
    // annotation.
    const auto annotation = [](const std::string& extra) {
        return range(",'kind':'line','rect':[[0.1,0.2],[0.3,0.4]],'colorRGBA':[1,0,0,1],'fontSize':4" + extra);
    };
    auto line = AnnotationRegion::fromJson(annotation(""));
    ASSERT_TRUE(line);
    // The rectangle is stored as an origin pair and a size pair, so 0.3 and 0.4 are width and
    // height, not the opposite corner.
    EXPECT_EQ(line->rect, QRectF(0.1, 0.2, 0.3, 0.4));
    EXPECT_FALSE(line->text);
    // With no stored style the kind decides: a line has no head, an arrow has one at its end. An
    // unknown name such as "sideways" falls back in the same way, while a known one wins over the
    // kind.
    EXPECT_EQ(line->arrowHeadStyle(), ArrowHeadStyle::none);
    line->kind = AnnotationKind::arrow;
    EXPECT_EQ(line->arrowHeadStyle(), ArrowHeadStyle::end);
    line->arrowHeadStyleRaw = QStringLiteral("sideways");
    EXPECT_EQ(line->arrowHeadStyle(), ArrowHeadStyle::end);
    line->arrowHeadStyleRaw = QStringLiteral("both");
    EXPECT_EQ(line->arrowHeadStyle(), ArrowHeadStyle::both);

    auto back = AnnotationRegion::fromJson(line->toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *line);

    // Three refusals: a kind that is not known, a missing fontSize, and a rectangle given as four
    // flat numbers instead of two pairs.
    EXPECT_FALSE(AnnotationRegion::fromJson(annotation(",'kind':'sticker'")));
    EXPECT_FALSE(AnnotationRegion::fromJson(range(",'kind':'text','rect':[[0,0],[1,1]],'colorRGBA':[1,0,0,1]")));
    EXPECT_FALSE(AnnotationRegion::fromJson(annotation(",'rect':[0,0,1,1]")));

    // A colour of another length than four reads as no colour (drawn in the fallback),
    // never past its end, and goes back out exactly as it came in; a colour set later
    // replaces it.
    for (const std::vector<double>& stored :
         {std::vector<double>{0.5}, {1, 0, 0}, {1, 0, 0, 0.25, 0.5}, std::vector<double>{}}) {
        json list = json::array();
        for (double c : stored)
            list.push_back(c);
        auto damaged = AnnotationRegion::fromJson(annotation(",'colorRGBA':" + list.dump()));
        ASSERT_TRUE(damaged) << list.dump();
        EXPECT_FALSE(damaged->colorRGBA) << list.dump();
        // The odd-length list is kept beside the empty colour, so saving a project again does not
        // lose what was stored. Equality after a second read shows the list survives the round
        // trip.
        EXPECT_EQ(damaged->unreadableColorRGBA, stored);
        EXPECT_EQ(damaged->toJson()["colorRGBA"], list);
        auto again = AnnotationRegion::fromJson(damaged->toJson());
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *damaged);
        AnnotationRegion mended = *damaged;
        // Once a proper colour is set it takes precedence in toJson, even though the copy still
        // carries the old list.
        mended.colorRGBA = CodableColor{0, 1, 0, 1};
        EXPECT_FALSE(mended == *damaged);
        EXPECT_EQ(mended.toJson()["colorRGBA"], json::parse("[0.0,1.0,0.0,1.0]"));
    }

    // NaN is never equal, not even to itself.
    AnnotationRegion nan = *line;
    // One NaN field is enough to make the whole record unequal, so a comparison used to detect
    // changes would report one each time.
    nan.fontSize = std::nan("");
    EXPECT_FALSE(nan == nan);
}

TEST(VideoRecords, WebcamLayout) {
    auto layout = WebcamLayout::fromJson(parsed("{'visible':true,'anchor':'custom','scale':0.3,'maskShape':'circle'}"));
    ASSERT_TRUE(layout);
    // The two presets and both coordinates are optional, and toJson leaves their keys out when
    // they are unset.
    EXPECT_FALSE(layout->layoutPreset || layout->sizePreset || layout->x || layout->y);
    EXPECT_EQ(keysOf(layout->toJson()), (std::vector<std::string>{"anchor", "maskShape", "scale", "visible"}));

    WebcamLayout full;
    full.layoutPreset = WebcamLayoutPreset::center;
    full.sizePreset = WebcamSizePreset::large;
    full.x = 0.25;
    full.y = 0.75;
    auto back = WebcamLayout::fromJson(full.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, full);
    EXPECT_EQ(full.toJson()["layoutPreset"], "center");

    EXPECT_FALSE(WebcamLayout::fromJson(parsed("{'visible':true,'anchor':'middle','scale':0.3,'maskShape':'circle'}")));
    // Optional does not mean lenient: sizePreset may be absent, but an unknown name refuses the
    // whole layout, as an unknown anchor does. A missing visible is refused too.
    EXPECT_FALSE(WebcamLayout::fromJson(parsed("{'visible':true,'anchor':'custom','scale':0.3,'maskShape':'circle',"
                                               "'sizePreset':'huge'}")));
    EXPECT_FALSE(WebcamLayout::fromJson(parsed("{'anchor':'custom','scale':0.3,'maskShape':'circle'}")));
    // The values are matched by position, so reordering the members of WebcamLayout would change
    // what this line compares.
    EXPECT_EQ(WebcamLayout::defaultLayout(), (WebcamLayout{true, WebcamAnchor::bottomRight, 0.2, WebcamMaskShape::rounded,
                                                           std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

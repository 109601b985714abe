/*
 * Sends the sample layers through LayerCodec::encode and decode and compares what comes back, then
 * looks at the stored bytes themselves. The samples supply the expected type tag and a comparison
 * of their own fields. The byte checks matter because a JSON parser accepts spacing, key order and
 * slashes that the stored form rules out.
 */
#include "LayerSamples.h"

#include "documents/LayerCodec.h"
#include "layers/ArrowLayer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>

using namespace vesk;
using namespace vesk::test;

TEST(LayerCodecRoundTrip, EveryKindComesBackFieldByFieldAndUnlocked) {
    std::set<QString> tags;
    for (const LayerSample& sample : layerSamples()) {
        SCOPED_TRACE(sample.name);
        sample.layer->setLocked(true); // the stored form has no lock
        auto stored = LayerCodec::encode(sample.layer);
        // Unlocked again before the first ASSERT can leave the test and before the fields are
        // compared.
        sample.layer->setLocked(false);
        ASSERT_TRUE(stored) << stored.error().description.toStdString();
        EXPECT_EQ(stored->type, sample.tag);
        tags.insert(stored->type);

        auto back = LayerCodec::decode(stored->type, stored->data);
        ASSERT_TRUE(back) << back.error().description.toStdString();
        EXPECT_EQ((*back)->kind(), sample.layer->kind());
        EXPECT_FALSE((*back)->isLocked());
        sample.expectSame(*sample.layer, **back);

        // A second trip writes the very same bytes: nothing drifts.
        auto again = LayerCodec::encode(*back);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->data, stored->data);
    }
    // A set counts two samples of one kind once, so 20 means distinct tags; a new kind needs a
    // sample and a higher count.
    EXPECT_EQ(tags.size(), 20u) << "every kind is sampled";
}

TEST(LayerCodecRoundTrip, PayloadIsCompactJsonWithEscapedSlashes) {
    for (const LayerSample& sample : layerSamples()) {
        SCOPED_TRACE(sample.name);
        auto stored = LayerCodec::encode(sample.layer);
        ASSERT_TRUE(stored);
        const auto tree = nlohmann::json::parse(stored->data.toStdString());
        ASSERT_TRUE(tree.is_object());
        // Nothing between tokens: the only spaces and line breaks are inside strings.
        std::string outsideStrings;
        // Quotes toggle the state unless a backslash precedes them, and neither they nor the
        // string's contents are collected: {"a b":1} leaves {:1}.
        bool inString = false;
        for (std::size_t i = 0; i < std::size_t(stored->data.size()); ++i) {
            const char c = stored->data[qsizetype(i)];
            if (c == '"' && (i == 0 || stored->data[qsizetype(i - 1)] != '\\'))
                inString = !inString;
            else if (!inString)
                outsideStrings += c;
        }
        EXPECT_EQ(outsideStrings.find_first_of(" \n\r\t"), std::string::npos);
        // The payload parsed as an object, so a slash cannot be its first byte and i - 1 stays in
        // range.
        for (qsizetype i = stored->data.indexOf('/'); i >= 0; i = stored->data.indexOf('/', i + 1))
            EXPECT_EQ(stored->data[i - 1], '\\') << "bare slash at " << i;
    }
}

TEST(LayerCodecRoundTrip, ArrowPayloadStartsWithBaseAndOpacityBeforeShadow) {
    ArrowLayer::Fields f;
    f.color = {1, 0, 0, 1};
    auto stored = LayerCodec::encode(ArrowLayer::make(f, {ShadowStyle::soft, 0.5}));
    ASSERT_TRUE(stored);
    // Compares the start only; the trailing comma shows that more keys follow, whose order is left
    // open here.
    EXPECT_TRUE(stored->data.startsWith(R"({"base":{"opacity":0.5,"shadow":"soft"},"color":{"a":1,"b":0,"g":0,"r":1},)"))
        << stored->data.toStdString();
}

/*
 * Checks that a pair of axis factors survives the trip to JSON and back, and that malformed input
 * gives nullopt, not a default.
 */
#include "export/pixels/ImageOutputScale.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace vesk;

TEST(ImageOutputScale, RoundTripsThroughJson) {
    const ImageOutputScale scale{0.5, 2};
    EXPECT_EQ(scale.toJson(), nlohmann::json::parse(R"({"x":0.5,"y":2.0})"));
    EXPECT_EQ(ImageOutputScale::fromJson(scale.toJson()), scale);
    // Whole JSON numbers are accepted as doubles, and unknown keys are skipped.
    EXPECT_EQ(ImageOutputScale::fromJson(nlohmann::json::parse(R"({"x":1,"y":3,"z":"ignored"})")),
              (ImageOutputScale{1, 3}));
    EXPECT_EQ(ImageOutputScale{}, (ImageOutputScale{1, 1}));
}

TEST(ImageOutputScale, MissingKeysAndOtherTypesFail) {
    // Strings, null and booleans are not converted to numbers.
    for (const char* bad : {R"({"x":1})", R"({"y":1})", R"({"x":"1","y":1})", R"({"x":1,"y":null})",
                            R"({"x":true,"y":1})", R"([1,1])", R"(1)"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ImageOutputScale::fromJson(nlohmann::json::parse(bad)), std::nullopt);
    }
}

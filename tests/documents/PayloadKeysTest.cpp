/*
 * Pins down which JSON keys stored layers contain. The first test encodes the shared samples and
 * compares their top-level keys with a table, the second does the same for default-constructed
 * payload records, and the third sets optional values and looks at the keys and values they add.
 * Together they separate what a record requires from what the conversion from a layer fills in.
 * Both keysOf helpers reduce a payload to a list of names, so the first two tests ignore values.
 */
#include "LayerSamples.h"

#include "documents/AreaPayloads.h"
#include "documents/BadgePayloads.h"
#include "documents/LayerCodec.h"
#include "documents/ShapePayloads.h"
#include "documents/TextPayloads.h"
#include "layers/CalloutLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/RectLayer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>

using namespace vesk;
using namespace vesk::test;

namespace {

// Returns the top-level keys only. nlohmann::json keeps object keys sorted, so the result is
// alphabetical whatever order they were written in, and expected lists must be alphabetical too.
std::vector<std::string> keysOf(const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

// Malformed JSON makes parse throw, which GoogleTest reports as a failure of the running test.
std::vector<std::string> keysOf(const QByteArray& payload) { return keysOf(nlohmann::json::parse(payload.toStdString())); }

using Keys = std::vector<std::string>;

} // namespace

// What a layer of each kind writes when none of its optional values is set: the record's
// required keys plus the keys the conversion always writes.
TEST(PayloadKeys, LayersWithoutOptionalValuesWriteExactlyTheseKeys) {
    // Looked up by sample name. The lists are exact, so an extra key fails as much as a missing
    // one. Shadow and opacity are not stored alike: many kinds have "base", the highlighter has
    // two keys of its own, and others such as the eraser have neither. The two cut-outs differ by
    // the four keys that describe the turn.
    const std::map<std::string, Keys> expected{
        {"arrow plain", {"base", "color", "end", "endSize", "headOutline", "headSize", "headStyle", "lineStyle", "start",
                         "startSize", "strokeWidth"}},
        {"pen plain", {"base", "color", "lineStyle", "points", "smoothCurves", "strokeWidth"}},
        {"eraser", {"points", "width"}},
        {"line plain", {"base", "color", "end", "lineStyle", "start", "strokeWidth"}},
        {"rect plain", {"base", "color", "cornerRadius", "lineStyle", "rect", "rotation", "strokeWidth"}},
        {"ellipse plain", {"base", "color", "lineStyle", "rect", "rotation", "strokeWidth"}},
        {"polygon plain", {"base", "color", "innerRatio", "lineStyle", "rect", "rotation", "sides", "strokeWidth"}},
        {"text plain", {"align", "backgroundColor", "base", "color", "fontFamily", "fontSize", "fontWeight", "italic",
                        "outlineColor", "position", "strike", "text", "underline"}},
        {"callout plain", {"align", "base", "color", "fontFamily", "fontSize", "fontWeight", "italic", "outlineStyle",
                           "outlineWidth", "padding", "rect", "rotation", "shape", "strike", "tailStyle", "tails", "text",
                           "textColor", "underline"}},
        {"step plain", {"base", "center", "color", "fontFamily", "fontWeight", "number", "outlineColor", "outlineStyle",
                        "outlineWidth", "radius", "sequence", "shape", "textColor"}},
        {"stamp plain", {"base", "center", "color", "flipH", "flipV", "rotation", "size", "symbolName"}},
        {"highlighter plain", {"color", "opacity", "rect", "shadow", "shape"}},
        {"mosaic pixelate", {"blockSize", "intensity", "polygonPoints", "rect", "shape", "solidColor", "style"}},
        {"magnify plain", {"base", "borderColor", "borderStyle", "borderWidth", "center", "height", "shape",
                           "sourceOffsetX", "sourceOffsetY", "width", "zoomLevel"}},
        {"cutout", {"density", "depth", "edgeStyle", "orientation", "rect"}},
        {"cutout turned", {"density", "depth", "edgeStyle", "mirrored", "orientation", "quarterTurns", "rect",
                           "sourceOrientation", "sourceRect"}},
        {"simplify plain", {"base", "borderColor", "borderStyle", "borderWidth", "color", "rect", "shape"}},
        {"spotlight plain", {"borderColor", "borderStyle", "borderWidth", "dimAlpha", "rect", "shape"}},
        {"fill plain", {"alpha", "color"}},
        {"region fill plain", {"alpha", "base", "color", "globalMode", "maskPNG", "maskRect", "seedPoint", "tolerance",
                               "transparent"}},
        {"paste", {"imagePNG", "rect"}},
    };
    // Samples without an entry, such as the full ones, are skipped, so a misspelt or renamed
    // sample would go unnoticed. The count catches that: if "eraser" were renamed, 20 of the 21
    // entries would be checked and the last line would fail.
    std::size_t checked = 0;
    for (const LayerSample& sample : layerSamples()) {
        const auto it = expected.find(sample.name);
        if (it == expected.end())
            continue;
        SCOPED_TRACE(sample.name);
        auto stored = LayerCodec::encode(sample.layer);
        // Has to be fatal, because the next line dereferences the result.
        ASSERT_TRUE(stored);
        EXPECT_EQ(keysOf(stored->data), it->second);
        ++checked;
    }
    EXPECT_EQ(checked, expected.size());
}

// The records themselves leave every absent optional key out, even those the conversion
// always fills.
TEST(PayloadKeys, RecordsWithoutOptionalValuesWriteOnlyTheirRequiredKeys) {
    // Compare with "rect plain" above: the layer also writes "cornerRadius" and "rotation", so
    // those two come from the conversion and not from the record.
    RectPayload rect;
    EXPECT_EQ(keysOf(rect.toJson()), (Keys{"base", "color", "lineStyle", "rect", "strokeWidth"}));
    TextPayload text;
    EXPECT_EQ(keysOf(text.toJson()), (Keys{"base", "color", "fontSize", "fontWeight", "outlineColor", "position", "text"}));
    CalloutPayload callout;
    EXPECT_EQ(keysOf(callout.toJson()),
              (Keys{"base", "color", "fontSize", "fontWeight", "outlineWidth", "rect", "text", "textColor"}));
    // For a step even "base" is optional in the record; a converted layer writes thirteen keys
    // where the bare record writes four.
    StepPayload step;
    EXPECT_EQ(keysOf(step.toJson()), (Keys{"center", "color", "number", "radius"}));
    FillPayload fill;
    EXPECT_EQ(keysOf(fill.toJson()), (Keys{"color"}));
}

// Checks keys that appear only when a value is set, and three cases where one layer value ends up
// under more than one key or depends on another.
TEST(PayloadKeys, OptionalValuesOfLayersAddTheirKeys) {
    RectLayer::Fields f;
    f.gradient = GradientFill{{1, 0, 0, 1}, {0, 0, 1, 1}, 0.5};
    f.fillColor = CodableColor{0, 1, 0, 1};
    auto stored = LayerCodec::encode(RectLayer::make(f));
    ASSERT_TRUE(stored);
    const auto tree = nlohmann::json::parse(stored->data.toStdString());
    EXPECT_EQ(keysOf(tree["gradient"]), (Keys{"angle", "endColor", "startColor"}));
    EXPECT_TRUE(tree.contains("fillColor"));

    // A callout's tails: all of them under "tails", the first again under "tailTip".
    CalloutLayer::Fields c;
    // The three points differ, so a wrong order, or a "tailTip" taken from another tail, cannot
    // pass. JSON numbers compare by value, so it does not matter whether 1 is written as 1 or 1.0.
    c.tails = {{1, 2}, {3, 4}, {5, 6}};
    stored = LayerCodec::encode(CalloutLayer::make(c));
    ASSERT_TRUE(stored);
    const auto callout = nlohmann::json::parse(stored->data.toStdString());
    EXPECT_EQ(callout["tails"], nlohmann::json::parse("[[1,2],[3,4],[5,6]]"));
    EXPECT_EQ(callout["tailTip"], nlohmann::json::parse("[1,2]"));

    // A gaussian mosaic writes the fixed block size beside its own intensity; a pixelated
    // one writes its intensity under both.
    MosaicLayer::Fields m;
    m.style = MosaicStyle::gaussian;
    // 30 differs from the fixed 14, so the checks can tell which of the two numbers was written
    // under each key.
    m.intensity = 30;
    stored = LayerCodec::encode(MosaicLayer::make(m));
    ASSERT_TRUE(stored);
    auto mosaic = nlohmann::json::parse(stored->data.toStdString());
    EXPECT_EQ(mosaic["blockSize"], 14);
    EXPECT_EQ(mosaic["intensity"], 30);
    // An empty list must be written as []. A missing key would read as null here, which is not
    // equal to an empty array.
    EXPECT_EQ(mosaic["polygonPoints"], nlohmann::json::array());
    // Only the style changes, so the move of "blockSize" from 14 to 30 is due to the style alone.
    m.style = MosaicStyle::pixelate;
    stored = LayerCodec::encode(MosaicLayer::make(m));
    mosaic = nlohmann::json::parse(stored->data.toStdString());
    EXPECT_EQ(mosaic["blockSize"], 30);
}

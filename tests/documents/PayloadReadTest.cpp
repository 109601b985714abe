/*
 * Drives LayerCodec::decode with hand-written JSON payloads and pins down what a stored layer
 * record may leave out, get wrong or exceed. Small builders assemble the JSON text, and two tables
 * pair a type tag and bytes with either a check on the decoded layer or an expected error. The
 * first table covers lenient reading, where absent or unknown values take a fallback and some
 * numbers are clamped; the second covers records that must be refused, and with which cause. A
 * last test fixes the wording of two document errors. The tests share only constant strings and
 * builders, so they can run in any order.
 */
#include "LayerSamples.h"

#include "documents/LayerCodec.h"
#include "documents/VeskDocumentError.h"
#include "foundation/coding/DecodingError.h"
#include "foundation/Error.h"
#include "foundation/JsonWriter.h"
#include "layers/ArrowLayer.h"
#include "layers/CalloutLayer.h"
#include "layers/CutOutLayer.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/FillLayer.h"
#include "layers/HighlighterLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/PasteImageLayer.h"
#include "layers/PenLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"
#include "layers/RegionFillLayer.h"
#include "layers/SimplifyLayer.h"
#include "layers/SpotlightLayer.h"
#include "layers/StampLayer.h"
#include "layers/StepLayer.h"
#include "layers/TextLayer.h"

#include <QBuffer>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <functional>

using namespace vesk;
using namespace vesk::test;

namespace {

// Short payloads in single quotes for readability.
QByteArray payload(std::string text) {
    // Every single quote is replaced, with no escape for a literal one, so a payload's text values
    // cannot contain an apostrophe. Double quotes and backslashes pass through unchanged.
    for (char& c : text)
        if (c == '\'')
            c = '"';
    return QByteArray::fromStdString(text);
}

// The result can be pasted into a quoted payload string as it is: the Base64 alphabet has neither
// quotes nor backslashes, so payload() leaves it alone and the JSON needs no escaping.
QByteArray pngBase64(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // QBuffer writes straight into `bytes`, so the array is complete once this statement ends and
    // can be encoded without closing the buffer first.
    QImageWriter(&buffer, "png").write(image);
    return bytes.toBase64();
}

// The cast is to a reference, so a layer of another class throws std::bad_cast instead of having
// the wrong fields read. Each check that uses it therefore also asserts the class the tag decoded
// to, which is how the "blur" row shows that it yields a MosaicLayer.
template <typename Layer>
const typename Layer::Fields& as(const DrawingLayer& layer) {
    return dynamic_cast<const Layer&>(layer).fields();
}

// A bare member without braces or surrounding commas; the text around it has to supply the
// separators. Its shadow is 'none', which differs from the soft fallback, so a row that expects
// soft must leave the base out or override it.
const std::string kBaseJson = "'base':{'shadow':'none','opacity':1}";
// A complete object with its own braces, used directly as a value. The alpha has to be there: a
// colour without it is refused in the failure table.
const std::string kColor = "{'r':1,'g':0,'b':0,'a':1}";

// One payload that must decode. `check` runs only after decoding has succeeded, so it may use the
// layer without testing for it.
struct ReadCase {
    const char* name;
    const char* tag;
    QByteArray data;
    std::function<void(const DrawingLayer&)> check;
};

// One payload that must be refused, together with the error that names the cause.
struct FailCase {
    const char* name;
    const char* tag;
    QByteArray data;
    Error expected; // compared by domain and code, and by description when it is set
};

// `extra` goes in last and must be empty or begin with a comma. It may repeat a key that is
// already there, since the later value wins: with ",'base':{'shadow':'hard','opacity':0.5}" the
// text holds two bases, and the layer reads as hard, not none.
std::string arrowWith(const std::string& extra) {
    return "{'start':[0,0],'end':[10,10],'color':" + kColor +
           ",'strokeWidth':2,'headStyle':'end','lineStyle':'solid','headSize':10,'startSize':1,'endSize':1,"
           "'headOutline':false," + kBaseJson + extra + "}";
}

// Follows the same rule for `extra` as arrowWith. The built-in weight is 'bold', so a row that
// overrides it with an unknown weight and gets semibold has seen the fallback, not this value.
std::string calloutWith(const std::string& extra) {
    return "{'rect':[[0,0],[100,50]],'text':'hi','color':" + kColor + ",'fontSize':14,'outlineWidth':0,'textColor':" +
           kColor + ",'fontWeight':'bold'," + kBaseJson + extra + "}";
}

// Has no base, which a cut-out does not need in order to decode. `extra` is appended as in
// arrowWith, so a second 'edgeStyle' replaces the 'torn' written here.
std::string cutOutWith(const std::string& extra) {
    return "{'rect':[[0,0],[100,40]],'orientation':'horizontal','edgeStyle':'torn','density':1,'depth':1" + extra + "}";
}

} // namespace

// Guards reading of sparse or unfamiliar records. Fallbacks belong to each layer type and not to
// the value's kind: an unknown shadow is none for a highlighter but soft for an arrow, and an
// unknown font weight is bold for text but semibold for a callout. Changing a shared default can
// therefore break one type while fixing another.
TEST(PayloadRead, AbsentAndUnknownValuesTakeTheirFallbacks) {
    const ReadCase cases[] = {
        {"stamp without base: soft and opaque", "stamp",
         payload("{'center':[0,0],'symbolName':'star','color':" + kColor + ",'size':40}"),
         [](const DrawingLayer& l) {
             EXPECT_EQ(l.shadow(), ShadowStyle::soft);
             // Exact comparison of doubles is sound in these rows, because the expected value is
             // the same literal as the one stored or the one used as fallback, with no arithmetic
             // in between.
             EXPECT_EQ(l.opacity(), 1.0);
             EXPECT_EQ(as<StampLayer>(l).rotation, 0);
             EXPECT_FALSE(as<StampLayer>(l).flipH);
         }},
        {"stamp with an empty image path has none", "stamp",
         payload("{'center':[0,0],'symbolName':'star','color':" + kColor + ",'size':40,'imagePath':''}"),
         [](const DrawingLayer& l) { EXPECT_FALSE(as<StampLayer>(l).imagePath.has_value()); }},
        {"highlighter without shadow casts none", "highlighter",
         payload("{'rect':[[0,0],[5,5]],'color':" + kColor + "}"),
         [](const DrawingLayer& l) {
             // A highlighter keeps shadow and opacity as top-level keys, not inside a base, and
             // its missing shadow means none where a stamp's means soft.
             EXPECT_EQ(l.shadow(), ShadowStyle::none);
             EXPECT_EQ(l.opacity(), 1.0);
             EXPECT_EQ(as<HighlighterLayer>(l).shape, HighlighterShape::rect);
         }},
        {"highlighter: 'Hard' is none, unknown shape is rect", "highlighter",
         payload("{'rect':[[0,0],[5,5]],'color':" + kColor + ",'shadow':'Hard','shape':'hexagon','opacity':0.4}"),
         [](const DrawingLayer& l) {
             // Vocabulary words are matched with their case, so 'Hard' counts as unknown and takes
             // the highlighter's fallback.
             EXPECT_EQ(l.shadow(), ShadowStyle::none);
             EXPECT_EQ(l.opacity(), 0.4);
             EXPECT_EQ(as<HighlighterLayer>(l).shape, HighlighterShape::rect);
         }},
        {"highlighter 'soft' casts soft, its base is ignored", "highlighter",
         payload("{'rect':[[0,0],[5,5]],'color':" + kColor + ",'shadow':'soft','base':{'shadow':'hard','opacity':0.1}}"),
         [](const DrawingLayer& l) {
             // The base in this payload says hard and 0.1. Seeing soft and 1.0 shows that neither
             // of its values was picked up.
             EXPECT_EQ(l.shadow(), ShadowStyle::soft);
             EXPECT_EQ(l.opacity(), 1.0);
         }},
        {"arrow: 'Hard' shadow is soft, unknown head is end, unknown cap is none", "arrow",
         payload(arrowWith(",'headStyle':'left','lineCap':'flat','base':{'shadow':'Hard','opacity':0.5}")),
         [](const DrawingLayer& l) {
             // The builder's own base says none and the appended one says 'Hard'. Soft is neither
             // of them, so it can only come from the fallback for an unknown word.
             EXPECT_EQ(l.shadow(), ShadowStyle::soft);
             EXPECT_EQ(as<ArrowLayer>(l).headStyle, ArrowHeadStyle::end);
             // An unknown cap leaves the optional empty instead of choosing some cap, so the layer
             // still tells "not given" apart from a real choice.
             EXPECT_FALSE(as<ArrowLayer>(l).lineCap.has_value());
         }},
        {"arrow: 'hard' is hard, null control point is none, unknown keys are ignored", "arrow",
         payload(arrowWith(",'base':{'shadow':'hard','opacity':0.5},'controlPoint':null,'wobble':[1,2,3]")),
         [](const DrawingLayer& l) {
             EXPECT_EQ(l.shadow(), ShadowStyle::hard);
             // An explicit null counts as an absent key here, not as a value of the wrong type.
             EXPECT_FALSE(as<ArrowLayer>(l).controlPoint.has_value());
         }},
        {"pen without line style is solid", "pen",
         payload("{'points':[],'color':" + kColor + ",'strokeWidth':3,'smoothCurves':true," + kBaseJson + "}"),
         [](const DrawingLayer& l) {
             EXPECT_EQ(as<PenLayer>(l).lineStyle, ArrowLineStyle::solid);
             EXPECT_TRUE(as<PenLayer>(l).points.empty());
         }},
        {"eraser ignores a base", "eraserStroke", payload("{'points':[[1,2]],'width':5,'base':{'shadow':'hard'}}"),
         [](const DrawingLayer& l) {
             // The stored base asks for a hard shadow; none shows that an eraser stroke does not
             // read it.
             EXPECT_EQ(l.shadow(), ShadowStyle::none);
             EXPECT_EQ(as<EraserStrokeLayer>(l).width, 5);
         }},
        {"polygon: 2 sides make 3, tiny inner ratio 0.1", "polygon",
         payload("{'rect':[[0,0],[10,10]],'sides':2,'color':" + kColor + ",'strokeWidth':1,'lineStyle':'zigzag'," +
                 kBaseJson + ",'innerRatio':0.01}"),
         [](const DrawingLayer& l) {
             // Sides are clamped to 3 through 12 instead of being refused: 2 becomes 3 here, and
             // 40 becomes 12 in the next row.
             EXPECT_EQ(as<PolygonLayer>(l).sides, 3);
             // A ratio that is given but too small rises to 0.1, while an absent one means 1.0, so
             // the two cases must not share a default.
             EXPECT_EQ(as<PolygonLayer>(l).innerRatio, 0.1);
             EXPECT_EQ(as<PolygonLayer>(l).lineStyle, ArrowLineStyle::solid);
             EXPECT_EQ(as<PolygonLayer>(l).rotation, 0);
         }},
        {"polygon: 40 sides make 12, no inner ratio is 1", "polygon",
         payload("{'rect':[[0,0],[10,10]],'sides':40,'color':" + kColor + ",'strokeWidth':1,'lineStyle':'solid'," +
                 kBaseJson + "}"),
         [](const DrawingLayer& l) {
             EXPECT_EQ(as<PolygonLayer>(l).sides, 12);
             EXPECT_EQ(as<PolygonLayer>(l).innerRatio, 1.0);
         }},
        {"rect: a negative corner radius is 0, a negative width is kept", "rect",
         payload("{'rect':[[10,10],[-20,5]],'color':" + kColor + ",'strokeWidth':1,'lineStyle':'solid'," + kBaseJson +
                 ",'cornerRadius':-4}"),
         [](const DrawingLayer& l) {
             EXPECT_EQ(as<RectLayer>(l).cornerRadius, 0);
             // The second pair of a rect is its size, not its opposite corner: [[10,10],[-20,5]]
             // has width -20, where a corner would give -30. The sign is kept, unlike a cut-out's
             // rect, which is standardised.
             EXPECT_EQ(as<RectLayer>(l).rect.width(), -20);
         }},
        {"text without align, family and background", "text",
         payload("{'position':[1,2],'text':'','color':" + kColor + ",'fontSize':20,'outlineColor':" + kColor +
                 ",'fontWeight':'ultra'," + kBaseJson + ",'fontFamily':null}"),
         [](const DrawingLayer& l) {
             const auto& f = as<TextLayer>(l);
             EXPECT_EQ(f.align, TextAlign::left);
             // Qt compares a null and an empty QString as equal, so this accepts either form for a
             // family stored as null.
             EXPECT_EQ(f.fontFamily, QString());
             EXPECT_TRUE(f.backgroundColor == CodableColor::clear());
             EXPECT_EQ(f.fontWeight, TextFontWeight::bold);
             EXPECT_FALSE(f.underline || f.strike || f.italic);
         }},
        {"callout without styling", "callout", payload(calloutWith(",'fontWeight':'thin'")),
         [](const DrawingLayer& l) {
             const auto& f = as<CalloutLayer>(l);
             EXPECT_EQ(f.align, TextAlign::center);
             EXPECT_EQ(f.padding, 8);
             EXPECT_EQ(f.shape, CalloutShape::speechBubble);
             EXPECT_EQ(f.tailStyle, CalloutTailStyle::triangle);
             EXPECT_EQ(f.fontWeight, TextFontWeight::semibold);
             EXPECT_TRUE(f.tails.empty());
             // The payload does give an outline width of 0, but no colour; the missing colour
             // stays empty and is not filled in from the text colour.
             EXPECT_FALSE(f.outlineColor.has_value());
         }},
        {"callout: a lone tail tip is one tail", "callout", payload(calloutWith(",'tailTip':[5,6]")),
         [](const DrawingLayer& l) {
             // The index below needs this to stop on a wrong size. Inside a lambda a fatal
             // assertion returns only from the lambda, so the loop still goes on to the later
             // rows.
             ASSERT_EQ(as<CalloutLayer>(l).tails.size(), 1u);
             EXPECT_EQ(as<CalloutLayer>(l).tails[0], QPointF(5, 6));
         }},
        {"callout: an empty tail list wins over the tip", "callout",
         payload(calloutWith(",'tailTip':[5,6],'tails':[]")),
         [](const DrawingLayer& l) { EXPECT_TRUE(as<CalloutLayer>(l).tails.empty()); }},
        {"callout: anchor 'auto' is automatic", "callout", payload(calloutWith(",'tailAnchor':'auto'")),
         [](const DrawingLayer& l) { EXPECT_FALSE(as<CalloutLayer>(l).tailAnchor.has_value()); }},
        {"callout: anchor 'left' is kept", "callout", payload(calloutWith(",'tailAnchor':'left'")),
         [](const DrawingLayer& l) { EXPECT_EQ(as<CalloutLayer>(l).tailAnchor, CalloutTailAnchor::left); }},
        {"step with only its required keys", "step",
         payload("{'center':[0,0],'number':0,'color':" + kColor + ",'radius':-3}"),
         [](const DrawingLayer& l) {
             const auto& f = as<StepLayer>(l);
             EXPECT_EQ(l.shadow(), ShadowStyle::soft);
             EXPECT_EQ(f.number, 0);
             // The radius is kept as stored, even when negative. Only the outline width is raised
             // to 0, as the next row shows with -2.
             EXPECT_EQ(f.radius, -3);
             EXPECT_EQ(f.sequence, StepSequence::numeric);
             EXPECT_EQ(f.shape, StepShape::circle);
             EXPECT_EQ(f.fontWeight, TextFontWeight::bold);
             // The inner parentheses are needed: the preprocessor does not treat braces as
             // grouping, so the commas in the initialiser would otherwise split it into several
             // macro arguments.
             EXPECT_TRUE(f.textColor == (CodableColor{1, 1, 1, 1}));
             EXPECT_TRUE(f.outlineColor == CodableColor::black());
             EXPECT_EQ(f.outlineWidth, 0);
             EXPECT_EQ(f.outlineStyle, ArrowLineStyle::solid);
         }},
        {"step: unknown shape is a circle, negative outline 0", "step",
         payload("{'center':[0,0],'number':-3,'color':" + kColor + ",'radius':3,'shape':'star','outlineWidth':-2}"),
         [](const DrawingLayer& l) {
             EXPECT_EQ(as<StepLayer>(l).shape, StepShape::circle);
             EXPECT_EQ(as<StepLayer>(l).outlineWidth, 0);
             EXPECT_EQ(as<StepLayer>(l).number, -3);
         }},
        {"mosaic: block size stands in for the intensity", "mosaic", payload("{'rect':[[0,0],[9,9]],'blockSize':12}"),
         [](const DrawingLayer& l) {
             const auto& f = as<MosaicLayer>(l);
             // With no 'intensity' key the block size of 12 is used. The reverse does not hold: a
             // mosaic with an intensity but no block size is refused in the failure table.
             EXPECT_EQ(f.intensity, 12);
             EXPECT_EQ(f.style, MosaicStyle::pixelate);
             EXPECT_EQ(f.shape, MosaicShape::rect);
             EXPECT_EQ(l.shadow(), ShadowStyle::soft);
         }},
        {"mosaic: a polygon without points gets the pentagon", "mosaic",
         payload("{'rect':[[0,0],[9,9]],'blockSize':12,'shape':'polygon'}"),
         [](const DrawingLayer& l) { EXPECT_EQ(as<MosaicLayer>(l).polygonPoints.size(), 5u); }},
        {"blur: a gaussian mosaic of its radius", "blur", payload("{'rect':[[10,10],[50,20]],'radius':8}"),
         [](const DrawingLayer& l) {
             // There is no separate blur layer: the tag yields a mosaic whose style is gaussian
             // and whose intensity is the stored radius, so 8 comes back as 8.
             const auto& f = as<MosaicLayer>(l);
             EXPECT_EQ(f.style, MosaicStyle::gaussian);
             EXPECT_EQ(f.intensity, 8);
             EXPECT_EQ(f.rect, QRectF(10, 10, 50, 20));
             EXPECT_EQ(l.toolKind(), ToolKind::mosaic);
             EXPECT_EQ(l.shadow(), ShadowStyle::soft);
             EXPECT_EQ(l.opacity(), 1.0);
         }},
        {"magnify without its optional keys", "magnify",
         payload("{'center':[5,5],'width':40,'height':30,'zoomLevel':2,'shape':'hexagon','borderColor':" + kColor + "}"),
         [](const DrawingLayer& l) {
             const auto& f = as<MagnifyLayer>(l);
             EXPECT_EQ(f.shape, MagnifyShape::circle);
             EXPECT_EQ(f.borderWidth, 3);
             EXPECT_EQ(f.borderStyle, ArrowLineStyle::solid);
             EXPECT_EQ(f.sourceOffset, QSizeF(0, 0));
             EXPECT_EQ(l.shadow(), ShadowStyle::soft);
         }},
        {"cutout: 'Vertical' is horizontal, unknown edge torn, rect standardised", "cutout",
         payload("{'rect':[[100,40],[-100,-40]],'orientation':'Vertical','edgeStyle':'jagged','density':1,'depth':1}"),
         [](const DrawingLayer& l) {
             const auto& f = as<CutOutLayer>(l);
             EXPECT_EQ(f.orientation, CutOutOrientation::horizontal);
             EXPECT_EQ(f.edgeStyle, CutOutEdgeStyle::torn);
             // Standardising turns negative sizes round: x is 100 - 100 = 0 and y is 40 - 40 = 0,
             // with the size becoming 100 by 40. The area covered stays the same.
             EXPECT_EQ(f.rect, QRectF(0, 0, 100, 40));
             EXPECT_FALSE(f.generation.has_value());
         }},
        {"cutout: a stored straight band reads as torn", "cutout",
         payload(cutOutWith(",'edgeStyle':'straight'")),
         [](const DrawingLayer& l) { EXPECT_EQ(as<CutOutLayer>(l).edgeStyle, CutOutEdgeStyle::torn); }},
        {"simplify is opaque whatever its stored alphas", "simplify",
         payload("{'rect':[[0,0],[9,9]],'color':{'r':0,'g':1,'b':0,'a':0.3},'base':{'shadow':'hard','opacity':0.5},"
                 "'shape':null,'borderWidth':-1}"),
         [](const DrawingLayer& l) {
             const auto& f = as<SimplifyLayer>(l);
             // The stored alpha of 0.3 and the base opacity of 0.5 are both overridden with 1, yet
             // the shadow from that same base is honoured.
             EXPECT_EQ(f.fillColor.a, 1);
             EXPECT_EQ(l.opacity(), 1.0);
             EXPECT_EQ(l.shadow(), ShadowStyle::hard);
             // A null shape falls back to rect, but a word outside the vocabulary makes the whole
             // record fail; the failure table has that case.
             EXPECT_EQ(f.shape, MosaicShape::rect);
             EXPECT_EQ(f.borderWidth, 0);
             EXPECT_TRUE(f.borderColor == (CodableColor{1, 1, 1, 1}));
         }},
        {"spotlight: dim alpha unbounded, no dim colour", "spotlight", payload("{'rect':[[0,0],[9,9]],'dimAlpha':1.5}"),
         [](const DrawingLayer& l) {
             // The value passes through unclamped, in contrast to a fill's alpha, which is held
             // between 0.05 and 1.
             EXPECT_EQ(as<SpotlightLayer>(l).dimAlpha, 1.5);
             EXPECT_FALSE(as<SpotlightLayer>(l).dimColor.has_value());
         }},
        {"fill without alpha is 0.25", "fill", payload("{'color':" + kColor + "}"),
         [](const DrawingLayer& l) { EXPECT_EQ(as<FillLayer>(l).alpha, 0.25); }},
        {"fill alpha 0.01 is 0.05", "fill", payload("{'color':" + kColor + ",'alpha':0.01}"),
         [](const DrawingLayer& l) { EXPECT_EQ(as<FillLayer>(l).alpha, 0.05); }},
        {"fill alpha 3 is 1", "fill", payload("{'color':" + kColor + ",'alpha':3}"),
         [](const DrawingLayer& l) { EXPECT_EQ(as<FillLayer>(l).alpha, 1); }},
        {"region fill without its flags", "regionFill",
         payload("{'maskPNG':'" + pngBase64(sampleMask(4, 3)).toStdString() + "','maskRect':[[0,0],[4,3]],'color':" +
                 kColor + ",'alpha':1,'seedPoint':[1,1],'tolerance':10,'transparent':null," + kBaseJson + "}"),
         [](const DrawingLayer& l) {
             EXPECT_FALSE(as<RegionFillLayer>(l).transparent);
             EXPECT_FALSE(as<RegionFillLayer>(l).globalMode);
             EXPECT_EQ(as<RegionFillLayer>(l).mask.size(), QSize(4, 3));
             EXPECT_EQ(l.toolKind(), ToolKind::fill);
         }},
        {"pasted image is drawn at its pixel size", "paste",
         payload("{'imagePNG':'" + pngBase64(samplePicture(6, 4)).toStdString() + "','rect':[[1,2],[60,40]]}"),
         [](const DrawingLayer& l) {
             // The picture keeps its 6 by 4 pixels although the rect is 60 by 40; reading does not
             // resample it to the rect.
             EXPECT_EQ(as<PasteImageLayer>(l).image.size(), QSize(6, 4));
             EXPECT_EQ(l.toolKind(), ToolKind::selection);
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = LayerCodec::decode(QString::fromLatin1(c.tag), c.data);
        // The checks below dereference the result, so a refused payload must end the test here;
        // the rows after it are then not run.
        ASSERT_TRUE(layer) << layer.error().description.toStdString();
        EXPECT_FALSE((*layer)->isLocked());
        c.check(**layer);
    }
}

// Guards which cause is reported. The tag is judged before the bytes, so an empty tag with empty
// bytes is an unknown type and not corrupt data. Required keys come before image decoding, so a
// region fill without tolerance reports the missing key although its mask is empty too.
TEST(PayloadRead, RecordsThatCannotBeReadFailWithTheirCause) {
    // Serves as a pattern for domain and code only; its empty text is never compared. It stands
    // for a required key that is absent, which includes one spelt in another case such as
    // 'StrokeWidth'.
    const Error missing = DecodingError::valueNotFound(QString());
    // Stands for a key that is present with a value of the wrong form, such as 2.5 for a step
    // number or 1 for a boolean.
    const Error mistyped = DecodingError::corrupted(QString(), QString());
    // Covers both text that does not parse as JSON and well-formed values beyond a limit, such as
    // a stroke width of 5000.
    const Error corrupt = FileError::readCorruptFile();
    // 70,000 one-byte characters, which is above the limit of 65,536 bytes.
    const std::string longText(70'000, 'x');
    // Only the width matters. The pixels are left uninitialised, and a single row keeps the image
    // small in memory while still going past the pixel limit.
    const QImage wide(300'000, 1, QImage::Format_Grayscale8);
    // Some rows depend on their exact bytes. The line break put into the Base64 is a JSON escape,
    // so the text still parses and the refusal comes from the Base64 itself. The reversed cut-out
    // has x and width of -1,000,000,000, so each number is accepted alone but standardising would
    // move the corner to -2,000,000,000.
    const FailCase cases[] = {
        {"capitalised tag", "Arrow", payload(arrowWith("")), VeskDocumentError::unknownLayerType("Arrow")},
        {"tool name is no tag", "highlight", payload("{}"), VeskDocumentError::unknownLayerType("highlight")},
        {"empty tag, empty bytes", "", QByteArray(), VeskDocumentError::unknownLayerType("")},
        {"not JSON", "line", payload("{'start':"), corrupt},
        {"a bare number", "line", payload("5"), mistyped},
        {"stroke width beyond the size limit", "line",
         payload("{'start':[0,0],'end':[1,1],'color':" + kColor + ",'strokeWidth':5000,'lineStyle':'solid'," + kBaseJson + "}"),
         corrupt},
        {"zoom beyond its range", "magnify",
         payload("{'center':[5,5],'width':40,'height':30,'zoomLevel':100,'shape':'circle','borderColor':" + kColor + "}"),
         corrupt},
        {"text longer than 65,536 bytes", "text",
         payload("{'position':[1,2],'text':'" + longText + "','color':" + kColor + ",'fontSize':20,'outlineColor':" +
                 kColor + ",'fontWeight':'bold'," + kBaseJson + "}"),
         corrupt},
        {"pen without base", "pen", payload("{'points':[],'color':" + kColor + ",'strokeWidth':3,'smoothCurves':true}"),
         missing},
        {"opacity as text", "line",
         payload("{'start':[0,0],'end':[1,1],'color':" + kColor +
                 ",'strokeWidth':1,'lineStyle':'solid','base':{'shadow':'none','opacity':'1'}}"),
         mistyped},
        {"width key in another case", "line",
         payload("{'start':[0,0],'end':[1,1],'color':" + kColor + ",'StrokeWidth':1,'lineStyle':'solid'," + kBaseJson + "}"),
         missing},
        {"point as an object", "eraserStroke", payload("{'points':[{'x':1,'y':2}],'width':1}"), mistyped},
        {"point of three numbers", "mosaic", payload("{'rect':[[0,0],[9,9]],'blockSize':1,'polygonPoints':[[1,2,3]]}"),
         mistyped},
        {"step number with a fraction", "step", payload("{'center':[0,0],'number':2.5,'color':" + kColor + ",'radius':3}"),
         mistyped},
        {"colour without alpha", "fill", payload("{'color':{'r':1,'g':0,'b':0}}"), mistyped},
        {"boolean as a number", "text",
         payload("{'position':[1,2],'text':'a','color':" + kColor + ",'fontSize':20,'outlineColor':" + kColor +
                 ",'fontWeight':'bold'," + kBaseJson + ",'underline':1}"),
         mistyped},
        {"text without outline colour", "text",
         payload("{'position':[1,2],'text':'a','color':" + kColor + ",'fontSize':20,'fontWeight':'bold'," + kBaseJson + "}"),
         missing},
        {"mosaic without block size", "mosaic", payload("{'rect':[[0,0],[9,9]],'intensity':3}"), missing},
        {"simplify shape outside the vocabulary", "simplify",
         payload("{'rect':[[0,0],[9,9]],'color':" + kColor + "," + kBaseJson + ",'shape':'hexagon'}"), mistyped},
        {"spotlight shape outside the vocabulary", "spotlight",
         payload("{'rect':[[0,0],[9,9]],'dimAlpha':0.5,'shape':'Rect'}"), mistyped},
        {"simplify without base", "simplify", payload("{'rect':[[0,0],[9,9]],'color':" + kColor + "}"), missing},
        {"spotlight without dim alpha", "spotlight", payload("{'rect':[[0,0],[9,9]]}"), missing},
        {"magnify without shape", "magnify",
         payload("{'center':[5,5],'width':40,'height':30,'zoomLevel':2,'borderColor':" + kColor + "}"), missing},
        {"blur without radius", "blur", payload("{'rect':[[0,0],[9,9]]}"), missing},
        {"stamp without size", "stamp",
         payload("{'center':[0,0],'symbolName':'s','color':" + kColor + "," + kBaseJson +
                 ",'imagePath':'/a','rotation':1,'flipH':true,'flipV':false}"),
         missing},
        {"gradient without angle", "fill",
         payload("{'color':" + kColor + ",'gradient':{'startColor':" + kColor + ",'endColor':" + kColor + "}}"), missing},
        {"region fill without tolerance", "regionFill",
         payload("{'maskPNG':'','maskRect':[[0,0],[4,3]],'color':" + kColor + ",'alpha':1,'seedPoint':[1,1]," + kBaseJson +
                 "}"),
         missing},
        {"mask base64 with a line break", "regionFill",
         payload("{'maskPNG':'" + pngBase64(sampleMask(4, 3)).insert(8, "\\n").toStdString() +
                 "','maskRect':[[0,0],[4,3]],'color':" + kColor + ",'alpha':1,'seedPoint':[1,1],'tolerance':1," + kBaseJson +
                 "}"),
         mistyped},
        {"empty mask", "regionFill",
         payload("{'maskPNG':'','maskRect':[[0,0],[4,3]],'color':" + kColor +
                 ",'alpha':1,'seedPoint':[1,1],'tolerance':1," + kBaseJson + "}"),
         VeskDocumentError::decodeFailed("invalid mask image")},
        {"mask that is no image", "regionFill",
         payload("{'maskPNG':'aGVsbG8=','maskRect':[[0,0],[4,3]],'color':" + kColor +
                 ",'alpha':1,'seedPoint':[1,1],'tolerance':1," + kBaseJson + "}"),
         VeskDocumentError::decodeFailed("invalid mask image")},
        {"reversed cut-out band whose corner turns past the limits", "cutout",
         payload("{'rect':[[-1000000000,0],[-1000000000,10]],'orientation':'horizontal','edgeStyle':'torn',"
                 "'density':1,'depth':1}"),
         VeskDocumentError::decodeFailed("invalid cutout rect")},
        {"empty pasted image", "paste", payload("{'imagePNG':'','rect':[[0,0],[1,1]]}"),
         VeskDocumentError::decodeFailed("invalid pasted image")},
        {"pasted bytes that are no image", "paste", payload("{'imagePNG':'aGVsbG8=','rect':[[0,0],[1,1]]}"),
         VeskDocumentError::decodeFailed("invalid pasted image")},
        {"pasted image as numbers", "paste", payload("{'imagePNG':[1,2],'rect':[[0,0],[1,1]]}"), mistyped},
        {"pasted image wider than the pixel limit", "paste",
         payload("{'imagePNG':'" + pngBase64(wide).toStdString() + "','rect':[[0,0],[1,1]]}"), corrupt},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = LayerCodec::decode(QString::fromLatin1(c.tag), c.data);
        // The error may be read only when there is no layer, so a payload that decodes
        // unexpectedly must stop the test before the lines below.
        ASSERT_FALSE(layer);
        EXPECT_EQ(layer.error().domain, c.expected.domain);
        EXPECT_EQ(layer.error().code, c.expected.code) << layer.error().description.toStdString();
        // Texts are compared for this domain alone. A bad mask, a bad cut-out rect and a bad
        // pasted image all come from decodeFailed, and the text is what tells them apart; the
        // decoding errors above were built with empty texts and could not match.
        if (c.expected.domain == QLatin1StringView(VeskDocumentError::kDomain)) {
            EXPECT_EQ(layer.error().description, c.expected.description);
        }
    }
}

// Pins the full wording, including the detail appended after the colon, because the failure table
// builds its expected texts with these same functions and would not notice if the wording changed.
TEST(PayloadRead, ErrorTextsNameTheCase) {
    EXPECT_EQ(VeskDocumentError::unknownLayerType("Arrow").description,
              "Project file contains an unsupported layer type: Arrow");
    EXPECT_EQ(VeskDocumentError::decodeFailed("invalid mask image").description,
              "Project file could not be decoded: invalid mask image");
}

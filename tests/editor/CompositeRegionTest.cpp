#include "EditorFixtures.h"
#include "KindSamples.h"

#include "editor/CompositePass.h"

#include <gtest/gtest.h>

#include <map>

using namespace vesk;
using namespace vesk::test;

namespace {

// The pass over `output` (image pixels), cut out of its work bitmap.
QImage region(const QImage& base, const LayerList& layers, const QRectF& canvas, const QRect& output,
              const CompositeSources* sources = nullptr, std::vector<CompositePass::IndexedSource>* made = nullptr) {
    const auto geometry = CompositeGeometry::covering(output, canvas, base.size(), layers, sources);
    if (!geometry)
        return {};
    auto pass = CompositePass::run(base, layers, *geometry, CompositePass::Goal::composite, {}, sources);
    if (!pass)
        return {};
    if (made)
        *made = pass->sources;
    const QRect shown = geometry->outputPixels;
    EXPECT_EQ(shown.translated(-geometry->shift), output); // the tests stay inside the surface
    return pass->work.copy(shown);
}

// Every kind, with a blur over part of the others and a loupe reading the blur.
LayerList busyDocument() {
    LayerList layers;
    for (const KindSample& sample : everyKindSamples())
        if (sample.name != "fill" && sample.name != "spotlight")
            layers.push_back(sample.layer);
    layers.push_back(mosaic(QRectF(150, 20, 120, 100), MosaicStyle::gaussian, 30)); // a reduced blur
    layers.push_back(loupe({60, 150}, {70, 70}, 3, {140, -90}));
    layers.push_back(arrow({10, 190}, {290, 10}, 6));
    return layers;
}

} // namespace

// The canvas draws small parts of the document one at a time; each must be exactly that
// part of the whole.
TEST(CompositeRegion, PartsAreExactlyThePartsOfTheWhole) {
    const QImage base = kindSampleBase();
    const LayerList layers = busyDocument();
    const QRectF canvas(0, 0, 300, 200);
    const QRect whole(0, 0, 300, 200);
    const QImage full = region(base, layers, canvas, whole);
    ASSERT_FALSE(full.isNull());
    for (const QRect& part : {QRect(0, 0, 17, 9), QRect(140, 40, 60, 50), QRect(55, 130, 20, 20),
                              QRect(299, 199, 1, 1), QRect(100, 0, 1, 200), QRect(0, 90, 300, 7)}) {
        SCOPED_TRACE(testing::Message() << part.x() << "," << part.y() << " " << part.width() << "x" << part.height());
        EXPECT_EQ(region(base, layers, canvas, part), full.copy(part));
    }
}

// Sources kept from one render give the same pixels in the next, without drawing what
// their layers read.
TEST(CompositeRegion, KeptSourcesGiveTheSamePixels) {
    const QImage base = kindSampleBase();
    const LayerList layers = busyDocument();
    const QRectF canvas(0, 0, 300, 200);
    std::vector<CompositePass::IndexedSource> made;
    const QImage full = region(base, layers, canvas, QRect(0, 0, 300, 200), nullptr, &made);
    ASSERT_FALSE(made.empty());
    std::map<std::size_t, EffectSource> keep;
    for (const auto& s : made)
        keep[s.index] = s.source;
    CompositeSources sources;
    sources.kept = [&](std::size_t i) { return keep.contains(i) ? &keep.at(i) : nullptr; };
    const QRect part(40, 120, 50, 60); // inside the loupe, far from what it reads
    const auto geometry = CompositeGeometry::covering(part, canvas, base.size(), layers, &sources);
    ASSERT_TRUE(geometry);
    EXPECT_LE(geometry->workSize.width(), part.width() + 1);
    EXPECT_LE(geometry->workSize.height(), part.height() + 1);
    std::vector<CompositePass::IndexedSource> again;
    EXPECT_EQ(region(base, layers, canvas, part, &sources, &again), full.copy(part));
    EXPECT_TRUE(again.empty());
}

// A mosaic that must go without a source shows as a block of its solid colour; a loupe
// does not show.
TEST(CompositeRegion, EffectsWithoutASource) {
    const QImage base = filledImage(100, 80, QColor(250, 250, 250));
    auto pixelate = mosaic(QRectF(10, 10, 40, 30), MosaicStyle::pixelate, 8);
    MosaicLayer::Fields f = pixelate->fields();
    f.solidColor = CodableColor{0.1, 0.6, 0.2, 0.3}; // drawn opaque
    const LayerList layers{MosaicLayer::make(f), loupe({75, 40}, {30, 30}, 2, {-60, 0})};
    CompositeSources sources;
    sources.withoutSource = [](std::size_t) { return true; };
    const QImage out = region(base, layers, QRectF(0, 0, 100, 80), QRect(0, 0, 100, 80), &sources);
    EXPECT_EQ(pixel(out, 30, 25).rgb(), CodableColor({0.1, 0.6, 0.2, 1}).toQColor().rgb());
    EXPECT_EQ(pixel(out, 75, 40), QColor(250, 250, 250)); // no loupe
}

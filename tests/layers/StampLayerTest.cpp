/*
 * Checks stamp layers, which draw either a tinted symbol or a custom image fitted into a square
 * box, and a gray placeholder when neither can be shown. Most tests start from one set of fields,
 * a red stamp of size 60 centred at (50, 50), change a few and look for coloured ink in an image
 * rendered on white. Custom images first go through the shared stamp store, and their decoded form
 * is kept in a shared cache. Both outlive a single test, so decodes are counted from a starting
 * value.
 */
#include "InkProbe.h"
#include "layers/CustomStampMgr.h"
#include "layers/LayerOrientation.h"
#include "layers/StampImageCache.h"
#include "layers/StampLayer.h"
#include "layers/StampPresets.h"
#include "layers/SymbolCatalog.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vesk {
namespace {

const QColor kGray(128, 128, 128); // the placeholder's half-black on white

// The box runs from 20 to 80 on both axes, which is where the pixel positions in the tests below
// come from.
StampLayer::Fields stampFields(QString symbol = QStringLiteral("star.fill")) {
    StampLayer::Fields f;
    f.center = QPointF(50, 50);
    f.symbolName = std::move(symbol);
    f.color = {1, 0, 0, 1};
    f.size = 60;
    return f;
}

QImage render(const StampLayer::Fields& f, ShadowStyle shadow = ShadowStyle::none) {
    return test::renderOnWhite(*StampLayer::make(f, {shadow, 1.0}), {100, 100});
}

QString writeImage(const QString& path, const QImage& image) {
    image.save(path, "PNG");
    return path;
}

// A custom stamp imported into the program's own store, which is the only folder stamp
// layers read images from.
QString importedStamp(const QImage& image) {
    // The source folder is deleted when this function returns, so the returned path must point to
    // the store's own copy.
    QTemporaryDir source;
    const auto stamp = CustomStampMgr::shared().importStamp(writeImage(source.path() + "/stamp.png", image));
    EXPECT_TRUE(stamp.has_value());
    // The expectation above does not stop the function, so a failed import has to be handled here
    // as well.
    return stamp ? CustomStampMgr::shared().imagePath(*stamp) : QString();
}

TEST(StampLayerTest, EveryBuiltInPresetResolvesToASymbol) {
    const auto& categories = builtInStampCategories();
    ASSERT_EQ(categories.size(), 6u);
    EXPECT_EQ(categories.front().name, QStringLiteral("Common"));
    EXPECT_EQ(categories.back().name, QStringLiteral("Status"));
    QSet<QString> names;
    for (const StampCategory& category : categories)
        for (const StampPreset& preset : category.items) {
            names.insert(preset.symbol);
            EXPECT_TRUE(SymbolCatalog::sourcePath(preset.symbol).has_value()) << preset.symbol.toStdString();
            EXPECT_FALSE(preset.label.contains(QStringLiteral("  ")));
        }
    // The set counts a symbol once even if several presets use it, so 40 is the number of
    // different symbols.
    EXPECT_EQ(names.size(), 40);
    EXPECT_TRUE(SymbolCatalog::sourcePath(QStringLiteral("questionmark")).has_value());
}

TEST(StampLayerTest, SymbolIsTintedAndStretchedOverTheBox) {
    const QImage image = render(stampFields(QStringLiteral("xmark.circle.fill")));
    const QRect red = test::inkOf(image, Qt::red);
    // The circle reaches the box (20…80) up to the symbol's own margin of 1/24.
    EXPECT_LE(red.left(), 23);
    EXPECT_GE(red.right(), 76);
    EXPECT_TRUE(test::isNear(image.pixelColor(50, 24), Qt::red, 40));
    // The cross is cut out of the disc: the centre shows the canvas.
    EXPECT_TRUE(test::isNear(image.pixelColor(50, 50), Qt::white, 40));
    EXPECT_EQ(test::countNear(image, Qt::black), 0);
}

TEST(StampLayerTest, UnshowableStampsDrawThePlaceholderInGray) {
    QTemporaryDir elsewhere;
    // A PNG that lies outside the store folder, so its location alone must rule it out.
    const QString outside = writeImage(elsewhere.path() + "/outside.png", QImage(8, 8, QImage::Format_ARGB32));
    const QString folder = CustomStampMgr::shared().dir();
    const QString notImage = folder + "/not-an-image.png";
    {
        // The scope closes the file, so its text is on disk before a layer tries to read it.
        QFile file(notImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text, not pixels");
    }
    const QString huge = folder + "/huge.png";
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(256LL * 1024 * 1024 + 1)); // sparse
    }
    std::vector<StampLayer::Fields> cases;
    for (const QString& symbol : {QStringLiteral("no.such.symbol"), QString()})
        cases.push_back(stampFields(symbol));
    for (const QString& path : {outside, folder + "/missing.png", notImage, huge}) {
        // These cases keep a valid symbol name. A layer that fell back to the symbol would paint a
        // red star, which the count of red pixels below would catch.
        auto f = stampFields();
        f.imagePath = path;
        cases.push_back(f);
    }
    for (const StampLayer::Fields& f : cases) {
        const QImage image = render(f);
        EXPECT_EQ(test::countNear(image, Qt::red), 0) << f.symbolName.toStdString();
        // The dashed frame, 2 inside the box, starts with a dash at the corner.
        EXPECT_TRUE(test::isNear(image.pixelColor(23, 22), kGray, 50));
        // The question mark is in the middle half.
        const QRect mark = test::inkOf(image.copy(30, 30, 40, 40), kGray, 50);
        EXPECT_FALSE(mark.isEmpty());
    }
    QFile::remove(huge);
}

TEST(StampLayerTest, CustomImageIsFittedIntoTheBoxAndDecodedOnce) {
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    auto f = stampFields();
    f.size = 50;
    f.imagePath = importedStamp(picture);
    // The cache is shared by the whole process and earlier tests may have used it, so only the
    // difference counts.
    const int before = StampImageCache::shared().decodeCount();
    const QImage image = render(f);
    // 50 by 25 from y = 37.5: the half-covered edge rows are blended with the canvas.
    const QRect blue = test::inkOf(image, Qt::blue, 30);
    // The image spans y from 37.5 to 62.5. Rows 38 to 61 are fully covered, which makes 24.
    EXPECT_EQ(blue, QRect(25, 38, 50, 24));
    EXPECT_EQ(test::countNear(image, Qt::red), 0); // custom images keep their own colours
    render(f);
    render(f);
    EXPECT_EQ(StampImageCache::shared().decodeCount(), before + 1);

    // A changed file is read again.
    QImage square(40, 40, QImage::Format_ARGB32);
    square.fill(Qt::green);
    // The new picture goes to the same path, so a cache that went by the path alone would still
    // show the blue one.
    writeImage(*f.imagePath, square);
    const QImage changed = render(f);
    // The 40 by 40 picture is enlarged to fill the box of 50, so small images are scaled up as
    // well.
    EXPECT_EQ(test::inkOf(changed, Qt::green, 30), QRect(25, 25, 50, 50));
    EXPECT_EQ(StampImageCache::shared().decodeCount(), before + 2);
}

TEST(StampLayerTest, BothFlipsDrawLikeAHalfTurn) {
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixelColor(x, y, Qt::yellow);
    auto flipped = stampFields();
    flipped.imagePath = importedStamp(picture);
    // The yellow quarter starts at the top left. Flipping both axes moves it to the bottom right,
    // exactly where a half turn puts it.
    flipped.flipH = flipped.flipV = true;
    auto turned = flipped;
    turned.flipH = turned.flipV = false;
    turned.rotation = std::numbers::pi;
    const QImage a = render(flipped), b = render(turned);
    EXPECT_EQ(test::inkOf(a, Qt::yellow, 30), test::inkOf(b, Qt::yellow, 30));
    // The yellow quarter lands bottom right (its inner edge is blended by the scaling).
    EXPECT_EQ(test::inkOf(a, Qt::yellow, 30).adjusted(-1, -1, 0, 0), QRect(50, 50, 30, 30));
    auto mirrored = turned;
    mirrored.rotation = 0;
    mirrored.flipH = true;
    // One flip moves the quarter to the top right, so its blended inner edges are now the left and
    // the bottom one; the adjustment adds that pixel back on those sides.
    EXPECT_EQ(test::inkOf(render(mirrored), Qt::yellow, 30).adjusted(-1, 0, 0, 1), QRect(50, 20, 30, 30));
}

TEST(StampLayerTest, BoundsAndHitsOfTurnedAndShadowedStamps) {
    auto f = stampFields();
    f.rotation = std::numbers::pi / 4;
    auto turned = StampLayer::make(f);
    // The diagonal of the box becomes its width: 60 * 1.414 = 84.9, reaching from about 7.6 to
    // 92.4.
    EXPECT_NEAR(turned->bounds().width(), 60 * std::numbers::sqrt2, 1e-9);
    EXPECT_TRUE(turned->hitTest({50, 50}));
    // The point is about (10.6, 10.6), in an empty corner of the bounds. Turned back, it is 55.8
    // from the centre along one axis, where the box ends at 30.
    EXPECT_FALSE(turned->hitTest(turned->bounds().topLeft() + QPointF(3, 3)));
    // Inside the bounds but outside the turned box.
    EXPECT_TRUE(turned->hitTest({80, 50}));
    EXPECT_FALSE(turned->hitTest({93, 50}));

    f.rotation = 0;
    auto shadowed = StampLayer::make(f, {ShadowStyle::soft, 1.0});
    // The shadow adds 6 to each side of the box. Hits reach another 4 beyond that, so the upper
    // limit is y = 10.
    EXPECT_EQ(shadowed->bounds(), QRectF(14, 14, 72, 72));
    EXPECT_TRUE(shadowed->hitTest({50, 10.5}));  // 9.5 above the box
    EXPECT_FALSE(shadowed->hitTest({50, 9.5}));
    f.flipH = true;
    EXPECT_EQ(StampLayer::make(f)->bounds(), QRectF(20, 20, 60, 60));
}

TEST(StampLayerTest, MovesAndOrientations) {
    auto f = stampFields();
    f.rotation = 0.5;
    f.flipV = true;
    auto layer = StampLayer::make(f);
    EXPECT_EQ(std::static_pointer_cast<const StampLayer>(layer->offsetBy(1, 2))->fields().center, QPointF(51, 52));
    const QSizeF canvas(300, 200);
    auto flipped = std::static_pointer_cast<const StampLayer>(layer->oriented(0, true, canvas));
    EXPECT_EQ(flipped->fields().center, QPointF(250, 50));
    // Mirroring reverses the sense of rotation, so the angle changes sign while flipH is toggled
    // and flipV stays as it was.
    EXPECT_DOUBLE_EQ(flipped->fields().rotation, -0.5);
    EXPECT_TRUE(flipped->fields().flipH);
    EXPECT_TRUE(flipped->fields().flipV);
    LayerPtr back = layer;
    QSizeF size = canvas;
    for (int i = 0; i < 4; ++i) {
        // The centre goes from (50, 50) to (150, 50), (250, 150), (50, 250) and back to (50, 50).
        back = back->oriented(1, false, size);
        size.transpose();
    }
    const auto& fields = std::static_pointer_cast<const StampLayer>(back)->fields();
    EXPECT_NEAR(fields.center.x(), 50, 1e-9);
    EXPECT_NEAR(fields.center.y(), 50, 1e-9);
    // The angle must come back as 0.5 and not as 0.5 plus a full turn, so whole turns have to be
    // taken out along the way.
    EXPECT_NEAR(fields.rotation, 0.5, 1e-12);
    EXPECT_FALSE(fields.flipH);
}

} // namespace
} // namespace vesk

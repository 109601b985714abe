#include "foundation/ScratchImages.h"

#include <gtest/gtest.h>

using namespace vesk;

// A bitmap given back serves the next take of its size and format (the same pages), one
// still held elsewhere or too small is not kept, and the longest kept go first beyond the
// budget.
TEST(ScratchImages, KeepsWhatItMayAndGivesItBackForTheSameSizeAndFormat) {
    const QSize size(512, 512); // 1 MiB
    ScratchImages pool(3 * 1024 * 1024);
    QImage first = pool.take(size, QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(first.isNull());
    const uchar* bits = first.constBits();
    pool.give(std::move(first));
    EXPECT_EQ(pool.keptBytes(), 1024 * 1024);
    EXPECT_NE(pool.take(size, QImage::Format_RGB32).constBits(), bits) << "another format";
    QImage again = pool.take(size, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(again.constBits(), bits);
    EXPECT_EQ(pool.keptBytes(), 0);

    const QImage holder = again;
    pool.give(again);
    EXPECT_EQ(pool.keptBytes(), 0) << "someone else reads it";
    pool.give(QImage(16, 16, QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(pool.keptBytes(), 0) << "small";

    std::vector<const uchar*> given;
    for (int i = 0; i < 4; ++i) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        given.push_back(image.constBits());
        pool.give(std::move(image));
    }
    EXPECT_EQ(pool.keptBytes(), 3 * 1024 * 1024);
    for (int i = 3; i >= 1; --i)
        EXPECT_EQ(pool.take(size, QImage::Format_ARGB32_Premultiplied).constBits(), given[std::size_t(i)]) << "newest first";
    EXPECT_EQ(pool.keptBytes(), 0) << "the oldest went over the budget";
}

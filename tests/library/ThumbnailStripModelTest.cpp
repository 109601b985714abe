// What the thumbnail strip shows of each entry, without a display: badges, lengths,
// the folder of a Save As copy, tooltips, and which rows a rebuilt picture repaints.
#include "LibraryFixture.h"

#include "export/ExportTargetAuthorizations.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailCache.h"
#include "library/ThumbnailStripModel.h"
#include "library/VideoStore.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

using json = nlohmann::json;
using test::indexElement;
using test::testId;

// The text is minutes and two-digit seconds between spaces. Fractions are cut, not rounded, so
// 59.9 stays at 0:59, and minutes never roll over into hours: 3725 s is 62 * 60 + 5, hence 62:05.
// Zero is a real length and gets a label, unlike a missing one.
TEST(ThumbnailStripModelText, DurationLabel) {
    struct Case {
        std::optional<double> seconds;
        std::optional<QString> text;
    };
    // The last value, 1e19, is finite and positive but above the largest signed 64-bit integer
    // (about 9.2e18), so it has to be turned away before any conversion to whole seconds.
    const Case cases[] = {
        {59.9, QStringLiteral(" 0:59 ")},
        {600, QStringLiteral(" 10:00 ")},
        {3725, QStringLiteral(" 62:05 ")},
        {0, QStringLiteral(" 0:00 ")},
        // No length known, or none that is a count of seconds: no label at all.
        {std::nullopt, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {-1, std::nullopt},
        {1e19, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds ? std::to_string(*c.seconds) : "none");
        EXPECT_EQ(ThumbnailStripModel::durationText(c.seconds), c.text);
    }
}

// The label is the name of the folder holding the file, or "/" for a file in the root. Up to eight
// characters stay whole, as "12345678" shows; a longer name keeps its first seven and ends in an
// ellipsis, so the eleven of "Screenshots" become "Screens" and the sign.
TEST(ThumbnailStripModelText, SaveTargetBadgeLabel) {
    struct Case {
        const char* path;
        QString label;
    };
    // The accented name is nine visible characters but eighteen UTF-16 units. Cutting by units
    // would keep three and a half letters instead of seven and part an e from its accent.
    const Case cases[] = {
        {"/home/u/Desktop/a.png", QStringLiteral("Desktop")},
        {"/home/u/Screenshots/a.png", QStringLiteral("Screens") + QChar(0x2026)},
        {"/a.png", QStringLiteral("/")},
        {"/home/u/12345678/a.png", QStringLiteral("12345678")},
        // Characters as a reader counts them: e + combining acute is one.
        {"/home/u/e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301/a.png",
         QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301") + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ThumbnailStripModel::saveTargetBadgeLabel(QString::fromUtf8(c.path)), c.label);
    }
}

class ThumbnailStripModelTest : public test::LibraryFixture {};

TEST_F(ThumbnailStripModelTest, RowsCarryBadgesLengthsAndSaveTargets) {
    // Twelve entries; the second is a recording without a length, the third one of 61 s,
    // the fourth has an approved copy in "Desktop", the fifth an approved copy that is gone.
    json elements = json::array();
    // Twelve rows go past the ninth, the last one with a shortcut badge.
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("c%1.png").arg(i);
        writePng(name);
        elements.push_back(indexElement(testId(i), name));
    }
    // Indexes count from zero, so these are the second and third entries. The files hold no
    // decodable video; row 2 gets its length from the index alone and row 1 has none there.
    for (int i : {1, 2}) {
        const QString movie = path(QStringLiteral("r%1.mp4").arg(i));
        writeFile(movie, "movie");
        elements[i]["filename"] = movie.toStdString();
        elements[i]["mediaType"] = "video";
    }
    elements[2]["durationSec"] = 61.5;
    const QString desktop = m_root.path() + QStringLiteral("/Desktop");
    ASSERT_TRUE(QDir().mkpath(desktop));
    writeFile(desktop + QStringLiteral("/c3.png"), "png");
    elements[3]["saveTargetPath"] = (desktop + QStringLiteral("/c3.png")).toStdString();
    elements[4]["saveTargetPath"] = (desktop + QStringLiteral("/gone.png")).toStdString();
    writeIndex(elements);
    ExportTargetAuthorizations approvals(Cfg::shared().defaults());
    // Both copies are approved alike, so rows 3 and 4 differ only in whether the copy exists on
    // disk.
    approvals.authorize(testId(3), path(QStringLiteral("c3.png")), desktop + QStringLiteral("/c3.png"), {});
    approvals.authorize(testId(4), path(QStringLiteral("c4.png")), desktop + QStringLiteral("/gone.png"), {});

    auto store = makeStore();
    VideoStore videos(Cfg::shared());
    ThumbnailCache cache(*store, videos);
    // Each object is built on the ones declared before it, and reverse destruction takes the model
    // down first, then the cache, then the stores.
    ThumbnailStripModel model(*store, cache);
    ASSERT_EQ(model.rowCount(), 12);

    // Asks the model afresh on each call, so the same helper also sees the state after the store
    // or the cache has changed.
    const auto at = [&](int row, int role) { return model.data(model.index(row), role); };
    for (int row = 0; row < 12; ++row) {
        SCOPED_TRACE(row);
        const QVariant badge = at(row, ThumbnailStripModel::ShortcutRole);
        // Rows count from zero and keys from one: row 0 shows Ctrl+1, row 8 Ctrl+9, and rows 9 to
        // 11 give an invalid value rather than empty text.
        if (row < 9)
            EXPECT_EQ(badge.toString(), QStringLiteral("Ctrl+%1").arg(row + 1));
        else
            EXPECT_FALSE(badge.isValid());
    }
    EXPECT_TRUE(at(1, ThumbnailStripModel::VideoRole).toBool());
    EXPECT_FALSE(at(1, ThumbnailStripModel::DurationRole).isValid());
    EXPECT_EQ(at(2, ThumbnailStripModel::DurationRole).toString(), QStringLiteral(" 1:01 "));
    EXPECT_FALSE(at(0, ThumbnailStripModel::VideoRole).toBool());

    EXPECT_EQ(at(0, Qt::ToolTipRole).toString(), path(QStringLiteral("c0.png")));
    EXPECT_EQ(at(3, ThumbnailStripModel::SaveTargetLabelRole).toString(), QStringLiteral("Desktop"));
    EXPECT_EQ(at(3, Qt::ToolTipRole).toString(), desktop + QStringLiteral("/c3.png"));
    // The folder to show follows the copy while it exists. With the copy gone, as in row 4, it
    // falls back to the library's own file, although the tooltip still names the lost copy behind
    // an "X ".
    EXPECT_EQ(model.revealPath(*model.entryAt(3)), desktop + QStringLiteral("/c3.png"));
    EXPECT_FALSE(at(4, ThumbnailStripModel::SaveTargetLabelRole).isValid());
    EXPECT_EQ(at(4, Qt::ToolTipRole).toString(), QStringLiteral("X ") + desktop + QStringLiteral("/gone.png"));
    EXPECT_EQ(model.revealPath(*model.entryAt(4)), path(QStringLiteral("c4.png")));

    // Deleting the copy shows after the next publication of the list.
    ASSERT_TRUE(QFile::remove(desktop + QStringLiteral("/c3.png")));
    // Handing the store its own list publishes it again with the entries unchanged, so only a new
    // look at the disk can alter row 3.
    store->setEntries(store->entries());
    EXPECT_FALSE(at(3, ThumbnailStripModel::SaveTargetLabelRole).isValid());
    EXPECT_TRUE(at(3, Qt::ToolTipRole).toString().startsWith(QStringLiteral("X ")));

    // A rebuilt picture changes its own row only.
    std::vector<int> changed;
    // The signal carries an inclusive range. Spelling it out row by row makes a range wider than
    // needed show up as extra numbers in the comparison below.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row)
            changed.push_back(row);
    });
    // The first request finds no picture and starts the rebuild. No other row is asked for its
    // picture, so row 7 is the only one that may report a change.
    EXPECT_FALSE(at(7, Qt::DecorationRole).isValid());
    // The list of changed rows is read right after this call with no event loop in between, so the
    // wait must also have delivered the model's signal.
    ASSERT_TRUE(cache.waitForRebuilds());
    EXPECT_EQ(changed, std::vector<int>{7});
    EXPECT_EQ(at(7, Qt::DecorationRole).value<QImage>().size(), QSize(4, 3));
}

} // namespace
} // namespace vesk

/*
 * Checks the model behind the stamp panel against a real store in a temporary folder. Tests set
 * the search text and category in the shared panel state and read back the filtered lists, or run
 * an import, selection or removal and look at the store, the current style and the state together.
 * Imports go through a scripted file picker, and failures come back through a callback that
 * collects alert texts. One test stands apart and draws the panel's symbols without a model.
 */
#include "InspectorFixtures.h"

#include "inspector/StampLibraryModel.h"
#include "inspector/ToolOptionsState.h"
#include "layers/SymbolCatalog.h"
#include "support/ScriptedStampFilePicker.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vesk {
namespace {

using Stamp = CustomStampMgr::CustomStamp;

// Declaration order carries the setup: the temporary folder comes first because the store's path
// is made from it, and the model comes after the editor, state and store it refers to. Destruction
// runs the other way, so the folder is removed last.
class StampLibraryModelTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    std::unique_ptr<EditorVM> vm = test::blankModel();
    ToolOptionsState state;
    CustomStampMgr store{tmp.filePath(QStringLiteral("Stamps"))};
    StampLibraryModel model{*vm, state, store};
    test::ScriptedStampFilePicker picker;
    QStringList alerts;

    QString writePng(const QString& name, QColor color = Qt::magenta) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(color);
        // The file lands beside the store's "Stamps" folder, not in it, so a stamp found in the
        // store got there through the import.
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    // Imports through the panel's flow as the user would; returns the new stamp.
    Stamp importFile(const QString& path) {
        picker.answer = path;
        model.importCustomStamp(picker, [this](const QString& d) { alerts << d; });
        // Alerts gather over the whole test, so any left from an earlier step fail this check;
        // clear the list before calling.
        EXPECT_TRUE(alerts.isEmpty()) << alerts.join(u'|').toStdString();
        // The newest stamp is the last in the store. If the import added nothing to an empty
        // store, a blank stamp is returned, since back() on an empty list is undefined.
        return store.customStamps().empty() ? Stamp{} : store.customStamps().back();
    }
    QStringList builtInSymbols() const {
        QStringList out;
        for (const auto& p : model.filteredBuiltInStamps())
            out << p.symbol;
        return out;
    }
    QStringList customLabels() const {
        QStringList out;
        for (const auto& s : model.filteredCustomStamps())
            out << s.label;
        return out;
    }
    const auto& styles() const { return *vm->styles(); }
};

TEST_F(StampLibraryModelTest, EmptyStoreShowsTheFortyPresetsInAllAndNoCustomChip) {
    EXPECT_EQ(model.filteredBuiltInStamps().size(), 40u);
    EXPECT_TRUE(model.filteredCustomStamps().empty());
    ASSERT_EQ(model.chipKeys().size(), 7u);
    // No category value means "All", and that is the chip selected at the start.
    EXPECT_TRUE(model.isChipSelected(std::nullopt));
    EXPECT_EQ(StampLibraryModel::fallbackSymbol(), QStringLiteral("checkmark.circle.fill"));
}

// Every tile the panels draw from a symbol: each built-in stamp, the placeholder, the
// import button and the fill panel's tiles leave ink at tile size.
TEST(StampLibrarySymbols, EveryPanelSymbolDraws) {
    // These four are not in the preset categories, so they are listed by hand; the presets are
    // added from the catalogue below, and a new preset is covered without a change here.
    QStringList names{QStringLiteral("questionmark.square.dashed"), QStringLiteral("square.and.arrow.down"),
                      QStringLiteral("eyedropper"), QStringLiteral("triangle.fill")};
    for (const StampCategory& category : builtInStampCategories())
        for (const StampPreset& preset : category.items)
            names << preset.symbol;
    for (const QString& name : names) {
        const QImage image = SymbolCatalog::render(name, QSize(20, 20), Qt::white);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        // Counts pixels that are more than half opaque. Only alpha is looked at, so the white
        // drawing colour plays no part, and a symbol that renders as an image with nothing in it
        // still fails.
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_GT(ink, 10) << name.toStdString();
    }
}

TEST_F(StampLibraryModelTest, SearchIsTrimmedLowercasedPlainText) {
    struct Case {
        QString search;
        std::optional<QString> category;
        QStringList expected; // empty: nothing passes
    };
    // The punctuation rows show that the query is taken literally. Read as a wildcard or regular
    // expression, "*" or ".*" would match every symbol, and a lone "[" or backslash would be a
    // broken pattern. The last two rows use a word that does match under "All", so only the
    // category can empty their lists.
    const Case cases[] = {
        {QStringLiteral("  CHECK \t"), std::nullopt,
         {QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkmark.seal.fill")}},
        // A newline is not trimmed: only blanks and tabs are.
        {QStringLiteral("check\n"), std::nullopt, {}},
        {QStringLiteral("*"), std::nullopt, {}},
        {QStringLiteral("["), std::nullopt, {}},
        {QStringLiteral("\\"), std::nullopt, {}},
        {QStringLiteral(".*"), std::nullopt, {}},
        {QString(10000, u'c'), std::nullopt, {}},
        {QStringLiteral("check"), QStringLiteral("Custom"), {}},
        {QStringLiteral("check"), QStringLiteral("No such category"), {}},
    };
    for (const Case& c : cases) {
        state.stampSearch = c.search;
        state.stampCategory = c.category;
        const QStringList found = builtInSymbols();
        if (c.expected.isEmpty()) {
            // The text is cut to 20 characters so that the 10,000-character query does not flood
            // the failure message.
            EXPECT_TRUE(found.isEmpty()) << c.search.left(20).toStdString() << " found " << found.join(u',').toStdString();
        } else {
            // Only the listed symbols are required; others may match as well, so a new preset
            // containing "check" does not break the row.
            for (const QString& symbol : c.expected)
                EXPECT_TRUE(found.contains(symbol)) << c.search.toStdString() << " misses " << symbol.toStdString();
        }
    }
    // The category narrows before the query: the first category only.
    state.stampSearch.clear();
    state.stampCategory = builtInStampCategories()[1].name;
    // With the search empty, the whole category passes, in its own order.
    EXPECT_EQ(model.filteredBuiltInStamps(), builtInStampCategories()[1].items);
}

TEST_F(StampLibraryModelTest, CustomStampsMatchOnLabelOnlyAndOnlyUnderCustom) {
    // The label comes from the picked file's name without its extension: "Check Flower.png"
    // becomes "Check Flower".
    const Stamp flower = importFile(writePng(QStringLiteral("Check Flower.png")));
    importFile(writePng(QStringLiteral("Logo.png")));

    state.stampCategory = StampLibraryModel::customCategory();
    state.stampSearch = QStringLiteral(" check ");
    // The query is trimmed and case is ignored on the label's side too, so " check " finds "Check
    // Flower" and leaves "Logo" out.
    EXPECT_EQ(customLabels(), QStringList{QStringLiteral("Check Flower")});
    EXPECT_TRUE(builtInSymbols().isEmpty());

    // The file name is a UUID: searching part of it finds nothing.
    state.stampSearch = flower.id.left(8);
    EXPECT_TRUE(customLabels().isEmpty());

    // A built-in category hides custom stamps that match; "All" does too.
    state.stampSearch = QStringLiteral("check");
    for (const std::optional<QString>& key : {std::optional<QString>(QStringLiteral("Common")), std::optional<QString>()}) {
        state.stampCategory = key;
        EXPECT_TRUE(customLabels().isEmpty());
        // Built-in stamps do match the same query, so the empty custom list above is due to the
        // category and not to the search.
        EXPECT_FALSE(builtInSymbols().isEmpty());
    }
}

// An import sets the image path and leaves the symbol alone. While a path is set, the custom stamp
// counts as selected and the symbol does not; removing the stamp clears the path, and the earlier
// "star.fill" is current again.
TEST_F(StampLibraryModelTest, ImportMakesTheStampCurrentAndRemovalBringsTheSymbolBack) {
    model.selectBuiltInStamp(QStringLiteral("star.fill"));
    const Stamp stamp = importFile(writePng(QStringLiteral("x.png")));

    // The style points at the store's own copy, not at the file the user picked.
    EXPECT_EQ(styles().stampImagePath(), QDir(store.dir()).filePath(stamp.filename));
    EXPECT_EQ(styles().stampSymbol(), QStringLiteral("star.fill"));
    EXPECT_EQ(state.stampCategory, StampLibraryModel::customCategory());
    EXPECT_TRUE(model.isCustomSelected(stamp));
    EXPECT_FALSE(model.isBuiltInSelected(QStringLiteral("star.fill")));
    // The "Custom" chip appears with the first stamp and sits last, after the seven that are there
    // from the start.
    EXPECT_EQ(model.chipKeys().back(), StampLibraryModel::customCategory());
    EXPECT_EQ(picker.prompts, QStringList{QStringLiteral("Import")});

    model.removeCustomStamp(stamp, [this](const QString& d) { alerts << d; });
    EXPECT_FALSE(styles().stampImagePath());
    EXPECT_EQ(styles().stampSymbol(), QStringLiteral("star.fill"));
    EXPECT_TRUE(model.isBuiltInSelected(QStringLiteral("star.fill")));
    // Removal deletes the image file as well as the entry.
    EXPECT_FALSE(QFileInfo::exists(model.customStampPath(stamp)));

    // The last stamp gone: no "Custom" chip, none selected, nothing shown under "Custom".
    EXPECT_EQ(model.chipKeys().size(), 7u);
    // The category is still "Custom" after the removal, and with that chip gone no other one may
    // light up in its place.
    for (const auto& key : model.chipKeys())
        EXPECT_FALSE(model.isChipSelected(key));
    EXPECT_TRUE(model.filteredBuiltInStamps().empty());
    EXPECT_TRUE(model.filteredCustomStamps().empty());
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(StampLibraryModelTest, RemovingAPickedCustomStampFallsBackAndOthersLeaveTheCurrentOne) {
    const Stamp a = importFile(writePng(QStringLiteral("a.png")));
    const Stamp b = importFile(writePng(QStringLiteral("b.png"), Qt::cyan));
    // Importing b made it the current stamp, so a has to be picked again.
    model.selectCustomStamp(a);
    // Picking a stamp clears the symbol, while an import keeps it. That is why removing a later
    // has no earlier symbol to return to and ends at the fallback, "checkmark.circle.fill".
    EXPECT_TRUE(styles().stampSymbol().isEmpty());
    EXPECT_TRUE(model.isCustomSelected(a));
    EXPECT_FALSE(model.isCustomSelected(b));

    model.removeCustomStamp(b, {});
    // Removing a stamp that is not current must leave the selection as it was.
    EXPECT_TRUE(model.isCustomSelected(a));

    model.removeCustomStamp(a, {});
    EXPECT_FALSE(styles().stampImagePath());
    EXPECT_EQ(styles().stampSymbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(store.customStamps().empty());
}

TEST_F(StampLibraryModelTest, CancelledPickChangesNothing) {
    // Starting from a category other than "Custom" makes a wrong switch visible, since a
    // successful import changes it.
    state.stampCategory = QStringLiteral("Arrows");
    picker.answer.reset();
    model.importCustomStamp(picker, [this](const QString& d) { alerts << d; });
    EXPECT_TRUE(store.customStamps().empty());
    EXPECT_EQ(state.stampCategory, QStringLiteral("Arrows"));
    EXPECT_FALSE(styles().stampImagePath());
    // Cancelling is not a failure, so it stays silent.
    EXPECT_TRUE(alerts.isEmpty());
}

// Each bad file must give exactly one alert with some text, and leave the store, the category and
// the current stamp untouched.
TEST_F(StampLibraryModelTest, HostileFilesAlertAndAddNothing) {
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(tmp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file object closes as the function returns, so the bytes are on disk before the path
        // is used.
        return f.fileName();
    };
    // A small valid PNG made in memory, from which the oversized and the cut-off files are
    // derived.
    QByteArray png;
    {
        QImage small(8, 8, QImage::Format_ARGB32);
        small.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "PNG");
    }
    // The IHDR width and height (bytes 16…23) claiming 100,000 × 100,000.
    QByteArray huge = png;
    // Both numbers are big-endian: 00 01 86 A0 is 65,536 + 34,464 = 100,000. Decoding such an
    // image at four bytes a pixel would take about 40 GB, though the file itself is tiny.
    const char dims[8] = {0x00, 0x01, char(0x86), char(0xA0), 0x00, 0x01, char(0x86), char(0xA0)};
    huge.replace(16, 8, QByteArray(dims, 8));

    const QString fifo = tmp.filePath(QStringLiteral("fifo.png"));
    // Opening a named pipe for reading normally waits for a writer, and none ever comes here, so
    // an import that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = tmp.filePath(QStringLiteral("big.png"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file reads as 300 MiB of zeros, so it is both very large and not an image.
        ASSERT_TRUE(f.resize(300ll * 1024 * 1024)); // sparse: no disk used
    }

    const QString cases[] = {
        write(QStringLiteral("text.png"), "just some text\n"),
        write(QStringLiteral("huge.png"), huge),
        write(QStringLiteral("cut.png"), png.left(png.size() / 2)),
        big,
        fifo,
        tmp.filePath(QStringLiteral("missing.png")),
    };
    state.stampCategory = QStringLiteral("UI");
    for (const QString& path : cases) {
        // Cleared in each round so that the count of one belongs to this file alone.
        alerts.clear();
        picker.answer = path;
        model.importCustomStamp(picker, [this](const QString& d) { alerts << d; });
        EXPECT_EQ(alerts.size(), 1) << path.toStdString();
        // The count check above does not stop the test, so front() is guarded against an empty
        // list.
        if (!alerts.isEmpty()) {
            EXPECT_FALSE(alerts.front().isEmpty()) << path.toStdString();
        }
        EXPECT_TRUE(store.customStamps().empty()) << path.toStdString();
        EXPECT_EQ(state.stampCategory, QStringLiteral("UI"));
        EXPECT_FALSE(styles().stampImagePath());
    }

    // A JPEG under a .png name is an image: imported with its bytes unchanged.
    QByteArray jpeg;
    {
        QImage small(8, 8, QImage::Format_RGB32);
        small.fill(Qt::blue);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPEG");
    }
    // The last bad file left its alert behind, and importFile expects none.
    alerts.clear();
    const Stamp stamp = importFile(write(QStringLiteral("photo.png"), jpeg));
    QFile copy(model.customStampPath(stamp));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Equal bytes show that the import copies the file and does not decode and save it again.
    EXPECT_EQ(copy.readAll(), jpeg);
}

} // namespace
} // namespace vesk

#include "documents/VeskDocument.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vesk;

namespace {

class SaveTargetPath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString file(const QByteArray& contents) {
        const QString path = m_dir.filePath(QStringLiteral("f%1.vesk").arg(m_count++));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
        return path;
    }
    // `head`, then filler inside an unnamed key up to `size` bytes in all.
    QString padded(const QByteArray& head, qsizetype size) {
        QByteArray text = head + ",\"pad\":\"";
        text += QByteArray(size - text.size() - 2, 'p');
        text += "\"}";
        EXPECT_EQ(text.size(), size);
        return file(text);
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

} // namespace

TEST_F(SaveTargetPath, FindsTheValueInTheTailOfAWrittenDocument) {
    VeskDocument doc;
    doc.canvasRect = QRectF(0, 0, 1, 1);
    doc.baseImagePNG = QByteArray(600'000, 'i'); // a large image before the path
    doc.saveTargetPath = QStringLiteral("/home/u/shot é.png");
    const QString path = m_dir.filePath("doc.vesk");
    ASSERT_TRUE(doc.write(path));
    EXPECT_EQ(VeskDocument::readSaveTargetPath(path), doc.saveTargetPath);
}

TEST_F(SaveTargetPath, ValuesAndTheirAbsence) {
    const struct {
        const char* name;
        QByteArray text;
        std::optional<QString> expected;
    } cases[] = {
        {"escaped quote and slash", R"({"saveTargetPath" : "\/a\/\"b\".png"})", QStringLiteral("/a/\"b\".png")},
        {"empty string", R"({"saveTargetPath":""})", QString()},
        {"whitespace and line breaks before the value", "{\"saveTargetPath\":\n\t \"x\"}", QStringLiteral("x")},
        {"null", R"({"saveTargetPath":null})", std::nullopt},
        {"a path with dot-dot", R"({"saveTargetPath":"\/tmp\/..\/etc\/x.png"})", std::nullopt},
        {"a number", R"({"saveTargetPath":5})", std::nullopt},
        {"no key", R"({"version":1})", std::nullopt},
        {"unterminated", R"({"saveTargetPath":"abc)", std::nullopt},
        {"not JSON at all", "garbage", std::nullopt},
        // Only the document's own member counts, as the full reader takes it: the last one
        // when the key comes twice, none inside a layer, the key however it is escaped.
        {"a key that comes twice", R"({"saveTargetPath":"\/first.png","saveTargetPath":"\/last.png"})", QStringLiteral("/last.png")},
        {"a later null", R"({"saveTargetPath":"\/first.png","saveTargetPath":null})", std::nullopt},
        {"inside a layer only", R"({"layers":[{"saveTargetPath":"\/evil.png"}],"version":1})", std::nullopt},
        {"inside a layer before the document's own",
         R"({"layers":[{"saveTargetPath":"\/evil.png"}],"saveTargetPath":"\/own.png","version":1})", QStringLiteral("/own.png")},
        {"inside a layer after the document's own",
         R"({"saveTargetPath":"\/own.png","z":{"saveTargetPath":"\/evil.png"}})", QStringLiteral("/own.png")},
        {"the key written with an escape", R"({"save\u0054argetPath":"\/x.png"})", QStringLiteral("/x.png")},
        {"backslashes before a closing quote", R"({"saveTargetPath":"a\\","b":"\\\"saveTargetPath\\"})", QStringLiteral("a\\")},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VeskDocument::readSaveTargetPath(file(c.text)), c.expected);
    }
    EXPECT_EQ(VeskDocument::readSaveTargetPath(m_dir.filePath("missing.vesk")), std::nullopt);
}

TEST_F(SaveTargetPath, KeysFarFromTheEndAreFoundOnlyInSmallFiles) {
    const QByteArray head = R"({"saveTargetPath":"\/early.png")";
    EXPECT_EQ(VeskDocument::readSaveTargetPath(padded(head, 600'000)), std::nullopt);
    EXPECT_EQ(VeskDocument::readSaveTargetPath(padded(head, 500'000)), QStringLiteral("/early.png"));
    EXPECT_EQ(VeskDocument::readSaveTargetPath(padded(head, 524'288)), QStringLiteral("/early.png"));
    EXPECT_EQ(VeskDocument::readSaveTargetPath(padded(head, 524'289)), std::nullopt);
}

// A tail that begins inside the document: the walk back stops where it can no longer tell
// what it is in, and a file small enough is then decoded whole.
TEST_F(SaveTargetPath, ATailThatBeginsInsideTheDocumentIsNotTrustedWithAnInnerKey) {
    const QByteArray inner = R"(,"layers":[{"saveTargetPath":"\/evil.png"}],"version":1})";
    QByteArray text = R"({"saveTargetPath":"\/own.png","pad":")" + QByteArray(200'000, 'p') + '"' + inner;
    EXPECT_EQ(VeskDocument::readSaveTargetPath(file(text)), QStringLiteral("/own.png"));
    text = R"({"pad":")" + QByteArray(200'000, 'p') + '"' + inner;
    EXPECT_EQ(VeskDocument::readSaveTargetPath(file(text)), std::nullopt);
    // Too large to be read whole: no path rather than the inner one.
    text = R"({"saveTargetPath":"\/own.png","pad":")" + QByteArray(600'000, 'p') + '"' + inner;
    EXPECT_EQ(VeskDocument::readSaveTargetPath(file(text)), std::nullopt);
    // Blanks after the document, past the whole tail.
    text = R"({"saveTargetPath":"\/own.png"})" + QByteArray(140'000, ' ');
    EXPECT_EQ(VeskDocument::readSaveTargetPath(file(text)), QStringLiteral("/own.png"));
}

// The JSON parser ends a text at a NUL; a project that hides a second text behind one is
// no project, so no tail of it can name a path the project does not.
TEST_F(SaveTargetPath, AProjectWithATextBehindANulIsRefused) {
    const QByteArray project = R"({"baseImagePNG":"","canvasRect":[[0,0],[4,3]],"schemaVersion":1,"version":1})";
    ASSERT_TRUE(VeskDocument::loadFromBytes(project));
    const QByteArray smuggled = project + '\0' + QByteArray(140'000, ' ') + R"(,"saveTargetPath":"\/evil.png"})";
    EXPECT_FALSE(VeskDocument::loadFromBytes(smuggled));
    EXPECT_FALSE(VeskDocument::loadFromBytes(project + '\0'));
}

TEST_F(SaveTargetPath, ANamedPipeIsNotWaitedOn) {
    const QString fifo = m_dir.filePath("pipe.vesk");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(VeskDocument::readSaveTargetPath(fifo), std::nullopt);
}

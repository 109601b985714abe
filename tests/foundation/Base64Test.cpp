// Our base64 against Qt's, which the stored files were written and read with before: the
// same text for every byte string, and the same verdict and bytes for every text.

#include "foundation/Base64.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

std::optional<QByteArray> qtStrict(const QByteArray& text) {
    // Qt's strict option accepts text whose padding is missing, so the rule that the length is a
    // multiple of four is added here.
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

} // namespace

TEST(Base64, EncodesAsQtDoes) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator random(64);
    // Sizes 0 to 69 cover every remainder by three, and so endings with no, one and two padding
    // characters.
    for (int size = 0; size < 70; ++size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(random.bounded(256));
        const QByteArray qt = bytes.toBase64();
        EXPECT_EQ(encodeBase64(bytes), std::string(qt.constData(), std::size_t(qt.size()))) << size;
        EXPECT_EQ(decodeStrictBase64(qt), bytes) << size;
    }
}

TEST(Base64, DecodesAndRefusesAsQtsStrictModeDoes) {
    QRandomGenerator random(65);
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char others[] = "=-_ \n\r\t*.\0\x80\xff";
    // "QR==" and "QUJ=" have bits set that belong to no byte: R is 17, binary 010001, and its last
    // four bits are left over.
    for (const char* text : {"", "=", "==", "===", "====", "A===", "AB==", "ABC=", "ABCD", "AB=C", "A=BC", "=ABC",
                             "ABCDE", "ABC", "AB", "QUJD", "QUI=", "QQ==", "QR==", "QUJ=", "AB==AB==", "ABCD====", "AB\n="})
        EXPECT_EQ(decodeStrictBase64(QByteArray(text)), qtStrict(QByteArray(text))) << text;
    for (int round = 0; round < 20000; ++round) {
        // Gives 4 to 16 characters, and half the time adds 0 to 3 more, so lengths that are no
        // multiple of four come up too.
        QByteArray text(random.bounded(1, 5) * 4 + random.bounded(0, 2) * random.bounded(4), Qt::Uninitialized);
        for (char& c : text)
            c = alphabet[random.bounded(64)];
        const int edits = random.bounded(3);
        for (int i = 0; i < edits && !text.isEmpty(); ++i) {
            const int at = random.bounded(int(text.size()));
            // Mostly the padding's places at the end, sometimes anywhere.
            const int place = random.bounded(3) ? int(text.size()) - 1 - random.bounded(std::min<int>(3, int(text.size()))) : at;
            // The list holds a NUL of its own, so its length comes from sizeof less the
            // terminator; strlen would stop too early.
            text[place] = random.bounded(2) ? '=' : others[random.bounded(int(sizeof others) - 1)];
        }
        ASSERT_EQ(decodeStrictBase64(text), qtStrict(text)) << text.toStdString();
    }
}

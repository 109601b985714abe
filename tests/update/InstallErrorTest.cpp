// What a user reads of a failed installation: an English sentence for every case, with its
// payloads filled in exactly once.
#include "update/installer/InstallError.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Accepts the printable ASCII range, space (0x20) to tilde (0x7E), so line breaks, tabs and
// typographic quotes fail.
bool isPlainEnglish(const QString& text) {
    // An empty text would pass the loop below untested.
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

// The case with "%2" as a payload guards the filling of the sentence: putting in one payload after
// the other would turn "expected %2, got %2" into "expected x, got x". Details such as "entries 9
// > 8" are given to the error but must not appear in what the user reads.
TEST(InstallErrorText, EveryCaseReadsInEnglishWithItsPayloads) {
    const struct {
        InstallError error;
        QString expected;
    } cases[] = {
        {InstallError::signatureInvalid(QStringLiteral("detail for the log")),
         QStringLiteral("The app's signature could not be verified; the installer package may have been tampered with")},
        {InstallError::bundleIDMismatch(QStringLiteral("app.vesk"), QStringLiteral("other.app")),
         QStringLiteral("Bundle ID mismatch: expected app.vesk, got other.app")},
        // A payload that looks like a placeholder stays as it is.
        {InstallError::bundleIDMismatch(QStringLiteral("%2"), QStringLiteral("x")),
         QStringLiteral("Bundle ID mismatch: expected %2, got x")},
        {InstallError::unsafeBundleName(QStringLiteral("../Vesk")),
         QStringLiteral("Unsafe application name (it holds path characters): ../Vesk")},
        {InstallError::resourceLimit(QStringLiteral("entries 9 > 8")),
         QStringLiteral("The installer package exceeds the safe size limit; installation stopped")},
        {InstallError::invalidURL(), QStringLiteral("Invalid download address")},
        {InstallError::parseError(), QStringLiteral("The download information could not be read")},
        {InstallError::downloadFailed(), QStringLiteral("The download failed")},
        {InstallError::unzipFailed(), QStringLiteral("The installer package could not be unpacked")},
        {InstallError::appNotFound(), QStringLiteral("The installer package holds no application")},
    };
    for (const auto& c : cases) {
        const QString shown = c.error.errorDescription();
        // The whole sentence is compared, so a payload that is missing or filled in twice shows.
        EXPECT_EQ(shown, c.expected);
        EXPECT_TRUE(isPlainEnglish(shown)) << qPrintable(shown);
        // The general error made from this one has to carry the same sentence.
        EXPECT_EQ(c.error.toError().description, shown);
    }
}

} // namespace
} // namespace vesk

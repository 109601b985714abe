// The languages an engine loads: English always, then the user's interface languages whose
// models are installed.
#include "analysis/TesseractEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(TesseractEngine, LoadsEnglishAndTheInstalledInterfaceLanguages) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    for (const char* model : {"eng", "deu", "fra", "chi_tra", "nor", "spa", "ita"}) {
        QFile file(QDir(data.path()).filePath(QString::fromLatin1(model) + ".traineddata"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        QStringList uiLanguages;
        QString expected;
    };
    const std::vector<Case> cases = {
        {{"en-US"}, "eng"},
        {{"de-DE", "en-US"}, "eng+deu"},
        // Polish has no model here; English is not loaded twice.
        {{"pl-PL", "fr-FR", "en-GB"}, "eng+fra"},
        {{"zh-Hant-TW"}, "eng+chi_tra"},
        {{"nb-NO"}, "eng+nor"},
        // At most three besides English.
        {{"de", "fr", "es", "it"}, "eng+deu+fra+spa"},
        {{}, "eng"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TesseractEngine::languagesFor(c.uiLanguages, data.path()), c.expected) << c.uiLanguages.join(',').toStdString();
}

TEST(TesseractEngine, StartFailsWithoutTheModels) {
    QTemporaryDir empty;
    const Result<std::unique_ptr<TesseractEngine>> engine =
        TesseractEngine::start({empty.path(), QStringLiteral("eng"), 96});
    ASSERT_FALSE(engine.has_value());
    EXPECT_TRUE(engine.error().description.contains(empty.path()));
}

} // namespace
} // namespace vesk

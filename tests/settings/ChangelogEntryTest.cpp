// The changelog reader: the file chosen for a language, parsing (also of damaged and odd
// files), the merge with the base file and the one-time list of the process.
#include "settings/ChangelogEntry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// The fixture root comes from the environment, so whoever runs the test has to set
// VESK_CHANGELOG_FIXTURES. Unset, it reads as empty and the path starts at the file system root,
// as in "/localized".
QString fixtures(const QString& scenario) {
    return qEnvironmentVariable("VESK_CHANGELOG_FIXTURES") + u'/' + scenario;
}

// The resources of a fixture folder, read under the same rules as the compiled-in ones.
ChangelogEntry::Reader folderReader(const QString& folder, QStringList* tried = nullptr) {
    // The folder is captured by value, the list by pointer, so a list passed in must outlive the
    // reader. The name is noted before the file is looked for, which makes names without a file
    // show up in it as well.
    return [folder, tried](const QString& name) -> std::optional<QString> {
        if (tried)
            *tried << name;
        const QString path = folder + u'/' + name + QStringLiteral(".txt");
        return QFile::exists(path) ? ChangelogEntry::readText(path) : std::nullopt;
    };
}

// "version (date): item | item" per entry, for comparing whole lists at a glance.
QStringList summary(const std::vector<ChangelogEntry>& entries) {
    QStringList out;
    // An entry without items still gets the colon and the space, because joining an empty list
    // gives an empty string: "3 (c): ". Expected values below depend on that trailing space.
    for (const ChangelogEntry& e : entries)
        out << e.version + QStringLiteral(" (") + e.date + QStringLiteral("): ") + e.items.join(QStringLiteral(" | "));
    return out;
}

TEST(ChangelogLanguage, CandidateNames) {
    // The order is the order of preference, from the full tag down to the plain name. Repeats are
    // part of the expected list: "de" gives changelog_de twice, and zh-CN gives its own name twice
    // before the script form zh-Hans, where zh-HK goes to zh-Hant.
    const std::pair<const char*, QStringList> cases[] = {
        {"zh-Hant-TW",
         {"changelog_zh-Hant-TW", "changelog_zh-Hant", "changelog_zh", "changelog"}},
        {"zh-CN", {"changelog_zh-CN", "changelog_zh-CN", "changelog_zh-Hans", "changelog_zh", "changelog"}},
        {"zh-HK", {"changelog_zh-HK", "changelog_zh-HK", "changelog_zh-Hant", "changelog_zh", "changelog"}},
        {"de", {"changelog_de", "changelog_de", "changelog"}},
    };
    for (const auto& [language, names] : cases)
        EXPECT_EQ(ChangelogEntry::candidateNames(QString::fromLatin1(language)), names) << language;
}

TEST(ChangelogLanguage, LoadingPicksTheFirstReadableCandidateAndMerges) {
    struct Case {
        const char* scenario;
        QStringList languages;
        QStringList expected;
    };
    // Each scenario is a fixture folder, and the expected list is compared in order. In
    // "localized" the entry for 2.4.0 keeps its localised text and the base file adds just the
    // missing 2.5.0 behind it, although that version is newer.
    const Case cases[] = {
        // The localised file lacks the newest version: it comes after the localised entries.
        {"localized", {"zh-Hant-TW"},
         {"2.4.0 (2025-03-01): Schnellerer Export", "2.5.0 (2025-04-01): Newest base item"}},
        {"localized", {"zh-TW", "en"},
         {"2.4.0 (2025-03-01): Schnellerer Export", "2.5.0 (2025-04-01): Newest base item"}},
        // Only the base file: the base list.
        {"base-only", {"de"},
         {"2.5.0 (2025-04-01): Newest base item", "2.4.0 (2025-03-01): Faster export | Fixed a crash"}},
        // The first readable file holds no section: the base list, and changelog_de is not used.
        {"stops-at-first", {"de-AT"},
         {"2.5.0 (2025-04-01): Newest base item", "2.4.0 (2025-03-01): Faster export | Fixed a crash"}},
        // No preferred language reads as English.
        {"english", {}, {"1.0.0 (2024-01-01): English notes"}},
        // Neither a localised nor a base file.
        {"missing", {"fr"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        EXPECT_EQ(summary(ChangelogEntry::loadBundled(c.languages, folderReader(fixtures(QString::fromLatin1(c.scenario))))),
                  c.expected);
    }
    // The list alone cannot show which files were asked for, so the same load runs again with the
    // names recorded. Finding changelog_de among them would mean that the search went on after the
    // first readable file.
    QStringList tried;
    ChangelogEntry::loadBundled({QStringLiteral("de-AT")}, folderReader(fixtures(QStringLiteral("stops-at-first")), &tried));
    EXPECT_FALSE(tried.contains(QStringLiteral("changelog_de"))) << tried.join(u',').toStdString();
}

TEST(ChangelogParse, Sections) {
    struct Case {
        const char* what;
        QString text;
        QStringList expected;
    };
    // In the first row "### v9 (x)" opens no section, "trailing" after the date is dropped, "-no
    // space" is no item for want of a space after the dash, and "\t - Fixed a crash" counts in
    // spite of its indentation.
    const Case cases[] = {
        {"well formed, with prose and other headings ignored",
         QStringLiteral("# Title\nSome prose\n### v9 (x)\n## v2.4.0 (2025-03-01) trailing\n- Faster export\n-no space\n\t - Fixed a crash\n"),
         {"2.4.0 (2025-03-01): Faster export | Fixed a crash"}},
        {"spaces around the version, inside the date kept",
         QStringLiteral("## v 2.4.0  ( 1 March )\n"), {"2.4.0 ( 1 March ): "}},
        {"CR LF line ends", QStringLiteral("## v1 (a)\r\n- one\r\n- two\r\n"), {"1 (a): one | two"}},
        {"Unicode line and paragraph separators", QStringLiteral("## v1 (a)\u2028- one\u2029- two"), {"1 (a): one | two"}},
        {"bullets before the first header are dropped", QStringLiteral("- stray\n## v1 (a)\n- one"), {"1 (a): one"}},
        {"an empty version is dropped with its bullets", QStringLiteral("## v (a)\n- gone\n## v2 (b)\n- kept"), {"2 (b): kept"}},
        {"two sections with one version both stay", QStringLiteral("## v1 (a)\n- x\n## v1 (b)\n- y"), {"1 (a): x", "1 (b): y"}},
        {"an entry without items", QStringLiteral("## v3 (c)\n"), {"3 (c): "}},
        // Malformed headers close the section above and open none: their bullets are
        // dropped up to the next well-formed header.
        {"')' before '('", QStringLiteral("## v1 (a)\n- one\n## v2 )b(\n- lost\n## v3 (c)\n- three"),
         {"1 (a): one", "3 (c): three"}},
        {"no parentheses", QStringLiteral("## v1 (a)\n- one\n## v2\n- lost"), {"1 (a): one"}},
        {"only '('", QStringLiteral("## v2 (b\n- lost"), {}},
        {"nothing after '## v'", QStringLiteral("## v1 (a)\n- one\n## v\n- lost"), {"1 (a): one"}},
        {"empty text", QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(ChangelogEntry::parse(c.text)), c.expected) << c.what;

    // Two headers equal in version and date must still get different ids, so an id cannot be
    // derived from those two values alone.
    const auto twice = ChangelogEntry::parse(QStringLiteral("## v1 (a)\n## v1 (a)"));
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_NE(twice[0].id, twice[1].id);
}

TEST(ChangelogParse, MergeKeepsLocalisedOrderThenMissingBaseVersions) {
    // Version 2 is in both lists and the localised entry wins, as its date "l" shows. Versions 3
    // and 0 exist in the base list alone and follow in base order, giving 2, 1, 3, 0 with no
    // sorting by version.
    const auto localized = ChangelogEntry::parse(QStringLiteral("## v2 (l)\n## v1 (l)"));
    const auto base = ChangelogEntry::parse(QStringLiteral("## v3 (b)\n## v2 (b)\n## v0 (b)"));
    EXPECT_EQ(summary(ChangelogEntry::merge(localized, base)), QStringList({"2 (l): ", "1 (l): ", "3 (b): ", "0 (b): "}));
    EXPECT_EQ(summary(ChangelogEntry::merge({}, base)), summary(base));
}

TEST(ChangelogRead, RefusesWhatIsNotASmallUtf8Text) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Leaving the lambda destroys the QFile, which closes it and writes out what it buffered, so
    // the returned path can be read at once.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    };
    // In UTF-8 the byte E4 opens a three-byte sequence, but a plain "r" follows. The next file
    // ends after two bytes of such a sequence. Both are refused whole instead of being read with
    // replacement characters.
    EXPECT_EQ(ChangelogEntry::readText(write(QStringLiteral("latin1.txt"), "## v1 (M\xe4rz)\n")), std::nullopt);
    EXPECT_EQ(ChangelogEntry::readText(write(QStringLiteral("cut.txt"), "## v1 (\xe2\x80")), std::nullopt);
    // The limit is inclusive: kMaxFileBytes bytes are read in full, one byte more gives nothing.
    const QByteArray limit(ChangelogEntry::kMaxFileBytes, 'a');
    EXPECT_EQ(ChangelogEntry::readText(write(QStringLiteral("big.txt"), limit + 'a')), std::nullopt);
    EXPECT_EQ(ChangelogEntry::readText(write(QStringLiteral("exact.txt"), limit))->size(), limit.size());
    EXPECT_EQ(ChangelogEntry::readText(dir.filePath(QStringLiteral("absent.txt"))), std::nullopt);
    EXPECT_EQ(ChangelogEntry::readText(write(QStringLiteral("utf8.txt"), "## v1 (M\xc3\xa4rz)")), QStringLiteral("## v1 (M\u00e4rz)"));
}

TEST(ChangelogRead, TheCompiledInChangelogIsReadOnce) {
    ASSERT_TRUE(ChangelogEntry::readResource(QStringLiteral("changelog")).has_value());
    EXPECT_EQ(ChangelogEntry::readResource(QStringLiteral("changelog_xx")), std::nullopt);
    const std::vector<ChangelogEntry>& all = ChangelogEntry::all();
    ASSERT_FALSE(all.empty());
    EXPECT_FALSE(all.front().items.isEmpty());
    // The same address from a second call shows that the list is kept for the process, so
    // references to it and the ids in it stay good between calls.
    EXPECT_EQ(&ChangelogEntry::all(), &all);
    EXPECT_EQ(ChangelogEntry::all().front().id, all.front().id);
}

} // namespace
} // namespace vesk

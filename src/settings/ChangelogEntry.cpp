/*
 * Loads the changelog as a list of entries in the user's language, completed from the base text.
 * all() runs loadBundled once; this reads the base, tries the names from candidateNames through a
 * reader, and passes the first text found to parse and then merge. readResource finds the path for
 * a name, and readText applies the size cap and strict decoding. A failed read travels on as an
 * absent value, so the worst case is an empty list.
 */
#include "settings/ChangelogEntry.h"

#include "foundation/BoundedFile.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>

namespace vesk {
namespace {

const QString kBaseName = QStringLiteral("changelog");

QString trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin).toString();
}

bool isLineBreak(QChar c) {
    // Line feed, vertical tab, form feed, carriage return, next line and the Unicode line
    // and paragraph separators.
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

std::optional<QString> decodeStrictly(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the bytes an error. The conversion runs
    // when the result becomes a QString, so hasError() must be asked afterwards.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

const std::vector<ChangelogEntry>& ChangelogEntry::all() {
    // A function-local static: built once, safely also on a concurrent first use.
    static const std::vector<ChangelogEntry> entries = loadBundled();
    return entries;
}

std::vector<ChangelogEntry> ChangelogEntry::loadBundled() {
    return loadBundled(QLocale::system().uiLanguages(), &ChangelogEntry::readResource);
}

QStringList ChangelogEntry::candidateNames(const QString& language) {
    const QStringList parts = language.split(u'-');
    QStringList names{QStringLiteral("changelog_") + language};
    if (parts.size() >= 2)
        names << QStringLiteral("changelog_") + parts[0] + u'-' + parts[1];
    // Matched on the whole tag. "zh-TW" tries changelog_zh-TW twice, then changelog_zh-Hant,
    // changelog_zh and changelog.
    static const QHash<QString, QString> kScripts = {{QStringLiteral("zh-CN"), QStringLiteral("zh-Hans")},
                                                      {QStringLiteral("zh-TW"), QStringLiteral("zh-Hant")},
                                                      {QStringLiteral("zh-HK"), QStringLiteral("zh-Hant")}};
    if (const auto it = kScripts.find(language); it != kScripts.end())
        names << QStringLiteral("changelog_") + *it;
    names << QStringLiteral("changelog_") + parts[0] << kBaseName;
    return names;
}

std::vector<ChangelogEntry> ChangelogEntry::loadBundled(const QStringList& uiLanguages, const Reader& read) {
    // Only the first preferred language counts; later ones are not tried.
    const QString language = uiLanguages.isEmpty() ? QStringLiteral("en") : uiLanguages.first();
    const std::optional<QString> baseText = read(kBaseName);
    const std::vector<ChangelogEntry> base = baseText ? parse(*baseText) : std::vector<ChangelogEntry>{};
    for (const QString& name : candidateNames(language)) {
        // The base was already read above and is returned after the loop.
        if (name == kBaseName)
            continue;
        // The first readable candidate decides, even when it holds no section.
        if (const std::optional<QString> text = read(name))
            return merge(parse(*text), base);
    }
    return base;
}

std::optional<QString> ChangelogEntry::readResource(const QString& name) {
    for (const QString& path : {QStringLiteral(":/changelog/") + name + QStringLiteral(".txt"),
                                QStringLiteral(":/") + name + QStringLiteral(".txt")}) {
        // The first path that exists decides: if its text cannot be used, the second is not tried.
        if (QFile::exists(path))
            return readText(path);
    }
    return std::nullopt;
}

std::optional<QString> ChangelogEntry::readText(const QString& path) {
    QByteArray bytes;
    if (path.startsWith(u':')) {
        // Compiled-in resources have no descriptor for readBoundedFile; the same cap holds.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // Asking for one byte more than the cap tells a file of exactly the cap, which is
        // accepted, from a longer one.
        bytes = file.read(kMaxFileBytes + 1);
        if (bytes.size() > kMaxFileBytes)
            return std::nullopt;
    } else {
        Result<QByteArray> read = readBoundedFile(path, kMaxFileBytes);
        if (!read)
            return std::nullopt;
        bytes = std::move(*read);
    }
    return decodeStrictly(bytes);
}

std::vector<ChangelogEntry> ChangelogEntry::parse(const QString& text) {
    std::vector<ChangelogEntry> entries;
    QString version;
    QString date;
    QStringList items;
    // Bullets count only inside a section opened by a well-formed header: before the first
    // one, and after a malformed header, they are dropped.
    bool inSection = false;
    // Stores the section collected so far, even without bullets, and clears the buffers. An empty
    // version means no section is open, so a call before the first header stores nothing.
    const auto close = [&] {
        if (!version.isEmpty())
            entries.push_back({QUuid::createUuid(), version, date, items});
        version.clear();
        date.clear();
        items.clear();
    };

    qsizetype start = 0;
    const qsizetype length = text.size();
    while (start <= length) {
        qsizetype end = start;
        while (end < length && !isLineBreak(text[end]))
            ++end;
        const QString line = trimBlanks(QStringView(text).mid(start, end - start));
        // Steps over the line break. CR LF thus gives an extra empty line, which matches no
        // branch; at the end of the text start becomes length + 1 and the loop ends.
        start = end + 1;

        if (line.startsWith(QLatin1String("## v"))) {
            // The previous section ends here even when the new header turns out malformed.
            close();
            inSection = false;
            const QString rest = line.mid(4);
            const qsizetype open = rest.indexOf(u'(');
            const qsizetype shut = rest.indexOf(u')');
            // A header without both parentheses, or with ")" first, opens no section.
            if (open < 0 || shut < 0 || shut < open)
                continue;
            // "## v1.4 (May)" leaves "1.4 (May)" with the parentheses at 4 and 8, so the version
            // is "1.4" and the date is the 3 characters from 5, "May".
            version = trimBlanks(QStringView(rest).left(open));
            date = rest.mid(open + 1, shut - open - 1);
            inSection = !version.isEmpty();
        } else if (line.startsWith(QLatin1String("- "))) {
            if (inSection)
                items << line.mid(2);
        }
    }
    // No header follows the last section, so it is stored here.
    close();
    return entries;
}

std::vector<ChangelogEntry> ChangelogEntry::merge(const std::vector<ChangelogEntry>& localized,
                                                  const std::vector<ChangelogEntry>& fallback) {
    if (localized.empty())
        return fallback;
    std::vector<ChangelogEntry> merged = localized;
    QSet<QString> versions;
    for (const ChangelogEntry& entry : localized)
        versions.insert(entry.version);
    // Added entries go to the end without sorting by version. The set is not extended, so base
    // entries sharing a version are all added.
    for (const ChangelogEntry& entry : fallback)
        if (!versions.contains(entry.version))
            merged.push_back(entry);
    return merged;
}

} // namespace vesk

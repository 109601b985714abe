#pragma once

#include <QSet>
#include <QString>

#include <vector>

namespace vesk {

// Finds personal names in one line of text. No named-entity tagger ships as a Debian
// library usable from C++, so names are found by rules over word lists compiled for the
// project (resources/analysis/): a capitalised given name with up to two capitalised words
// or initials after it ("Anna Maria Berg"), a capitalised word of letters before a known
// surname ("Rajesh Kumar"), an initial before a known surname ("J. Smith"),
// or a capitalised known surname after a title or cue ("Mr Berg", "Name: Novak"). Words of
// the stop list (months, days, interface words) never belong to a name.
class PersonalNameTagger {
public:
    // A name in the line: its range in UTF-16 code units, adjacent name words joined.
    struct Token {
        int offset = 0;
        int length = 0;
        bool operator==(const Token&) const = default;
    };

    // The tagger over the bundled lists, loaded once per process. Thread-safe.
    static const PersonalNameTagger& shared();
    PersonalNameTagger(QSet<QString> givenNames, QSet<QString> surnames, QSet<QString> stopWords);

    std::vector<Token> tag(const QString& line) const;

    int givenNameCount() const { return int(m_given.size()); }
    int surnameCount() const { return int(m_surnames.size()); }

private:
    // Lists hold case-folded words.
    QSet<QString> m_given;
    QSet<QString> m_surnames;
    QSet<QString> m_stop;
};

} // namespace vesk

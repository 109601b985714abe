// The rules of the name pass over small lists of its own, so that each rule shows.
#include "analysis/PersonalNameTagger.h"

#include <gtest/gtest.h>

namespace vesk::name_tagger {
namespace {

struct TagCase {
    const char* line;
    std::vector<QString> names;
};

class NameTagging : public testing::TestWithParam<TagCase> {};

TEST_P(NameTagging, FindsNamesByTheRules) {
    static const PersonalNameTagger tagger({"anna", "maria", "jan", "mark", "ingrid"}, {"berg", "smith", "novak"},
                                           {"may", "file", "open", "mark"});
    const QString line = QString::fromUtf8(GetParam().line);
    std::vector<QString> found;
    for (const PersonalNameTagger::Token& token : tagger.tag(line))
        found.push_back(line.mid(token.offset, token.length));
    EXPECT_EQ(found, GetParam().names) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NameTagging,
    testing::Values(TagCase{"Signed Anna Maria Berg today", {"Anna Maria Berg"}},
                    TagCase{"Anna Maria Berg Quist Oak", {"Anna Maria Berg"}}, // at most two words follow
                    TagCase{"J. Smith approved", {"J. Smith"}}, TagCase{"Dear Mr. Novak,", {"Novak"}},
                    TagCase{"Name: Novak", {"Novak"}}, TagCase{"Signed by Novak", {"Novak"}},
                    TagCase{"Novak wrote", {}},           // a surname alone needs a cue
                    TagCase{"anna berg", {}},             // not capitalised
                    TagCase{"Jan 12, 2024", {}},          // a date
                    TagCase{"Mark as read", {}},          // a stop word
                    TagCase{"Anna, Maria", {"Anna", "Maria"}}, TagCase{"Anna PIN 1234", {"Anna"}},
                    TagCase{"Anna File Open", {"Anna"}}, TagCase{"", {}},
                    // A given name the lists lack, before a known surname; a stop word that is
                    // a given name too; a capital I read as a small l.
                    TagCase{"Signed by Rajesh Smith", {"Rajesh Smith"}}, TagCase{"Mark Smith wrote", {"Mark Smith"}},
                    TagCase{"Open Novak", {}}, TagCase{"Dear Mrs Novak", {"Novak"}}, TagCase{"Bill to: lngrid Berg", {"lngrid Berg"}},
                    TagCase{"See lndex", {}}));

TEST(NameLists, TheBundledListsAreLoaded) {
    const PersonalNameTagger& tagger = PersonalNameTagger::shared();
    EXPECT_GT(tagger.givenNameCount(), 1000);
    EXPECT_GT(tagger.surnameCount(), 1500);
    const QString line = QStringLiteral(u"Von: Jürgen Müller, Ms Kowalska und José García");
    std::vector<QString> found;
    for (const PersonalNameTagger::Token& token : tagger.tag(line))
        found.push_back(line.mid(token.offset, token.length));
    EXPECT_EQ(found, (std::vector<QString>{QStringLiteral(u"Jürgen Müller"), QStringLiteral(u"Kowalska"), QStringLiteral(u"José García")}));
}

} // namespace
} // namespace vesk::name_tagger

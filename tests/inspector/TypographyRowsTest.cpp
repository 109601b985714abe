// The typography rows over one editor model: menus, toggles, pickers and colour rows,
// clicked as a user would, and the fonts the Font and Weight menus draw with.
#include "InspectorFixtures.h"

#include "inspector/SectionBindings.h"
#include "inspector/TypographyModel.h"
#include "inspector/rows/CalloutTextColorRow.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/ColorSwatch.h"
#include "inspector/rows/FontMenus.h"
#include "inspector/rows/LabeledColorRow.h"
#include "inspector/rows/LineStylePickers.h"
#include "inspector/rows/StyleToggleRow.h"
#include "inspector/rows/TextBackgroundRow.h"
#include "layers/SymbolCatalog.h"
#include "support/WaitUntil.h"
#include "ui/EyedropperButton.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace typographyrows_test {
namespace {

using test::blankModel;

// Answers a pick with a scripted colour, later and on the GUI thread as the desktop's
// sampler does.
class ScriptedSampler final : public ColorSampler {
public:
    explicit ScriptedSampler(SRGBColor answer) : m_answer(answer) {}
    // The completion is moved on to `answerLater`, so no colour has arrived when a click on the
    // eyedropper returns. A test using this sampler has to wait for the model to change before it
    // reads the result.
    void pick(Completion done) override { answerLater(std::move(done), m_answer); }

private:
    SRGBColor m_answer;
};

// Chooses the menu item at `index` as the user does (the `activated` path).
void choose(QComboBox* menu, int index) {
    // `setCurrentIndex` alone is a change made by the program, and QComboBox emits `activated`
    // only for a user's choice, so the signal is sent by hand. The index is set first so that a
    // handler reading the current item finds the new one.
    menu->setCurrentIndex(index);
    emit menu->activated(index);
}

TEST(FontMenus, FamilyMenuStoresKeysAndKeepsAFamilyFromElsewhere) {
    auto vm = blankModel();
    ToolStyleState* styles = vm->styles();
    FontFamilyMenu row(VESK_STYLE_BINDING(styles, textFontFamily, TextFontFamily));
    QComboBox* menu = row.menu();
    // Ten is the length of the plain list. The checks below build on it: a family from elsewhere
    // becomes item 11, at index 10.
    ASSERT_EQ(menu->count(), 10);
    EXPECT_EQ(menu->currentText(), QStringLiteral("System"));
    choose(menu, menu->findText(QStringLiteral("Menlo")));
    EXPECT_EQ(styles->textFontFamily(), QStringLiteral("Menlo"));
    // Item 0, shown as "System", is stored as an empty family name, not under its title.
    choose(menu, 0);
    EXPECT_EQ(styles->textFontFamily(), QString());
    EXPECT_EQ(menu->count(), 10);

    // Families the list lacks, as a project made elsewhere brings them: shown as one more
    // item, selected, and never written back.
    QString longName(10'000, QLatin1Char('x'));
    // The control character and the line break sit near the start of the name, so cutting off a
    // long tail is not enough to give a clean one-line title.
    longName[3] = QChar(0x07);
    longName[5] = QLatin1Char('\n');
    for (const QString& family : {QStringLiteral("Fira Code"), longName}) {
        int writes = 0;
        styles->setTextFontFamily(family);
        // The connection is made after the family is set, so the test's own write is not counted.
        // Whatever `writes` reaches must come from the row while it refreshes.
        const auto counting = QObject::connect(styles, &ToolStyleState::textFontFamilyChanged, [&] { ++writes; });
        row.refresh();
        ASSERT_EQ(menu->count(), 11);
        EXPECT_EQ(menu->currentIndex(), 10);
        // The item's data holds the family in full, while its title is limited in length and has
        // no line break. Storing the title instead would change a project's font name.
        EXPECT_EQ(menu->currentData().toString(), family);
        EXPECT_LE(menu->currentText().size(), TypographyModel::kMaxExtraTitle);
        EXPECT_FALSE(menu->currentText().contains(QLatin1Char('\n')));
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(styles->textFontFamily(), family);
        // The lambda holds a reference to `writes`, which ends with this pass of the loop. Left
        // connected, it would write to a dead variable at the next family change.
        QObject::disconnect(counting);
    }
    // There is no `refresh()` here: the menu has to follow the model's own change and drop the
    // extra item by itself.
    styles->setTextFontFamily(QStringLiteral("Menlo"));
    EXPECT_EQ(menu->count(), 10) << "the extra item stays after the family changed";
}

TEST(FontMenus, FamiliesThatAreNotInstalledSayWhatDrawsThem) {
    // `systemFontFamily()` may name an alias, so QFontInfo is asked for the family that it
    // resolves to, which is the name the tooltips are expected to show.
    const QString desktop = QFontInfo(QFont(systemFontFamily())).family();
    for (const TypographyModel::FontMenuItem& item : TypographyModel::fontMenuItems(QString())) {
        SCOPED_TRACE(item.title.toStdString());
        // The expectation is worked out for each item from the fonts of the machine at hand, so
        // the test does not depend on a certain set being installed. The empty family is the
        // desktop's own and counts as installed.
        const bool installed = item.family.isEmpty() || isInstalledFontFamily(item.family);
        EXPECT_EQ(item.toolTip.isEmpty(), installed);
        if (!installed) {
            EXPECT_EQ(item.toolTip, QStringLiteral("Not installed: drawn with %1").arg(desktop));
        }
    }
}

TEST(FontMenus, WeightMenuListsFiveWeightsAndStartsOnEachStylesDefault) {
    auto vm = blankModel();
    ToolStyleState* styles = vm->styles();
    FontWeightMenu text(VESK_STYLE_BINDING(styles, textFontWeight, TextFontWeight));
    FontWeightMenu callout(VESK_STYLE_BINDING(styles, calloutFontWeight, CalloutFontWeight));
    ASSERT_EQ(text.menu()->count(), 5);
    EXPECT_EQ(text.menu()->currentText(), QStringLiteral("Bold"));
    EXPECT_EQ(callout.menu()->currentText(), QStringLiteral("Semibold"));
    // Index 4 is the last of the five weights. The callout is checked next because both menus edit
    // the same `ToolStyleState` and differ only in their binding.
    choose(text.menu(), 4);
    EXPECT_EQ(styles->textFontWeight(), TextFontWeight::heavy);
    EXPECT_EQ(styles->calloutFontWeight(), TextFontWeight::semibold);
    styles->setCalloutFontWeight(TextFontWeight::regular);
    EXPECT_EQ(callout.menu()->currentText(), QStringLiteral("Regular"));
}

// The weight class the drawn face declares in its OS/2 table: what is really drawn, where
// QFontInfo repeats the weight asked for.
int drawnWeight(const QFont& font) {
    const QByteArray os2 = QRawFont::fromFont(font).fontTable("OS/2");
    // The weight class is a big-endian 16-bit number in bytes 4 and 5, so at least six bytes are
    // needed. A face without the table gives an empty array and ends here with -1. Bytes 0x02 and
    // 0xBC give 2 * 256 + 188 = 700.
    if (os2.size() < 6)
        return -1;
    return (std::uint8_t(os2[4]) << 8) | std::uint8_t(os2[5]);
}

// The face Qt's matching over fontconfig should pick: the upright face of the family whose
// weight is nearest the one asked for.
int nearestFaceWeight(const QString& family, int asked) {
    int best = -1;
    for (const QString& style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style))
            continue;
        const int weight = QFontDatabase::weight(family, style);
        // For faces of 400 and 700 and 600 asked, the distances are 200 and 100, so 700 wins. The
        // comparison is strict, so on a tie the style listed first stays: with 500 before 700 and
        // 600 asked, the result is 500.
        if (best < 0 || std::abs(weight - asked) < std::abs(best - asked))
            best = weight;
    }
    return best;
}

TEST(FontMenus, EachWeightDrawsWithTheNearestFaceTheFamilyHas) {
    // The desktop's family may be an alias ("Sans Serif"); what it draws is a real family.
    const QString desktop = QFontInfo(QFont(systemFontFamily())).family();
    for (const QString& family : {QString(), QStringLiteral("DejaVu Sans")}) {
        // Only the named family can be skipped. The empty one is tested on every machine, since it
        // stands for the desktop's font.
        if (!family.isEmpty() && !isInstalledFontFamily(family))
            continue;
        for (TextFontWeight weight : TypographyModel::weights()) {
            SCOPED_TRACE((family + QLatin1Char('/') + TextFontWeights::toRaw(weight)).toStdString());
            const QFont font = resolveTextFont(24, weight, family, false).font;
            // The faces are looked up under the resolved name, because an alias need not have
            // styles listed under its own.
            const QString drawn = QFontInfo(font).family();
            EXPECT_EQ(drawn.toLower(), (family.isEmpty() ? desktop : family).toLower());
            // `font.weight()` is the weight asked for. `drawnWeight` reads the face itself, so a
            // font that merely repeats the request without a matching face is caught.
            EXPECT_EQ(drawnWeight(font), nearestFaceWeight(drawn, font.weight())) << "asked " << font.weight();
        }
    }
    // With Menlo absent, the text must fall back to the desktop's family. Where Menlo is installed
    // there is no fallback to see, and the check is left out.
    const QFontInfo missing(resolveTextFont(24, TextFontWeight::bold, QStringLiteral("Menlo"), false).font);
    if (!isInstalledFontFamily(QStringLiteral("Menlo"))) {
        EXPECT_EQ(missing.family().toLower(), desktop.toLower());
    }
}

TEST(StyleToggles, EachToggleFlipsOnlyItsOwnPropertyAndTheHighlightFollowsTheAlignment) {
    auto vm = blankModel();
    ToolStyleState* styles = vm->styles();
    StyleToggleRow* row = textStyleToggleRow(styles);
    // The factory is called without a parent, so the row is deleted through this pointer.
    std::unique_ptr<QWidget> owner(row);
    const auto flags = [&] { return std::array{styles->textItalic(), styles->textUnderline(), styles->textStrike()}; };
    QToolButton* toggles[] = {row->italicToggle(), row->underlineToggle(), row->strikeToggle()};
    for (int i = 0; i < 3; ++i) {
        // The braces set all three flags to false, and then only the clicked one is raised: for
        // `i` = 1 the model must read false, true, false. The second click must bring back all
        // false, so each pass starts from the same state.
        std::array<bool, 3> expected{};
        expected[std::size_t(i)] = true;
        toggles[i]->click();
        EXPECT_EQ(flags(), expected) << i;
        toggles[i]->click();
        EXPECT_EQ(flags(), (std::array<bool, 3>{})) << i;
    }
    // With `Qt::TabFocus` a toggle can be reached by the keyboard but takes no focus when clicked,
    // so a click does not pull the focus away from a text being edited.
    for (QToolButton* t : toggles)
        EXPECT_EQ(t->focusPolicy(), Qt::TabFocus);
    // This goes the other way, from model to row: the button must follow a change that did not
    // come from a click.
    styles->setTextUnderline(true);
    EXPECT_TRUE(row->underlineToggle()->isChecked());

    styles->setTextAlign(TextAlign::center);
    EXPECT_FALSE(row->alignButton(TextAlign::left)->isChosen());
    EXPECT_TRUE(row->alignButton(TextAlign::center)->isChosen());
    row->alignButton(TextAlign::right)->click();
    EXPECT_EQ(styles->textAlign(), TextAlign::right);
    EXPECT_TRUE(row->alignButton(TextAlign::right)->isChosen());
    EXPECT_FALSE(row->alignButton(TextAlign::center)->isChosen());
    // Nothing here writes the callout's alignment, so it must still have its default, whatever was
    // done to the text's.
    EXPECT_EQ(styles->calloutAlign(), TextAlign::center);

    // A row without an italic binding shows no italic toggle.
    StyleToggleRow plain(std::nullopt, VESK_STYLE_BINDING(styles, calloutUnderline, CalloutUnderline),
                         VESK_STYLE_BINDING(styles, calloutStrike, CalloutStrike),
                         VESK_STYLE_BINDING(styles, calloutAlign, CalloutAlign));
    EXPECT_EQ(plain.italicToggle(), nullptr);
}

TEST(StyleToggles, LineStylePickerShowsSingleForUnsetAndStoresSingleAsUnset) {
    auto vm = blankModel();
    ToolStyleState* styles = vm->styles();
    LineStylePicker* row = underlineStylePicker(VESK_STYLE_BINDING(styles, calloutUnderlineStyle, CalloutUnderlineStyle));
    std::unique_ptr<QWidget> owner(row);
    SegmentedPicker* picker = row->picker();
    // The callout's underline style is unset at this point, and the picker shows that as its first
    // segment, Single.
    EXPECT_TRUE(picker->segment(0)->isChecked());
    picker->segment(2)->click();
    EXPECT_EQ(styles->calloutUnderlineStyle(), TextLineStyle::thick);
    picker->segment(0)->click();
    // Choosing Single clears the value instead of storing a style of its own, so an explicit
    // choice and an untouched style read the same in the model.
    EXPECT_EQ(styles->calloutUnderlineStyle(), std::nullopt);
    styles->setCalloutUnderlineStyle(TextLineStyle::doubleLine);
    EXPECT_TRUE(picker->segment(1)->isChecked());
    EXPECT_EQ(styles->textUnderlineStyle(), std::nullopt);
}

TEST(ColorRows, SwatchesWellAndEyedropperWriteTheirOwnColours) {
    auto vm = blankModel();
    ToolStyleState* styles = vm->styles();
    // The start colour is half transparent, so the swatch check below also shows that a swatch
    // replaces the alpha with 1 and does not keep the old one.
    styles->setTextOutlineColor({0.1, 0.6, 0.3, 0.5});
    LabeledColorRow* row = labeledColorRow(QStringLiteral("Outline"),
                                           VESK_STYLE_BINDING(styles, textOutlineColor, TextOutlineColor),
                                           std::make_unique<ScriptedSampler>(SRGBColor{0.2, 0.4, 0.6, 1}));
    std::unique_ptr<QWidget> owner(row);
    ASSERT_EQ(row->swatches().size(), 4u);
    row->swatches()[2]->click();
    EXPECT_EQ(styles->textOutlineColor(), (CodableColor{0.93, 0.27, 0.27, 1}));

    row->well()->openDialog();
    // The dialog is never accepted: its current colour must reach the model as it changes. The
    // alpha is compared with a tolerance because it passes through QColor, which does not hold
    // doubles.
    row->well()->dialog()->setCurrentColor(QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.5f));
    EXPECT_NEAR(styles->textOutlineColor().a, 0.5, 0.01);
    row->well()->dialog()->close();

    row->eyedropper()->click();
    // The well has just written nearly the same red, green and blue with alpha 0.5, so it is
    // mainly the alpha going back to 1 that proves the sampler's answer arrived.
    ASSERT_TRUE(test::waitUntil([&] { return styles->textOutlineColor() == CodableColor{0.2, 0.4, 0.6, 1}; }));
}

TEST(ColorRows, TheStepRowsEditTheirOwnPropertiesAndCalloutButtonsWriteWhiteAndBlack) {
    auto vm = blankModel();
    ToolStyleState* styles = vm->styles();
    std::unique_ptr<LabeledColorRow> number(
        labeledColorRow(QStringLiteral("Number"), VESK_STYLE_BINDING(styles, stepTextColor, StepTextColor)));
    std::unique_ptr<LabeledColorRow> outline(
        labeledColorRow(QStringLiteral("Outline"), VESK_STYLE_BINDING(styles, stepOutlineColor, StepOutlineColor)));
    number->swatches()[3]->click();
    EXPECT_EQ(styles->stepTextColor(), (CodableColor{0.22, 0.56, 0.96, 1}));
    // The outline still has its default black, so the click on the number's swatch did not reach
    // the other binding.
    EXPECT_EQ(styles->stepOutlineColor(), (CodableColor{0, 0, 0, 1}));
    outline->swatches()[0]->click();
    EXPECT_EQ(styles->stepOutlineColor(), (CodableColor{1, 1, 1, 1}));
    EXPECT_EQ(styles->stepTextColor(), (CodableColor{0.22, 0.56, 0.96, 1}));

    std::unique_ptr<LabeledColorRow> callout(calloutTextColorRow(styles));
    ASSERT_EQ(callout->swatches().size(), 2u);
    // Black is clicked before white, so the second click has to change the colour whatever the
    // style started with.
    callout->swatches()[1]->click();
    EXPECT_EQ(styles->calloutTextColor(), (CodableColor{0, 0, 0, 1}));
    callout->swatches()[0]->click();
    EXPECT_EQ(styles->calloutTextColor(), (CodableColor{1, 1, 1, 1}));
}

TEST(ColorRows, BackgroundRowClearsPicksOpaqueSwatchesAndCountsAlphaAboveOnePercent) {
    auto vm = blankModel();
    ToolStyleState* styles = vm->styles();
    std::unique_ptr<LabeledColorRow> row(textBackgroundRow(styles));
    ASSERT_NE(row->noBackgroundButton(), nullptr);
    ASSERT_EQ(row->swatches().size(), 3u);
    row->swatches()[0]->click();
    EXPECT_NEAR(styles->textBackgroundColor().r, 1.0, 0.005);
    EXPECT_NEAR(styles->textBackgroundColor().g, 0.84, 0.005);
    EXPECT_NEAR(styles->textBackgroundColor().b, 0.04, 0.005);
    EXPECT_EQ(styles->textBackgroundColor().a, 1);
    EXPECT_TRUE(TypographyModel::hasTextBackground(styles->textBackgroundColor()));
    row->noBackgroundButton()->click();
    // No background is expressed as alpha 0; there is no separate flag for it.
    EXPECT_EQ(styles->textBackgroundColor().a, 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double alpha;
        bool background;
    };
    // The limit itself does not count: 0.01 is still no background and 0.02 is one. An alpha that
    // is not a number must count as none too.
    for (const Case c : {Case{0, false}, Case{0.01, false}, Case{0.02, true}, Case{1, true}, Case{nan, false}})
        EXPECT_EQ(TypographyModel::hasTextBackground({1, 1, 0, c.alpha}), c.background) << c.alpha;
}

TEST(ColorRows, AColourThatIsNotANumberShowsBlackAndIsNotRewritten) {
    auto vm = blankModel();
    ToolStyleState* styles = vm->styles();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The colour is set before the counter is connected and before the row exists, so a write
    // while the row is built or refreshed would show up in `writes`.
    styles->setTextOutlineColor({nan, 0.5, 0.5, 1});
    int writes = 0;
    QObject::connect(styles, &ToolStyleState::textOutlineColorChanged, [&] { ++writes; });
    std::unique_ptr<LabeledColorRow> row(
        labeledColorRow(QStringLiteral("Outline"), VESK_STYLE_BINDING(styles, textOutlineColor, TextOutlineColor)));
    row->resize(row->sizeHint());
    const QImage well = row->well()->grab().toImage();
    // The middle of the well is read to stay clear of its border. The three channels add up to at
    // most 765, so a sum under 30 leaves room only for a colour very close to black.
    const QRgb centre = well.pixel(well.width() / 2, well.height() / 2);
    EXPECT_LT(qRed(centre) + qGreen(centre) + qBlue(centre), 30);
    row->refresh();
    EXPECT_EQ(writes, 0);
    // NaN is not equal to itself, so a comparison of colours could not show that the value was
    // kept.
    EXPECT_TRUE(std::isnan(styles->textOutlineColor().r));
}

TEST(ColorRows, TheNewSymbolsDraw) {
    for (const char* name : {"italic", "underline", "strikethrough", "text.alignleft", "text.aligncenter",
                             "text.alignright", "slash.circle"}) {
        const QImage image = SymbolCatalog::render(QString::fromLatin1(name), QSize(16, 16), Qt::black);
        ASSERT_FALSE(image.isNull()) << name;
        int inked = 0;
        // Only pixels more than half opaque count, so faint edges do not pass for a drawing. More
        // than 10 of them rules out an image that is valid but blank.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(inked, 10) << name;
    }
}

} // namespace
} // namespace typographyrows_test
} // namespace vesk

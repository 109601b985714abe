// What the source picker's view shows for the states of its model, and which keys its
// panel takes for itself.
#include "capture/picker/SourcePickerModel.h"
#include "capture/picker/view/SourcePickerPanel.h"
#include "capture/picker/view/SourcePickerView.h"
#include "capture/picker/view/SourceTile.h"
#include "support/PickerStandIns.h"
#include "support/WaitUntil.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::waitUntil;

// Puts a real picker view over a model with a scripted source and checks the texts, tiles and
// picks that come out. open() builds the model and shows the view without loading, so the loading
// state can be seen; load() then runs the model until its list and thumbnails are done. Calling
// open() again replaces both, which lets one test go through several states of the same source.
// Picks arrive through the view's callback and collect in the fixture. The key test needs no
// widget, as it calls the panel's key mapping directly.
WindowInfo window(std::uint32_t id, const QString& title, const QString& appClass) {
    WindowInfo w;
    w.id = id;
    w.frame = QRect(100, 100, 800, 600);
    w.clientFrame = w.frame;
    w.title = title;
    w.appClass = appClass;
    w.pid = 4242;
    return w;
}

class SourcePickerViewTest : public ::testing::Test {
protected:
    SourcePickerViewTest() {
        DisplayInfo d;
        d.id = displayIdForName("ONE");
        d.name = QStringLiteral("ONE");
        d.geometry = QRect(0, 0, 1920, 1080);
        d.primary = true;
        source->displayList = {d};
    }

    void open(bool withThumbnails = false) {
        SourcePickerEnvironment env;
        env.screenSource = source;
        env.thumbnails = withThumbnails ? thumbnails : nullptr;
        model = std::make_shared<SourcePickerModel>(std::move(env));
        SourcePickerView::Callbacks callbacks;
        callbacks.onPick = [this](const SourcePickerResult& r) { picked.push_back(r); };
        view = std::make_unique<SourcePickerView>(model, callbacks, SourcePickerView::Columns{});
        view->resize(720, 560);
        view->show();
    }
    // The ASSERT here leaves only this helper: after a timeout the calling test still runs on.
    void load() {
        model->load();
        ASSERT_TRUE(waitUntil([&] { return !model->isLoading() && model->pendingThumbnails() == 0; }));
    }

    std::shared_ptr<test::ScriptedScreenSource> source = std::make_shared<test::ScriptedScreenSource>();
    std::shared_ptr<test::StandInThumbnails> thumbnails = std::make_shared<test::StandInThumbnails>();
    // Declared before the view, so the view is destroyed first, while the fixture still holds the
    // model.
    std::shared_ptr<SourcePickerModel> model;
    std::unique_ptr<SourcePickerView> view;
    std::vector<SourcePickerResult> picked;
};

TEST_F(SourcePickerViewTest, ShowsLoadingThenTheSectionsThatApply) {
    source->windowList = {window(1, QStringLiteral("Inbox"), QStringLiteral("Mailer"))};
    open();
    EXPECT_EQ(view->shownTexts(), QStringList{QStringLiteral("Loading sources...")});
    load();
    EXPECT_EQ(view->shownTexts(), (QStringList{QStringLiteral("Displays"), QStringLiteral("Windows")}));

    // The search filters windows only; the displays stay.
    view->searchField()->setText(QStringLiteral("zzz"));
    // The message takes the place of the "Windows" heading; it is not added below it.
    EXPECT_EQ(view->shownTexts(), (QStringList{QStringLiteral("Displays"), QStringLiteral("No matching windows.")}));
    EXPECT_EQ(view->displayTiles().size(), 1u);
    EXPECT_TRUE(view->windowTiles().empty());
    // The display was selected by default. A search without matches empties the selection even
    // though the display's tile is still shown.
    EXPECT_FALSE(model->selected().has_value());
}

TEST_F(SourcePickerViewTest, WithoutWindowsOrAfterAFailureShowsNoWindowSection) {
    open();
    load();
    // No windows at all is a different state from a search that hides them: neither the heading
    // nor "No matching windows." appears.
    EXPECT_EQ(view->shownTexts(), QStringList{QStringLiteral("Displays")});

    source->displayList.clear();
    open();
    load();
    EXPECT_EQ(view->shownTexts(), QStringList{QStringLiteral("No sources available.")});

    // The display list is still empty from the step before, so this also shows that the error's
    // text comes before "No sources available."
    source->failure = ScreenSourceError::protocol(QStringLiteral("no window list"));
    open();
    load();
    EXPECT_EQ(view->shownTexts(), QStringList{QStringLiteral("no window list")});
}

TEST_F(SourcePickerViewTest, TilesKeepTheirWidgetsAndShowThumbnailIconOrSymbol) {
    source->windowList = {window(1, QStringLiteral("A"), QStringLiteral("App")), window(2, QStringLiteral("B"), QStringLiteral("App")),
                          window(3, QStringLiteral("C"), QStringLiteral("App"))};
    // Gives each tile a different state: window 1 has contents, window 2 only an icon, and window
    // 3 neither, so it falls back to the symbol.
    thumbnails->unmapped = {2, 3};
    thumbnails->withIcon = {2};
    open(true);
    // Loads in two steps instead of through load(), because the tiles must be taken once the list
    // is there and before the wait for the thumbnails.
    model->load();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    const auto first = view->windowTiles();
    ASSERT_TRUE(waitUntil([&] { return model->pendingThumbnails() == 0; }));
    // The comparison is between widget pointers: a rebuild of the tiles on each thumbnail would
    // give other widgets and fail it.
    const auto tiles = view->windowTiles();
    // A thumbnail arriving redraws the tile it belongs to.
    EXPECT_EQ(tiles, first);
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_TRUE(tiles[0]->hasThumbnail());
    EXPECT_TRUE(tiles[1]->showsIcon());
    EXPECT_FALSE(tiles[2]->hasThumbnail() || tiles[2]->showsIcon());
    EXPECT_TRUE(view->displayTiles()[0]->hasThumbnail());

    // The model's selection highlights its tile; a click picks the tile.
    model->setSelected(SourcePickerSelection::window(3));
    EXPECT_TRUE(tiles[2]->isHighlighted());
    EXPECT_FALSE(view->displayTiles()[0]->isHighlighted());
    // Window 3 is the selected one, so a pick of window 2 proves that the click acts on its own
    // tile and not on the model's selection.
    tiles[1]->click();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0], (SourcePickerResult{SourcePickerResult::Window{2, displayIdForName("ONE")}}));
}

TEST_F(SourcePickerViewTest, WithoutAWindowListOffersTheScreensAndSaysWhereWindowsAreChosen) {
    // As under Wayland: no list of other clients' windows, the displays from Qt's screens.
    SourcePickerEnvironment env;
    // No screen source is set, which is why open() is not used here. The title below gives 1280 by
    // 800 as it stands, not multiplied by the scale of 2.0.
    env.screens = {{QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800), 2.0}};
    model = std::make_shared<SourcePickerModel>(std::move(env));
    view = std::make_unique<SourcePickerView>(model, SourcePickerView::Callbacks{}, SourcePickerView::Columns{});
    load();
    ASSERT_EQ(model->displays().size(), 1u);
    EXPECT_EQ(model->displays()[0].title, QStringLiteral("Display 1  1280\u00D7800"));
    EXPECT_EQ(model->displays()[0].id, displayIdForName("eDP-1"));
    const QStringList shown = view->shownTexts();
    // Without a window list a hint replaces the window section. Only a phrase of it is checked, so
    // the rest of the wording may change.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("Displays"));
    EXPECT_TRUE(shown[1].contains(QStringLiteral("screen-sharing dialog")));
}

TEST(SourcePickerPanelKeys, TakesCtrlFReturnAndEscapeAndLeavesTheRest) {
    using Action = SourcePickerPanel::KeyAction;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        Action expected;
    };
    // Extra modifiers count differently for each key. Ctrl+F still works with Shift and Alt held,
    // and Return allows Shift or the keypad flag but is left alone with Ctrl or Meta. Escape with
    // Alt is left alone too.
    const Case cases[] = {
        {Qt::Key_F, Qt::ControlModifier, Action::commandF},
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Action::commandF},
        {Qt::Key_F, Qt::NoModifier, Action::none},
        {Qt::Key_Q, Qt::ControlModifier, Action::none},
        {Qt::Key_Return, Qt::NoModifier, Action::returnKey},
        {Qt::Key_Return, Qt::ShiftModifier, Action::returnKey},
        {Qt::Key_Enter, Qt::KeypadModifier, Action::returnKey},
        {Qt::Key_Return, Qt::ControlModifier, Action::none},
        {Qt::Key_Return, Qt::MetaModifier, Action::none},
        {Qt::Key_Escape, Qt::NoModifier, Action::escapeKey},
        {Qt::Key_Escape, Qt::AltModifier, Action::none},
        {Qt::Key_A, Qt::NoModifier, Action::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SourcePickerPanel::keyAction(c.key, c.modifiers), c.expected) << c.key << " " << c.modifiers.toInt();
}

} // namespace
} // namespace vesk

// The source picker's model over a scripted desktop: which windows it offers, how they
// are named and searched, what is selected and picked, and which thumbnails it asks for.
#include "capture/picker/SourcePickerModel.h"
#include "support/LogLines.h"
#include "support/PickerStandIns.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk {
namespace {

using test::waitUntil;

constexpr std::int64_t kOtherPid = 4242;
// load() gives the model this pid as its own, so a window that carries it must not be offered.
constexpr std::int64_t kOwnPid = 777;

// The id comes from the name, so a test can state the expected display with displayIdForName() and
// need not keep the struct.
DisplayInfo display(const char* name, QRect geometry, bool primary) {
    DisplayInfo d;
    d.id = displayIdForName(name);
    d.name = QString::fromLatin1(name);
    d.geometry = geometry;
    d.primary = primary;
    return d;
}

// The defaults describe a window the picker offers: another process's pid and the normal type. A
// test spells out only what it varies.
WindowInfo window(std::uint32_t id, QRect frame, QString title = QStringLiteral("Notes"),
                  QString appClass = QStringLiteral("Editor"), std::optional<std::int64_t> pid = kOtherPid,
                  WindowType type = WindowType::normal) {
    WindowInfo w;
    w.id = id;
    w.frame = frame;
    w.clientFrame = frame;
    w.title = std::move(title);
    w.appClass = std::move(appClass);
    w.pid = pid;
    w.type = type;
    return w;
}

// Keeps the order of the entries, so a comparison with a list of ids checks the order as well as
// the membership.
std::vector<std::uint32_t> ids(const std::vector<WindowEntry>& windows) {
    std::vector<std::uint32_t> out;
    for (const WindowEntry& w : windows)
        out.push_back(w.id);
    return out;
}

class SourcePickerModelTest : public ::testing::Test {
protected:
    SourcePickerModelTest() {
        // The left display is the main screen; the right one is taller, so that a flip
        // between y-down and y-up moves it.
        source->displayList = {display("LEFT", QRect(0, 0, 1920, 1080), true),
                               display("RIGHT", QRect(1920, 0, 1920, 1200), false)};
    }

    // Waits for the list first, then for the thumbnails, which are requested only once the list is
    // there. The waits use EXPECT because gtest's ASSERT needs a function that returns void; after
    // a timeout the test therefore goes on with an unfinished model.
    std::unique_ptr<SourcePickerModel> load(bool withThumbnails = true) {
        SourcePickerEnvironment env;
        env.screenSource = source;
        env.thumbnails = withThumbnails ? thumbnails : nullptr;
        env.screens = {{QStringLiteral("LEFT"), QRect(0, 0, 1920, 1080), 1.0},
                       {QStringLiteral("RIGHT"), QRect(1920, 0, 1920, 1200), 1.0}};
        // The height the flip to y-up is measured from: a rectangle's y-up origin is 1080 minus
        // its lower edge in y-down coordinates.
        env.mainScreenHeight = 1080;
        env.ownPid = kOwnPid;
        // Window 900 in the filter test has no pid, so its id is what marks it as ours.
        env.ownWindows = {900};
        auto model = std::make_unique<SourcePickerModel>(std::move(env));
        model->load();
        EXPECT_TRUE(waitUntil([&] { return !model->isLoading(); }));
        EXPECT_TRUE(waitUntil([&] { return model->pendingThumbnails() == 0; }));
        return model;
    }

    std::shared_ptr<test::ScriptedScreenSource> source = std::make_shared<test::ScriptedScreenSource>();
    std::shared_ptr<test::StandInThumbnails> thumbnails = std::make_shared<test::StandInThumbnails>();
};

TEST_F(SourcePickerModelTest, OffersOnlyOtherApplicationsWindowsOfAUsableSize) {
    source->windowList = {
        window(1, QRect(10, 10, 239, 400)),  // one pixel too narrow
        window(2, QRect(10, 10, 400, 179)),  // one pixel too low
        window(3, QRect(10, 10, 240, 180)),  // exactly the smallest size
        window(4, QRect(0, 0, 1920, 40), QStringLiteral("panel"), QStringLiteral("Panel"), kOtherPid, WindowType::dock),
        window(5, QRect(1500, 20, 400, 200), QStringLiteral("Mail"), QStringLiteral("Notify"), kOtherPid,
               WindowType::notification),
        window(6, QRect(100, 100, 600, 400), QStringLiteral("Menu"), QStringLiteral("Editor"), kOtherPid, WindowType::menu),
        window(7, QRect(100, 100, 600, 400), QStringLiteral("ours"), QStringLiteral("Vesk"), kOwnPid),
        window(900, QRect(100, 100, 600, 400), QStringLiteral("ours, no pid"), QStringLiteral("Vesk"), std::nullopt),
        window(8, QRect(100, 100, 600, 400), QStringLiteral("nobody's"), QString(), std::nullopt),
        window(9, QRect(100, 100, 600, 400), QStringLiteral("Dialog"), QStringLiteral("Editor"), kOtherPid, WindowType::dialog),
    };
    // Minimised windows stay on offer: being hidden and not viewable must not filter this one out.
    WindowInfo minimised = window(10, QRect(100, 100, 600, 400));
    minimised.hidden = true;
    minimised.viewable = false;
    // A window on another desktop is offered too.
    WindowInfo elsewhere = window(11, QRect(100, 100, 600, 400));
    elsewhere.onCurrentDesktop = false;
    source->windowList.push_back(minimised);
    source->windowList.push_back(elsewhere);

    auto model = load();
    // Windows 1 and 2 miss the 240 by 180 minimum by one pixel and 3 meets it exactly. The dialog
    // is kept while the dock, notification and menu types are dropped. The rest follow in the
    // source's order.
    EXPECT_EQ(ids(model->windows()), (std::vector<std::uint32_t>{3, 9, 10, 11}));
}

TEST_F(SourcePickerModelTest, NamesDisplaysAndWindowsAndPlacesEachWindowOnItsDisplay) {
    source->windowList = {
        window(1, QRect(100, 100, 800, 600), QString()),
        window(2, QRect(2000, 100, 800, 600), QStringLiteral("todo.txt")),
        // Its middle is below every display; it overlaps only the right one.
        window(3, QRect(2000, 1100, 800, 600), QStringLiteral("low")),
    };
    auto model = load();
    ASSERT_EQ(model->displays().size(), 2u);
    // Displays are titled by their position in the list and their size, not by the name the system
    // gives them.
    EXPECT_EQ(model->displays()[0].title, QStringLiteral("Display 1  1920\u00D71080"));
    EXPECT_EQ(model->displays()[1].title, QStringLiteral("Display 2  1920\u00D71200"));
    ASSERT_EQ(model->windows().size(), 3u);
    // With an empty title the application's name stands alone, without the dash that joins the two
    // in the next entry.
    EXPECT_EQ(model->windows()[0].title, QStringLiteral("Editor"));
    EXPECT_EQ(model->windows()[1].title, QStringLiteral("Editor \u2014 todo.txt"));
    // The middle decides where it can: window 1 has its middle at about (500, 400), on the left
    // display, and window 2 at about (2400, 400), on the right one.
    EXPECT_EQ(model->windows()[0].displayId, displayIdForName("LEFT"));
    EXPECT_EQ(model->windows()[1].displayId, displayIdForName("RIGHT"));
    EXPECT_EQ(model->windows()[2].displayId, displayIdForName("RIGHT"));
}

TEST_F(SourcePickerModelTest, SelectsTheFirstDisplayElseTheFirstWindowAndResolvesIt) {
    source->windowList = {window(1, QRect(2000, 100, 800, 600)), window(2, QRect(100, 100, 800, 600))};
    auto model = load();
    // Both kinds of source are there, and the display wins although the windows are listed too.
    EXPECT_EQ(model->selected(), SourcePickerSelection::display(displayIdForName("LEFT")));

    // A display is picked with its frame in y-up points of the main screen.
    model->setSelected(SourcePickerSelection::display(displayIdForName("RIGHT")));
    // The right display spans y 0 to 1200 and the main screen is 1080 high, so its y-up origin is
    // 1080 - 1200 = -120. A flip by the display's own height would give 0.
    EXPECT_EQ(model->resolvedSelection(),
              (SourcePickerResult{SourcePickerResult::Display{displayIdForName("RIGHT"), QRectF(1920, -120, 1920, 1200)}}));
    model->setSelected(SourcePickerSelection::window(1));
    EXPECT_EQ(model->resolvedSelection(), (SourcePickerResult{SourcePickerResult::Window{1, displayIdForName("RIGHT")}}));

    // The environment still names two screens, yet the selection falls to a window: where there is
    // a screen source its own display list counts, even an empty one.
    source->displayList.clear();
    auto windowsOnly = load();
    EXPECT_EQ(windowsOnly->selected(), SourcePickerSelection::window(1));
}

TEST_F(SourcePickerModelTest, SearchFiltersWindowsWithoutCaseAndMovesTheSelection) {
    source->windowList = {
        window(1, QRect(100, 100, 800, 600), QStringLiteral("Report"), QStringLiteral("Writer")),
        window(2, QRect(100, 100, 800, 600), QStringLiteral("Inbox"), QStringLiteral("Mailer")),
        window(3, QRect(100, 100, 800, 600), QString(), QStringLiteral("Writer")),
    };
    auto model = load();
    const auto firstDisplay = SourcePickerSelection::display(displayIdForName("LEFT"));
    // Moves off the default selection, so that a search which wrongly reset it to the first
    // display would show.
    model->setSelected(SourcePickerSelection::display(displayIdForName("RIGHT")));

    // Blanks alone filter nothing and leave the selection.
    model->setSearchText(QStringLiteral("  \t"));
    EXPECT_EQ(ids(model->filteredWindows()), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(model->selected(), SourcePickerSelection::display(displayIdForName("RIGHT")));

    // Part of the application's name in other letters matches each of its windows, and
    // the first match takes the selection from the display.
    model->setSearchText(QStringLiteral(" wRIT "));
    // The blanks around the text are trimmed and case is ignored, so "wRIT" finds "Writer". Window
    // 3 has no title and matches by its application's name alone.
    EXPECT_EQ(ids(model->filteredWindows()), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(model->selected(), SourcePickerSelection::window(1));
    EXPECT_EQ(model->displays().size(), 2u);

    // A selected window that the search hides cannot be picked.
    model->setSelected(SourcePickerSelection::window(2));
    // The filter still holds only windows 1 and 3. Resolving checks the selection against it, so
    // window 2 gives no result.
    EXPECT_FALSE(model->resolvedSelection().has_value());

    model->setSearchText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(model->filteredWindows().empty());
    // With no window matching, the selection is emptied and does not fall back to a display,
    // though the displays are still listed.
    EXPECT_FALSE(model->selected().has_value());
    EXPECT_FALSE(model->resolvedSelection().has_value());

    model->setSearchText(QString());
    // Clearing the search selects the first display again, not the right one that was selected
    // before the search began.
    EXPECT_EQ(model->selected(), firstDisplay);
    ASSERT_TRUE(model->resolvedSelection().has_value());
}

TEST_F(SourcePickerModelTest, OnlyTheFirstWindowsGetThumbnailsTheRestKeepTheirIcons) {
    // Thirty windows go past the limit of 24 thumbnails, and each has an icon, so the last six can
    // show that icons are not limited.
    for (std::uint32_t id = 1; id <= 30; ++id) {
        source->windowList.push_back(window(id, QRect(100, 100, 800, 600)));
        thumbnails->withIcon.insert(id);
    }
    // Upright windows are 320 high; displays are always 320 wide.
    source->windowList[0].frame = QRect(100, 100, 500, 1000);
    thumbnails->unmapped.insert(2); // minimised: no contents, so its icon shows

    auto model = load();
    ASSERT_EQ(model->windows().size(), 30u);
    for (std::size_t i = 0; i < 30; ++i) {
        const WindowEntry& w = model->windows()[i];
        EXPECT_TRUE(w.appIcon.has_value()) << w.id;
        // Indexes 0 to 23 get a thumbnail, except window 2, which has no contents to capture.
        EXPECT_EQ(w.thumbnail.has_value(), i < 24 && w.id != 2) << w.id;
    }
    // Window 2 is among the 24 requests although it yields nothing, so its place is not passed on
    // to window 25. The longer side becomes 320: 500 by 1000 gives 160 by 320, and 800 by 600
    // gives 320 by 240.
    const auto asked = thumbnails->windowSizes();
    EXPECT_EQ(asked.size(), 24u);
    for (const auto& [id, size] : asked)
        EXPECT_EQ(size, id == 1 ? QSize(160, 320) : QSize(320, 240)) << id;
    EXPECT_EQ(model->windows()[0].thumbnail->size(), QSize(160, 320));

    ASSERT_EQ(model->displays().size(), 2u);
    // The width is fixed at 320 and the height follows: 1080 * 320 / 1920 = 180, and 1200 * 320 /
    // 1920 = 200.
    EXPECT_EQ(model->displays()[0].thumbnail->size(), QSize(320, 180));
    EXPECT_EQ(model->displays()[1].thumbnail->size(), QSize(320, 200));
    const auto areas = thumbnails->displayAreas();
    EXPECT_EQ(areas.size(), 2u);
}

TEST_F(SourcePickerModelTest, AFailedListIsShownAndStartsNoThumbnails) {
    // The fixture's displays are still in the source, so the empty lists below come from the
    // failure. Loading must end as well, or the wait in load() would time out.
    source->failure = ScreenSourceError::protocol(QStringLiteral("the window list could not be read"));
    auto model = load();
    EXPECT_EQ(model->errorMessage(), QStringLiteral("the window list could not be read"));
    EXPECT_TRUE(model->displays().empty());
    EXPECT_TRUE(model->windows().empty());
    EXPECT_FALSE(model->selected().has_value());
    EXPECT_TRUE(thumbnails->displayAreas().empty());
    EXPECT_TRUE(test::loggedLines().filter(QStringLiteral("[SourcePicker] Failed to load shareable content: ")).size() >= 1);
}

TEST_F(SourcePickerModelTest, AModelGoneBeforeItsThumbnailsDropsThem) {
    for (std::uint32_t id = 1; id <= 24; ++id)
        source->windowList.push_back(window(id, QRect(100, 100, 800, 600)));
    // Built by hand because the fixture's load() also waits for the thumbnails, which would leave
    // none under way when the model goes.
    SourcePickerEnvironment env;
    env.screenSource = source;
    env.thumbnails = thumbnails;
    auto model = std::make_unique<SourcePickerModel>(std::move(env));
    model->load();
    ASSERT_TRUE(waitUntil([&] { return !model->isLoading(); }));
    // Thumbnails are on their way; their results must find nothing to write into.
    model.reset();
    // Lets results that are already queued arrive after the model is gone. The second pass gives a
    // turn to events posted during the first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Nothing is left to compare: getting here without a crash is the check.
    SUCCEED();
}

TEST(SourcePickerValues, OutcomesAreLoggedByTheirWordsAndSelectionsCompareByKindAndId) {
    EXPECT_EQ(SourcePickerOutcomes::toRaw(SourcePickerOutcome::picked({SourcePickerResult::SwitchToArea{}}).kind()),
              QStringLiteral("picked"));
    EXPECT_EQ(SourcePickerOutcomes::toRaw(SourcePickerOutcome::cancelled().kind()), QStringLiteral("cancelled"));
    EXPECT_EQ(SourcePickerOutcomes::toRaw(SourcePickerOutcome::superseded().kind()), QStringLiteral("superseded"));
    EXPECT_EQ(SourcePickerOutcomes::fromRaw(u"superseded"), SourcePickerOutcome::Kind::superseded);
    // Reading a word back is exact about case, so a capital letter gives no outcome.
    EXPECT_FALSE(SourcePickerOutcomes::fromRaw(u"Picked").has_value());

    // A display and a window may share a number, so the kind has to take part in the comparison.
    EXPECT_NE(SourcePickerSelection::display(5), SourcePickerSelection::window(5));
    // Equal selections must hash alike to work as keys in a hashed container; different ones are
    // not required to differ.
    EXPECT_EQ(std::hash<SourcePickerSelection>{}(SourcePickerSelection::window(5)),
              std::hash<SourcePickerSelection>{}(SourcePickerSelection::window(5)));
}

} // namespace
} // namespace vesk

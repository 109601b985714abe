/*
 * Puts the feedback panel on a real X display, drives it with synthetic mouse and key input, and
 * checks widget state, view model state and pixels. The scripted service supplies lists, details
 * and filing results, and the manual clock makes banner timeouts fall due on demand. Input,
 * painting and network answers arrive asynchronously, so a step acts, waits for a condition and
 * only then asserts. `showPanel()` has to come before the helpers that work on `panel`, and a
 * detail answer has to be set before its row is opened.
 */
#include "support/views/FeedbackInlineV.h"

#include "FeedbackPanelFixture.h"
#include "support/ScreenGrab.h"
#include "support/XTestInput.h"
#include "support/tickets/FeedbackListController.h"
#include "support/tickets/FeedbackVM.h"
#include "support/views/FeedbackNewV.h"
#include "support/views/InlineMsgBanner.h"
#include "support/views/TicketDetailContent.h"
#include "support/views/TicketList.h"
#include "support/views/TicketOpenedDetailV.h"
#include "ui/FusionAppearance.h"
#include "ui/HoverPlainStyle.h"
#include "ui/HoverProminentStyle.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <X11/keysym.h>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;
using Body = FeedbackInlineV::Body;

namespace {

// The panel in a window of its own, on the Fusion style in our light palette, driven by
// XTEST and checked on screen grabs.
class FeedbackPanelX11Test : public FeedbackPanelFixture {
protected:
    void SetUp() override {
        savedPalette = QApplication::palette();
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(FusionAppearance::lightPalette());
    }
    void TearDown() override {
        // The panel goes before the palette changes back, so no live panel has to repaint with it.
        panel.reset();
        QApplication::setPalette(savedPalette);
    }

    // A new panel on screen over the given list; it has loaded it when this returns.
    FeedbackInlineV& showPanel(const std::vector<TicketRow>& tickets) {
        // Set before the panel exists, since showing it starts the load. A second call replaces
        // the earlier panel.
        service.set(kListKey, 200, listJson(tickets));
        panel = std::make_unique<FeedbackInlineV>(FeedbackInlineV::Dependencies{api, push, clock});
        panel->resize(520, 460);
        panel->move(60, 60);
        panel->show();
        // The window handle is null until the native window is created, hence the order of the
        // checks. Clicks and grabs need the window exposed.
        EXPECT_TRUE(waitUntil([&] { return panel->isVisible() && panel->windowHandle() && panel->windowHandle()->isExposed(); }));
        EXPECT_TRUE(waitUntil([&] { return panel->body() == (tickets.empty() ? Body::empty : Body::rows); }));
        return *panel;
    }
    QPointF rowCenter(int row) const {
        TicketListView* list = panel->listView();
        // `visualRect()` is in viewport coordinates, so the viewport does the mapping and not the
        // list. The row must be scrolled into view for the point to be clickable.
        return list->viewport()->mapToGlobal(QPointF(list->visualRect(panel->listModel()->index(row, 0)).center()));
    }
    static QPointF center(const QWidget* widget) { return widget->mapToGlobal(QPointF(widget->rect().center())); }
    void click(const QWidget* widget) { input.click(center(widget)); }
    // Waits until the widget is on screen and then lets a frame go by.
    bool onScreen(const QWidget* widget) {
        return waitUntil([&] { return widget->isVisible() && widget->window()->windowHandle()->isExposed(); });
    }
    // Null if the sheet does not appear, so callers assert on the result. It also waits for the
    // sheet to become the active window, because key events go to whichever window has the focus.
    FeedbackNewV* openSheet() {
        click(panel->composeButton());
        if (!waitUntil([&] { return panel->sheet() && panel->sheet()->isVisible() && panel->sheet()->windowHandle()->isExposed(); }))
            return nullptr;
        FeedbackNewV* sheet = panel->sheet();
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == sheet; }));
        return sheet;
    }
    // Returns once loading has ended, whether in success or failure, so callers still check
    // `state()`. Fetch the content anew after each opening, as another ticket gets another detail
    // view.
    TicketDetailContent* openConversation(int row) {
        input.click(rowCenter(row));
        if (!waitUntil([&] { return panel->detail() && panel->detail()->content()->state() != TicketDetailContent::State::loading; }))
            return nullptr;
        return panel->detail()->content();
    }
    void typeInto(QWidget* field, const QString& text) {
        click(field);
        // Keys go to the focused widget; typing before the click has taken effect would put the
        // text elsewhere.
        EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        input.type(text);
    }
    // The grab and its check for a picture run even when no folder is set; only writing the file
    // is optional. The ASSERT needs a void function, and its failure returns from this helper, not
    // from the calling test.
    void saveShot(const QWidget& widget, const QString& name) {
        const QString folder = qEnvironmentVariable("VESK_FEEDBACK_SHOTS");
        // Painted: two grabs in a row alike.
        QImage image, previous;
        // The first pass has no previous image to match, so at least two grabs are taken. The
        // result of the wait is not used: a widget still changing at the end is saved as last
        // grabbed.
        waitUntil(
            [&] {
                previous = image;
                image = grab.grabWidget(widget);
                return !image.isNull() && image == previous;
            },
            10s);
        ASSERT_FALSE(image.isNull());
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + "/" + name + ".png");
        }
    }
    // Compares each channel by itself and ignores alpha. With the default tolerance, a red of 100
    // accepts 94 to 106.
    static bool near(QRgb a, QColor b, int tolerance = 6) {
        return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
               && std::abs(qBlue(a) - b.blue()) <= tolerance;
    }

    QPalette savedPalette;
    XTestInput input;
    ScreenGrab grab;
    std::unique_ptr<FeedbackInlineV> panel;
};

TEST_F(FeedbackPanelX11Test, NavigatesBetweenListConversationAndSheet) {
    const QString a = newUuid();
    const QString b = newUuid();
    service.set(detailKey(a), 200, detailJson(a, "First", "Body", {}));
    showPanel({{a, "First"}, {b, "Second"}});
    EXPECT_EQ(service.arrived(kListKey), 1);

    // `detailLoads` is the running total of detail requests after the step, not the number the
    // step adds. The totals 1, 1, 2, 2, 3 show that opening loads each time and going back does
    // not.
    struct Step {
        const char* what;
        std::function<void()> act;
        Body body;
        int detailLoads;
    };
    const Step steps[] = {
        {"row click opens", [&] { input.click(rowCenter(0)); }, Body::conversation, 1},
        {"back returns", [&] { click(panel->backButton()); }, Body::rows, 1},
        {"reopening loads again", [&] { input.click(rowCenter(0)); }, Body::conversation, 2},
        {"back again", [&] { click(panel->backButton()); }, Body::rows, 2},
        {"Return on the current row opens", [&] {
             // Focus and current row are set by code so that the key press alone is under test.
             panel->listView()->setFocus();
             panel->listView()->setCurrentIndex(panel->listModel()->index(0, 0));
             input.key(XK_Return);
         }, Body::conversation, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        ASSERT_TRUE(waitUntil([&] { return panel->body() == step.body && service.arrived(detailKey(a)) == step.detailLoads; }));
        EXPECT_EQ(panel->backButton()->isVisible(), step.body == Body::conversation);
        EXPECT_EQ(panel->composeButton()->isVisible(), step.body != Body::conversation);
    }
    EXPECT_EQ(service.arrived(kListKey), 1) << "going back does not reload";

    // The last step left a conversation open, where the compose button is hidden, so the list has
    // to return before the sheet can be opened.
    click(panel->backButton());
    ASSERT_TRUE(waitUntil([&] { return panel->body() == Body::rows; }));
    FeedbackNewV* sheet = openSheet();
    ASSERT_TRUE(sheet);
    input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !panel->sheet(); }));
    // Closing the sheet from the keyboard must reset the controller's flag too, or flag and window
    // would disagree.
    EXPECT_FALSE(panel->controller().showNewTicket());

    // The spinner takes the rows' place while a notification's reload runs.
    service.hold(kListKey);
    notify(b);
    ASSERT_TRUE(waitUntil([&] { return panel->body() == Body::spinner; }));
    // The detail request follows on its own once the list is in, so its answer must be ready
    // before the release.
    service.set(detailKey(b), 200, detailJson(b, "Second", "", {}));
    service.release(kListKey);
    ASSERT_TRUE(waitUntil([&] { return panel->body() == Body::conversation && panel->detail()->uuid() == b; }));
}

TEST_F(FeedbackPanelX11Test, TheEmptyStateOffersTheSheet) {
    showPanel({});
    saveShot(*panel, "empty-light");
    click(panel->emptyStateButton());
    ASSERT_TRUE(waitUntil([&] { return panel->sheet() && panel->sheet()->isVisible(); }));
}

TEST_F(FeedbackPanelX11Test, ANotificationClosesTheSheetAndReplacesTheConversation) {
    const QString a = newUuid();
    const QString b = newUuid();
    service.set(detailKey(a), 200, detailJson(a, "First", "Body", {}));
    service.set(detailKey(b), 200, detailJson(b, "Second", "Other body", {}));
    showPanel({{a, "First"}, {b, "Second"}});
    ASSERT_TRUE(openConversation(0));
    // A QPointer turns null when its object is destroyed, so the check below shows that the old
    // view was deleted and not merely hidden.
    QPointer<TicketOpenedDetailV> first = panel->detail();
    // The compose button is the list's; the controller's flag is what it sets.
    panel->controller().setShowNewTicket(true);
    ASSERT_TRUE(waitUntil([&] { return panel->sheet() && panel->sheet()->isVisible(); }));

    notify(b);
    // `detail()` is already set for `a`, so the uuid is what tells that the conversation was
    // replaced.
    ASSERT_TRUE(waitUntil([&] { return panel->detail() && panel->detail()->uuid() == b; }));
    EXPECT_FALSE(first) << "the previous conversation is gone";
    ASSERT_TRUE(waitUntil([&] { return !panel->sheet(); }));
    ASSERT_TRUE(waitUntil([&] { return panel->detail()->content()->state() == TicketDetailContent::State::ticket; }));
    EXPECT_EQ(panel->detail()->content()->descriptionLabel()->text(), "Other body");
}

TEST_F(FeedbackPanelX11Test, TheFormSubmitsOnlyATitledTicketWithDetails) {
    const QString a = newUuid();
    showPanel({{a}});
    FeedbackNewV* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->selectedChip(), 0) << "Bug first";
    saveShot(*sheet, "sheet-light");
    EXPECT_TRUE(sheet->detailsPlaceholder()->isVisible());
    EXPECT_FALSE(sheet->submitButton()->isEnabled());

    // Blanks count as text; either field empty keeps Submit and Ctrl+Return inert.
    typeInto(sheet->titleField(), " ");
    // Waiting on the view model, not the field, shows that typed text gets through to it.
    ASSERT_TRUE(waitUntil([&] { return panel->vm().title() == " "; }));
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    // A title without details. The zero count of create requests further down covers this press
    // and the later one.
    input.key(XK_Return, Qt::ControlModifier);
    typeInto(sheet->detailsEditor(), " ");
    ASSERT_TRUE(waitUntil([&] { return panel->vm().content() == " "; }));
    EXPECT_FALSE(sheet->detailsPlaceholder()->isVisible()) << "one character hides the placeholder";
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
    // Back to a blank title and no details, so the shortcut must again file nothing.
    input.key(XK_BackSpace);
    ASSERT_TRUE(waitUntil([&] { return panel->vm().content().isEmpty() && sheet->detailsPlaceholder()->isVisible(); }));
    input.key(XK_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.arrived(kCreateKey), 0);

    // A category chip, then a failed filing: banner for 5 s, text kept.
    click(sheet->chip(2));
    // Chips are addressed by position: 2 goes with "question", and 1 with "feature" in a later
    // test.
    ASSERT_TRUE(waitUntil([&] { return panel->vm().category() == "question" && sheet->selectedChip() == 2; }));
    // Text that looks like markup must reach the view model unchanged, which is checked after the
    // failure.
    typeInto(sheet->detailsEditor(), "It <b>breaks</b>");
    service.set(kCreateKey, 500, R"({"_res":"err","code":"busy"})");
    input.key(XK_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet->banner() && sheet->banner()->isError(); }));
    EXPECT_EQ(sheet->banner()->message(), "Submission failed, please try again");
    // The banner carries a graphics effect while it slides in; once that is gone, the shot shows
    // it at rest.
    ASSERT_TRUE(waitUntil([&] { return !sheet->banner()->graphicsEffect(); }));
    saveShot(*sheet, "sheet-error-light");
    EXPECT_EQ(panel->vm().content(), "It <b>breaks</b>");
    // Five seconds on the manual clock end the banner and clear the message, while the sheet and
    // its text stay.
    clock.advance(5s);
    ASSERT_TRUE(waitUntil([&] { return !panel->vm().errorMsg() && !sheet->banner(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->titleField()->text(), " ");

    // Failed again, then filed while that banner shows: the spinner, and no error banner.
    input.key(XK_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return sheet->banner() && sheet->banner()->isError(); }));
    // The hold keeps the third filing unanswered, so the submitting state can be checked without
    // racing the service.
    service.hold(kCreateKey);
    service.set(kCreateKey, 200, R"({"_res":"ok","message":"created","uuid":")" + a.toStdString() + R"("})");
    click(sheet->submitButton());
    ASSERT_TRUE(waitUntil([&] { return service.arrived(kCreateKey) == 3; }));
    EXPECT_TRUE(panel->vm().isSubmitting());
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    // The old error banner goes while the request is still parked, so it is the new submission
    // that removes it and not the answer.
    ASSERT_TRUE(waitUntil([&] { return !sheet->banner(); }));
    service.release(kCreateKey);

    // Success: an empty form on Bug under the thank-you banner, which closes the sheet 5 s on.
    ASSERT_TRUE(waitUntil([&] { return sheet->banner() && !sheet->banner()->isError() && !panel->vm().isSubmitting(); }));
    EXPECT_EQ(sheet->banner()->message(), "Thank you for your feedback!");
    EXPECT_TRUE(sheet->titleField()->text().isEmpty());
    EXPECT_TRUE(sheet->detailsEditor()->toPlainText().isEmpty());
    EXPECT_EQ(sheet->selectedChip(), 0);
    // The sheet is deleted when it closes. From here on only the QPointer may be asked, as `sheet`
    // would dangle.
    QPointer<FeedbackNewV> watched = sheet;
    // The manual clock has stood still since the banner came, so 4.9 s must leave the sheet open,
    // and the further 0.1 s makes exactly 5 s and closes it.
    clock.advance(4900ms);
    EXPECT_TRUE(watched && watched->isVisible());
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return !watched; }));
    EXPECT_FALSE(panel->vm().showSuccess());
    EXPECT_FALSE(panel->controller().showNewTicket());
}

TEST_F(FeedbackPanelX11Test, TheSuccessBannerCloseButtonClosesTheSheetAtOnce) {
    const QString a = newUuid();
    showPanel({{a}});
    // Filled through the view model before the sheet opens, so it comes up ready to submit without
    // any typing.
    panel->vm().setTitle("T");
    panel->vm().setContent("D");
    FeedbackNewV* sheet = openSheet();
    ASSERT_TRUE(sheet);
    service.set(kCreateKey, 200, R"({"_res":"ok","message":"created","uuid":")" + a.toStdString() + R"("})");
    click(sheet->submitButton());
    // The click goes to the button's centre at that moment, so the slide must be over or the
    // button could move away from it.
    ASSERT_TRUE(waitUntil([&] { return sheet->banner() && !sheet->banner()->isError() && !sheet->banner()->graphicsEffect(); }));
    QPointer<FeedbackNewV> watched = sheet;
    click(sheet->banner()->closeButton());
    ASSERT_TRUE(waitUntil([&] { return !watched; }));
    EXPECT_FALSE(panel->vm().showSuccess());
    // The banner's timer finds nothing left to do; a new sheet is not touched by it.
    panel->controller().setShowNewTicket(true);
    ASSERT_TRUE(waitUntil([&] { return panel->sheet() && panel->sheet()->isVisible(); }));
    // The clock has not moved since the banner appeared, so this reaches the moment its timer was
    // due.
    clock.advance(5s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->sheet() && panel->sheet()->isVisible());
}

TEST_F(FeedbackPanelX11Test, EscapeKeepsTheEnteredTicketAndAnUnknownCategoryShowsNoChip) {
    // With an empty list the compose button is offered as well, which `openSheet()` relies on.
    showPanel({});
    panel->vm().setCategory("feature");
    FeedbackNewV* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->selectedChip(), 1);
    typeInto(sheet->titleField(), "Kept");
    // Escape closes only the window. The entries live in the panel's view model, so the next sheet
    // shows them again.
    input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !panel->sheet(); }));
    EXPECT_EQ(panel->vm().title(), "Kept");
    EXPECT_EQ(panel->vm().category(), "feature");

    // Categories are matched by exact case: "Bug" is no known value, so no chip is selected and
    // the index is -1.
    panel->vm().setCategory("Bug");
    sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->titleField()->text(), "Kept");
    EXPECT_EQ(sheet->selectedChip(), -1);
}

TEST_F(FeedbackPanelX11Test, TheConversationDrawsSupportLeftAndTheUserRight) {
    const QString a = newUuid();
    const QString b = newUuid();
    // Only the exact text "admin" counts as support. "Admin" is drawn on the user's side, just
    // like "user".
    service.set(detailKey(a), 200,
                detailJson(a, "Crash on save", "It crashes.",
                           {{"admin", "We are on it"}, {"Admin", "Capital A is mine"}, {"user", "Thanks"}}, "ok", "replied"));
    // The body carries the uuid in capitals while the request used lower case; the panel must take
    // it for the same ticket and show it.
    service.set(detailKey(b), 200, detailJson(b.toUpper(), "Quiet", "", {}, "ok", "open", "Bug"));
    // "yesterday-ish" is not a time, and its row must still be listed and open on a click.
    showPanel({{a, "Crash on save", "replied"}, {b, "Quiet", "open", "yesterday-ish"}});
    saveShot(*panel, "list-light");

    TicketDetailContent* content = openConversation(0);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->state(), TicketDetailContent::State::ticket);
    ASSERT_TRUE(content->conversationHeading());
    ASSERT_EQ(content->bubbles().size(), 3);
    const QPalette palette = panel->palette();
    const QLabel* support = content->bubbles()[0];
    ASSERT_TRUE(onScreen(support));
    // The side is judged by the bubble's left edge: with a content width of 500, an edge at 20
    // counts as left and one at 300 as right.
    const int middle = content->width() / 2;
    struct Expect {
        int bubble;
        bool left;
        QColor fill;
    };
    // Support bubbles take the palette's base colour and the user's the highlight colour, so the
    // fill is checked along with the side.
    for (const Expect& e : {Expect{0, true, palette.color(QPalette::Base)}, Expect{1, false, palette.color(QPalette::Highlight)},
                            Expect{2, false, palette.color(QPalette::Highlight)}}) {
        const QLabel* bubble = content->bubbles()[e.bubble];
        const QPointF topLeft = bubble->mapTo(content, QPointF(0, 0));
        EXPECT_EQ(topLeft.x() < middle, e.left) << e.bubble;
        // Inside the bubble, past its rounded corner, before its text.
        EXPECT_TRUE(waitUntil([&] { return near(grab.pixelAt(bubble->mapToGlobal(QPointF(3, bubble->height() / 2))), e.fill); }))
            << e.bubble;
    }
    saveShot(*panel, "conversation-light");

    // Blanks alone never send; any character hides the placeholder.
    EXPECT_FALSE(content->sendButton()->isEnabled());
    typeInto(content->replyEditor(), " ");
    ASSERT_TRUE(waitUntil([&] { return !content->replyPlaceholder()->isVisible(); }));
    // Shift+Return breaks the line instead of sending, which leaves a space and a newline. Replies
    // need a character that is not blank, unlike the new ticket form, where a single space is
    // enough.
    input.key(XK_Return, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return content->replyEditor()->toPlainText() == " \n"; }));
    EXPECT_FALSE(content->sendButton()->isEnabled());
    input.key(XK_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.arrived(commentKey(a)), 0);

    // A ticket without description and comments, its uuid in capitals, an unknown status.
    click(panel->backButton());
    ASSERT_TRUE(waitUntil([&] { return panel->body() == Body::rows; }));
    content = openConversation(1);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->state(), TicketDetailContent::State::ticket);
    // Parts without content are null, not just hidden: no label for an empty description and no
    // heading without comments.
    EXPECT_FALSE(content->descriptionLabel());
    EXPECT_FALSE(content->conversationHeading());
}

TEST_F(FeedbackPanelX11Test, ARefusedOrFailedDetailShowsTheFailedState) {
    const QString a = newUuid();
    const QString b = newUuid();
    // Two ways to fail: `a` is refused in a well-formed 200 answer, `b` by an HTTP error. Both end
    // in the failed state, but only the HTTP error raises a banner.
    service.set(detailKey(a), 200, detailJson(a, "T", "C", {}, "err"));
    service.set(detailKey(b), 500, R"({"_res":"err","code":"gone"})");
    showPanel({{a}, {b}});
    struct Case {
        int row;
        bool banner;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.row);
        TicketDetailContent* content = openConversation(c.row);
        ASSERT_TRUE(content);
        EXPECT_EQ(content->state(), TicketDetailContent::State::failed);
        if (c.banner) {
            ASSERT_TRUE(waitUntil([&] { return panel->detail()->banner() != nullptr; }));
            EXPECT_EQ(panel->detail()->banner()->message(), "Failed to load details");
            clock.advance(5s);
            ASSERT_TRUE(waitUntil([&] { return !panel->detail()->vm().errorMsg(); }));
        } else {
            EXPECT_FALSE(panel->detail()->banner());
        }
        // The next case clicks a row, so the list has to be back first.
        click(panel->backButton());
        ASSERT_TRUE(waitUntil([&] { return panel->body() == Body::rows; }));
    }
}

TEST_F(FeedbackPanelX11Test, ServiceTextsAreShownAsTheCharactersTheyAre) {
    // Markup, and a right-to-left mark: drawn as the characters they are.
    const QString markup = QStringLiteral("<b>bold</b><img src=file:///etc/hostname>") + QChar(0x200F) + QStringLiteral("x");
    showPanel({{newUuid(), markup}});
    const QRect row = panel->listView()->visualRect(panel->listModel()->index(0, 0));
    // From here the title's place in the row is worked out again by hand: 13 px title, 2 px gap,
    // 11 px second line, 30 px indent. These numbers have to follow the row delegate, or the
    // comparison looks at the wrong spot.
    const QFont titleFont = [&] {
        QFont f = panel->listView()->font();
        f.setPixelSize(13);
        return f;
    }();
    const QFontMetrics metrics(titleFont);
    const int textHeight = metrics.height() + 2 + QFontMetrics([&] {
                               QFont f = titleFont;
                               f.setPixelSize(11);
                               return f;
                           }()).height();
    const QRect titleRect(row.left() + 30, row.top() + (TicketRowDelegate::kRowHeight - textHeight) / 2, metrics.horizontalAdvance(markup) + 4,
                          metrics.height());
    // The same characters drawn by QPainter on the row's background.
    QImage expected(titleRect.size(), QImage::Format_RGB32);
    expected.fill(panel->palette().color(QPalette::Base));
    {
        QPainter painter(&expected);
        painter.setPen(panel->palette().color(QPalette::WindowText));
        painter.setFont(titleFont);
        painter.drawText(QRect(QPoint(0, 0), titleRect.size()), Qt::AlignLeft | Qt::AlignVCenter, markup);
    }
    const QRect global(panel->listView()->viewport()->mapToGlobal(titleRect.topLeft()), titleRect.size());
    // Starts huge so that the failure message stands out if no grab of the right size ever came.
    double difference = 1e9;
    ASSERT_TRUE(waitUntil([&] {
        const QImage shown = grab.grabLogical(QRectF(global)).convertToFormat(QImage::Format_RGB32);
        // The loop below reads both images at the same coordinates, so a grab of another size is
        // retried and not compared.
        if (shown.size() != expected.size())
            return false;
        double sum = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                sum += std::abs(qGray(shown.pixel(x, y)) - qGray(expected.pixel(x, y)));
        // The mean difference per pixel on the 0 to 255 grey scale. Over 2000 pixels a sum of 3000
        // gives 1.5 and passes, while 5000 gives 2.5 and does not. The margin leaves room for
        // small differences in text smoothing.
        difference = sum / (shown.width() * shown.height());
        return difference < 2.0;
    })) << "mean grey difference " << difference;
}

TEST_F(FeedbackPanelX11Test, LongTextsAndLongListsStayUsable) {
    const QString a = newUuid();
    std::vector<TicketRow> many;
    many.push_back({a, QString(10'000, QChar(u'W'))});
    // Adds 4999 rows to the first, 5000 in all, each with a time that cannot be parsed.
    for (int i = 1; i < 5000; ++i)
        many.push_back({newUuid(), QStringLiteral("Ticket %1").arg(i), "open", "not a time"});
    // The title is one run of 10,000 letters with no place to break, and the comment holds 200,000
    // characters.
    service.set(detailKey(a), 200, detailJson(a, QString(10'000, QChar(u'W')), "", {{"user", QString("word ").repeated(40'000)}}));
    showPanel(many);
    EXPECT_EQ(panel->listModel()->rowCount(), 5000);
    TicketDetailContent* content = openConversation(0);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->bubbles().size(), 1);
    // Laying out the long comment may take more than one pass, so the scroll range is waited for.
    // A range this large shows that the text can be scrolled through and is not cut off.
    ASSERT_TRUE(waitUntil([&] { return content->conversationScroll()->verticalScrollBar()->maximum() > 1000; }));
    content->conversationScroll()->verticalScrollBar()->setValue(content->conversationScroll()->verticalScrollBar()->maximum());
    EXPECT_TRUE(onScreen(content->replyEditor()));
}

TEST_F(FeedbackPanelX11Test, DarkAppearancePaints) {
    // Replaces the light palette from `SetUp()` before the panel is built; `TearDown()` restores
    // the one saved there.
    QApplication::setPalette(FusionAppearance::darkPalette());
    const QString a = newUuid();
    service.set(detailKey(a), 200, detailJson(a, "Crash on save", "It crashes.", {{"admin", "We are on it"}, {"user", "Thanks"}}));
    showPanel({{a, "Crash on save", "replied"}, {newUuid(), "Pending one", "pending"}, {newUuid(), "Closed one", "closed"}});
    const QColor base = FusionAppearance::darkPalette().color(QPalette::Base);
    // With only three rows, a point 150 below the list's centre should show the plain base colour.
    EXPECT_TRUE(waitUntil([&] { return near(grab.pixelAt(center(panel->listView()) + QPointF(0, 150)), base); }));
    saveShot(*panel, "list-dark");
    TicketDetailContent* content = openConversation(0);
    ASSERT_TRUE(content);
    ASSERT_TRUE(onScreen(content->bubbles().value(1)));
    saveShot(*panel, "conversation-dark");
    click(panel->backButton());
    ASSERT_TRUE(waitUntil([&] { return panel->body() == Body::rows; }));
    panel->vm().setTitle("Title");
    FeedbackNewV* sheet = openSheet();
    ASSERT_TRUE(sheet);
    saveShot(*sheet, "sheet-dark");
}

TEST_F(FeedbackPanelX11Test, WithoutAServiceTheBuildSaysFeedbackIsNotAvailable) {
    // A configuration with nothing set stands for a build without a service. `none` is declared
    // before the panel, so it is destroyed after it.
    TicketAPI none{TicketServiceConfig{}, std::make_unique<TicketIdentityStore>(defaults, std::make_unique<MemoryBlobStorage>())};
    FeedbackInlineV unavailable(FeedbackInlineV::Dependencies{none, push, clock});
    unavailable.show();
    ASSERT_TRUE(onScreen(&unavailable));
    EXPECT_EQ(unavailable.body(), Body::notAvailable);
    EXPECT_FALSE(unavailable.composeButton()->isVisible());
    // Gives a request that should not exist the chance to start before the server's count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(FeedbackPanelX11Test, ABannerShowsAtMostTwoLinesAndClosesOnce) {
    QWidget host;
    host.resize(420, 300);
    host.show();
    ASSERT_TRUE(onScreen(&host));
    int dismissed = 0;
    // More than 600 characters, far beyond two lines at this width, so the height limit really
    // takes effect.
    auto* banner = new InlineMsgBanner(QStringLiteral("The service said something long. ").repeated(20), true, [&] { ++dismissed; }, 5s,
                                       clock, &host);
    banner->appear();
    ASSERT_TRUE(waitUntil([&] { return !banner->graphicsEffect(); })) << "slid in";
    QFont font = banner->font();
    font.setPixelSize(12);
    // Two lines of 12 px text plus 16 for the space around them: with a line spacing of 15 the
    // limit is 46.
    EXPECT_LE(banner->height(), 2 * QFontMetrics(font).lineSpacing() + 16);
    // `bottom()` is the last row inside the rectangle, top + height - 1, hence the 1 taken off the
    // host's height.
    EXPECT_EQ(banner->geometry().bottom(), host.height() - 1 - InlineMsgBanner::kBottomPadding);
    clock.advance(5s);
    EXPECT_EQ(dismissed, 1);

    // A banner that has left before its time ignores its timer.
    auto* gone = new InlineMsgBanner(QStringLiteral("Short"), false, [&] { ++dismissed; }, 5s, clock, &host);
    gone->appear();
    // Leaves before the clock moves, so its callback must not run when the five seconds are up.
    // The count staying at 1 also shows that the first banner does not report twice.
    gone->disappear();
    clock.advance(5s);
    EXPECT_EQ(dismissed, 1);
}

} // namespace

// The thumbnail strip as a user meets it: a real window on the test's X display, clicked
// and right-clicked through XTEST, read back from the screen; "Show in Folder" against a
// file manager service on a private session bus.
#include "LibraryFixture.h"

#include "export/ExportTargetAuthorizations.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailCache.h"
#include "library/VideoStore.h"
#include "library/view/ThumbnailItemDelegate.h"
#include "library/view/ThumbnailStripView.h"
#include "platform/dbus/FileManagerReveal.h"
#include "support/Contrast.h"
#include "support/PrivateSessionBus.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QUrl>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using json = nlohmann::json;
using test::indexElement;
using test::testId;
using test::waitUntil;

QColor colourOf(int n) { return QColor::fromHsv((n * 37) % 360, 200, 220); }

bool near(QRgb a, QRgb b, int tolerance = 30) {
    return std::abs(qRed(a) - qRed(b)) < tolerance && std::abs(qGreen(a) - qGreen(b)) < tolerance
           && std::abs(qBlue(a) - qBlue(b)) < tolerance;
}

// A file manager as the desktop would offer it on the session bus: it records what it
// was asked to show.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shownUris;
    QString startupId;
    int calls = 0;
    // Answers with an error, as a file manager that cannot show the file does.
    bool fails = false;

public slots:
    void ShowItems(const QStringList& uris, const QString& startup) {
        shownUris = uris;
        startupId = startup;
        ++calls;
        if (fails)
            sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show it"));
    }
};

// Receives the URLs the desktop would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Counts the mouse releases a widget has seen, so a test knows its click has been handled.
class ReleaseCounter : public QObject {
public:
    int releases = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease)
            ++releases;
        return false;
    }
};

class ThumbnailStrip : public test::LibraryFixture {
protected:
    // Twelve captures in colours of their own, newest first, and the strip over them in a
    // window 1200 wide.
    void SetUp() override {
        LibraryFixture::SetUp();
        json elements = json::array();
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("c%1.png").arg(i);
            QImage image(320, 200, QImage::Format_RGB32);
            image.fill(colourOf(i));
            ASSERT_TRUE(image.save(path(name), "png"));
            elements.push_back(indexElement(testId(i), name));
        }
        // The eleventh is a recording of 75 s, the twelfth was saved with Save As into
        // "Desktop".
        writeFile(path(QStringLiteral("r.mp4")), "not decoded here");
        elements[10]["filename"] = path(QStringLiteral("r.mp4")).toStdString();
        elements[10]["mediaType"] = "video";
        elements[10]["durationSec"] = 75.0;
        const QString desktop = m_root.path() + QStringLiteral("/Desktop");
        ASSERT_TRUE(QDir().mkpath(desktop));
        ASSERT_TRUE(QFile::copy(path(QStringLiteral("c11.png")), desktop + QStringLiteral("/c11.png")));
        elements[11]["saveTargetPath"] = (desktop + QStringLiteral("/c11.png")).toStdString();
        writeIndex(elements);
        ExportTargetAuthorizations(Cfg::shared().defaults())
            .authorize(testId(11), path(QStringLiteral("c11.png")), desktop + QStringLiteral("/c11.png"), {});
        m_store = makeStore();
        m_videos = std::make_unique<VideoStore>(Cfg::shared());
        m_cache = std::make_unique<ThumbnailCache>(*m_store, *m_videos);
        m_strip = std::make_unique<ThumbnailStripView>(*m_store, *m_cache);
        m_strip->setWindowFlag(Qt::FramelessWindowHint);
        m_strip->setGeometry(40, 60, 1320, ThumbnailStripView::kStripHeight);
        QObject::connect(m_strip.get(), &ThumbnailStripView::openRequested, [this](const HistoryEntry& e) { opened.push_back(e.id); });
        QObject::connect(m_strip.get(), &ThumbnailStripView::deleteRequested, [this](const HistoryEntry& e) { deleted.push_back(e.id); });
        QObject::connect(m_strip.get(), &ThumbnailStripView::saveAsRequested, [this](const HistoryEntry& e) { savedAs.push_back(e.id); });
        m_strip->viewport()->installEventFilter(&m_releases);
        m_strip->show();
        ASSERT_TRUE(waitUntil([&] { return m_strip->windowHandle() && m_strip->windowHandle()->isExposed(); }, std::chrono::seconds(30)));
        // The visible thumbnails are asked for as they paint; wait until they are in.
    }
    void TearDown() override {
        m_strip.reset();
        m_cache.reset();
        m_store.reset();
        LibraryFixture::TearDown();
    }

    QPointF centreOf(int row) const { return m_strip->viewport()->mapToGlobal(QRectF(m_strip->itemRect(row)).center()); }
    // Right-clicks and waits until the strip has handled it: a menu opened (which takes
    // the button's release), or the release reached the strip.
    void rightClick(const QPointF& at) {
        const int before = m_releases.releases;
        m_input.click(at, Qt::RightButton);
        ASSERT_TRUE(waitUntil([&] { return m_releases.releases > before || (menu() && menu()->isVisible()); }));
    }
    QMenu* menu() const { return m_strip->openMenu(); }
    QStringList visibleActions() const {
        QStringList texts;
        for (QAction* action : menu()->actions())
            if (action->isVisible() && !action->isSeparator())
                texts << action->text();
        return texts;
    }
    void choose(const QString& text) {
        QMenu* shown = menu();
        ASSERT_TRUE(shown);
        for (QAction* action : shown->actions()) {
            if (action->text() == text) {
                m_input.click(shown->mapToGlobal(QRectF(shown->actionGeometry(action)).center()));
                ASSERT_TRUE(waitUntil([&] { return !menu(); }));
                return;
            }
        }
        FAIL() << "no menu item " << text.toStdString();
    }
    int selectedRow() const {
        const QModelIndexList rows = m_strip->selectionModel()->selectedIndexes();
        return rows.size() == 1 ? rows.front().row() : -1;
    }

    std::unique_ptr<HistoryStore> m_store;
    std::unique_ptr<VideoStore> m_videos;
    std::unique_ptr<ThumbnailCache> m_cache;
    std::unique_ptr<ThumbnailStripView> m_strip;
    ReleaseCounter m_releases;
    test::XTestInput m_input;
    std::vector<QString> opened;
    std::vector<QString> deleted;
    std::vector<QString> savedAs;
};

TEST_F(ThumbnailStrip, ShowsTheLibraryWithShortcutBadgesAndOpensTheClickedEntry) {
    ASSERT_TRUE(waitUntil([&] { return m_strip->itemRect(8).right() < m_strip->viewport()->width(); }));
    test::ScreenGrab grab;
    const QPoint origin = m_strip->viewport()->mapTo(m_strip.get(), QPoint(0, 0));
    const auto pictureCentre = [&](const QImage& image, int row) {
        return image.pixel(ThumbnailItemDelegate::pictureRect(QRectF(m_strip->itemRect(row)).translated(origin)).center().toPoint());
    };
    // Every thumbnail on screen is built on the pool and painted when it is in.
    QImage shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = grab.grabWidget(*m_strip);
        for (int row = 0; row < 9; ++row)
            if (!near(pictureCentre(shown, row), colourOf(row).rgb()))
                return false;
        return true;
    }));
    shown.save(QStringLiteral("/tmp/vesk-thumbnail-strip.png"));
    for (int row : {0, 4, 8}) {
        SCOPED_TRACE(row);
        const QRectF item = QRectF(m_strip->itemRect(row)).translated(origin);
        // The first nine carry the dark badge of their Ctrl+digit key in the top left.
        const QRectF badge = ThumbnailItemDelegate::shortcutBadgeRect(item, QStringLiteral("Ctrl+1"));
        const QRgb corner = shown.pixel((badge.topLeft() + QPointF(3, badge.height() / 2)).toPoint());
        EXPECT_LT(qGray(corner), qGray(colourOf(row).rgb()) / 2 + 10);
        // Its key reads at 4.5 : 1 at least (measured inside the rounded corners).
        EXPECT_GE(test::textContrast(shown.copy(badge.adjusted(4, 0, -4, 0).toRect())), 4.5);
    }

    // Scrolled to the tenth: no badge there.
    m_strip->setCurrentEntryId(testId(10));
    ASSERT_TRUE(waitUntil([&] { return m_strip->itemRect(9).left() > 0 && m_strip->itemRect(9).right() < m_strip->viewport()->width(); }));
    ASSERT_TRUE(waitUntil([&] { return m_cache->hasMemoryPicture(testId(9)); }));
    ASSERT_TRUE(waitUntil([&] {
        const QImage again = grab.grabWidget(*m_strip);
        const QRectF item = QRectF(m_strip->itemRect(9)).translated(origin);
        const QRectF badge = ThumbnailItemDelegate::shortcutBadgeRect(item, QStringLiteral("Ctrl+1"));
        return near(again.pixel((badge.topLeft() + QPointF(3, badge.height() / 2)).toPoint()), colourOf(9).rgb());
    }));
    EXPECT_EQ(selectedRow(), 10);
    EXPECT_TRUE(opened.empty()) << "selecting the current entry opens nothing";

    // The recording shows its play symbol and length, the saved copy its folder's badge.
    ASSERT_TRUE(waitUntil([&] { return m_cache->hasMemoryPicture(testId(11)); }));
    const QImage marks = grab.grabWidget(*m_strip);
    marks.save(QStringLiteral("/tmp/vesk-thumbnail-strip-marks.png"));
    const QRectF recording = QRectF(m_strip->itemRect(10)).translated(origin);
    EXPECT_GT(qGray(marks.pixel((ThumbnailItemDelegate::pictureRect(recording).center() + QPointF(-6, 0)).toPoint())), 200);
    const QRectF length = ThumbnailItemDelegate::durationRect(recording, QStringLiteral(" 1:15 "));
    EXPECT_LT(qGray(marks.pixel((length.topLeft() + QPointF(1, 1)).toPoint())), 40);
    const QRectF saved = QRectF(m_strip->itemRect(11)).translated(origin);
    const QRectF badge = ThumbnailItemDelegate::saveTargetBadgeRect(saved, QStringLiteral("Desktop"), false);
    EXPECT_LT(qGray(marks.pixel((badge.topLeft() + QPointF(2, 7)).toPoint())), qGray(colourOf(11).rgb()) / 2 + 10);
    // The length and the folder's name read at 4.5 : 1 at least (the name right of the arrow).
    EXPECT_GE(test::textContrast(marks.copy(length.adjusted(2, 0, -2, 0).toRect())), 4.5);
    EXPECT_GE(test::textContrast(marks.copy(badge.adjusted(15, 0, -3, 0).toRect())), 4.5);

    // A click opens the entry and leaves it selected.
    m_input.click(centreOf(9));
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<QString>{testId(9)});
    EXPECT_EQ(selectedRow(), 9);

    // A current entry that is not in the list selects nothing.
    m_strip->setCurrentEntryId(QStringLiteral("00000000-0000-4000-8000-999999999999"));
    EXPECT_EQ(selectedRow(), -1);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ThumbnailStrip, RightClickOffersTheEntrysMenuWithoutSelectingIt) {
    m_strip->setCurrentEntryId(testId(0));
    // Between two thumbnails: no menu.
    const QRect first = m_strip->itemRect(0);
    rightClick(m_strip->viewport()->mapToGlobal(QPointF(first.right() + 5, first.center().y())));
    EXPECT_EQ(menu(), nullptr);

    rightClick(centreOf(1));
    ASSERT_TRUE(waitUntil([&] { return menu() && menu()->isVisible(); }));
    EXPECT_EQ(visibleActions(), (QStringList{QStringLiteral("Show in Folder"), QStringLiteral("Delete")}));
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_TRUE(opened.empty());

    choose(QStringLiteral("Delete"));
    ASSERT_TRUE(waitUntil([&] { return !deleted.empty(); }));
    EXPECT_EQ(deleted, std::vector<QString>{testId(1)});
    EXPECT_EQ(selectedRow(), 0);

    // Shown for the entries the main window can save.
    m_strip->setSaveAsOffered([](const HistoryEntry& e) { return e.id != testId(3); });
    rightClick(centreOf(3));
    ASSERT_TRUE(waitUntil([&] { return menu() && menu()->isVisible(); }));
    EXPECT_EQ(visibleActions().value(0), QStringLiteral("Show in Folder"));
    menu()->close();
    rightClick(centreOf(2));
    ASSERT_TRUE(waitUntil([&] { return menu() && menu()->isVisible(); }));
    EXPECT_EQ(visibleActions().value(0), QStringLiteral("Save As..."));
    choose(QStringLiteral("Save As..."));
    ASSERT_TRUE(waitUntil([&] { return !savedAs.empty(); }));
    EXPECT_EQ(savedAs, std::vector<QString>{testId(2)});
    EXPECT_TRUE(opened.empty());
}

TEST_F(ThumbnailStrip, ShowInFolderAsksTheFileManagerAndElseOpensTheFolder) {
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    QDBusConnection service = bus.connect(QStringLiteral("file-manager"));
    FakeFileManager fileManager;
    ASSERT_TRUE(service.registerService(QString::fromLatin1(FileManagerReveal::kService)));
    ASSERT_TRUE(service.registerObject(QString::fromLatin1(FileManagerReveal::kPath), &fileManager, QDBusConnection::ExportAllSlots));
    FileManagerReveal reveal(bus.connect(QStringLiteral("app")));
    m_strip->setFileManagerReveal(&reveal);
    UrlSink desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");

    rightClick(centreOf(3));
    ASSERT_TRUE(waitUntil([&] { return menu() && menu()->isVisible(); }));
    choose(QStringLiteral("Show in Folder"));
    ASSERT_TRUE(waitUntil([&] { return fileManager.calls == 1; }));
    EXPECT_EQ(fileManager.shownUris, QStringList{QUrl::fromLocalFile(path(QStringLiteral("c3.png"))).toString()});
    EXPECT_EQ(fileManager.startupId, QString());
    EXPECT_TRUE(desktop.opened.isEmpty());

    // The file manager fails the call: the folder opens instead.
    fileManager.fails = true;
    rightClick(centreOf(4));
    ASSERT_TRUE(waitUntil([&] { return menu() && menu()->isVisible(); }));
    choose(QStringLiteral("Show in Folder"));
    ASSERT_TRUE(waitUntil([&] { return !desktop.opened.isEmpty(); }));
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(folder())});
    EXPECT_EQ(fileManager.calls, 2);

    // Nobody owns the name any more: the folder opens as well.
    ASSERT_TRUE(service.unregisterService(QString::fromLatin1(FileManagerReveal::kService)));
    rightClick(centreOf(5));
    ASSERT_TRUE(waitUntil([&] { return menu() && menu()->isVisible(); }));
    choose(QStringLiteral("Show in Folder"));
    ASSERT_TRUE(waitUntil([&] { return desktop.opened.size() == 2; }));
    EXPECT_EQ(desktop.opened.back(), QUrl::fromLocalFile(folder()));
    EXPECT_EQ(fileManager.calls, 2);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

} // namespace
} // namespace vesk

#include "ThumbnailStripX11Test.moc"

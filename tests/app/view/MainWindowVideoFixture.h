#pragma once

#include "MainWindowViewFixture.h"

#include "PatternMovie.h"
#include "support/FakeFileManager.h"
#include "support/PrivateSessionBus.h"
#include "support/ScreenGrab.h"
#include "support/XTestInput.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class CanvasContainerView;
class VideoEditorView;

namespace test {

// The main window with a recording in its video editor, the editor's commands bound as the
// application binds them, and a file manager of the test's own on a bus of its own that
// records what the commands show in it.
class MainWindowVideoFixture : public MainWindowViewFixture {
public:
    void SetUp() override;
    void TearDown() override;

    CanvasContainerView& container();
    VideoEditorView* editor();

    // A pattern recording (`clip`, 6 s of 320 × 240 by default) as entry 0 (newest, opened
    // first) and an image as entry 1; the window shown with the recording in the editor.
    void openRecording(const std::function<void()>& beforeShow = {}, std::optional<PatternMovieSettings> clip = {});
    // Until the preview's layout pass has placed the picture in the editor's current size.
    void waitForPreview();
    // The frame number the editor's preview shows, read from the screen.
    std::optional<int> shownFrame();
    // Types the key and waits until the application has handled it: a lone Shift sent
    // after it arrives after it (the server keeps the order), and nothing here acts on Shift.
    void key(std::uint32_t keysym, Qt::KeyboardModifiers modifiers = {});
    // Plays on until the playhead passes `position`, a frame of clock at a time. A started
    // player holds its clock until its first frame is decoded, which on a loaded machine can
    // outlast any fixed amount of clock the test moves.
    bool playPast(double position);
    // Clicks `button` (right for a context menu) at `at` and then, in the menu that opens,
    // the item titled with each of `titles` in turn (a submenu's title, then its item).
    // False when a menu or an item did not show.
    bool chooseFromMenu(QPointF at, const QStringList& titles, Qt::MouseButton button = Qt::RightButton);

    // Until `object` is gone: a switch deletes what it replaces later, which only an
    // event loop does on its own.
    template <typename T>
    static bool gone(const QPointer<T>& object);

    XTestInput input;
    ScreenGrab grab;
    PrivateSessionBus bus;
    std::unique_ptr<FakeFileManager> fileManager;
};

bool goneAfterDeferredDeletes(const std::function<bool()>& isGone);

template <typename T>
bool MainWindowVideoFixture::gone(const QPointer<T>& object) {
    return goneAfterDeferredDeletes([&] { return object.isNull(); });
}

} // namespace test
} // namespace vesk

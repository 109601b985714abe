#pragma once

#include "capture/CaptureGeometry.h"
#include "capture/picker/SourcePickerEntries.h"
#include "capture/picker/SourcePickerOutcome.h"
#include "capture/picker/SourcePickerSelection.h"
#include "platform/ScreenSource.h"
#include "platform/WindowThumbnailSource.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vesk {

class ApplicationNames;

// What a picker session reads the desktop through. current() gathers it on the GUI
// thread; tests hand in stand-ins.
struct SourcePickerEnvironment {
    // The displays and windows. Without one (Wayland) the displays come from `screens`
    // and no window is listed.
    std::shared_ptr<ScreenSource> screenSource;
    // Thumbnails and window icons; none: tiles show symbols and theme icons.
    std::shared_ptr<WindowThumbnailSource> thumbnails;
    std::vector<ScreenSnapshot> screens;
    double mainScreenHeight = 0;
    // Our own windows and process, never offered.
    std::set<std::uint32_t> ownWindows;
    std::optional<std::int64_t> ownPid;
    const ApplicationNames* names = nullptr;
    // An icon for a window class from the icon theme, asked on the GUI thread for windows
    // that name no icon themselves; may be empty.
    std::function<QImage(const QString& windowClass)> themeIcon;

    static SourcePickerEnvironment current();
};

// The model of one "Pick a Source" session: the displays and the pickable windows, their
// thumbnails, the search over the windows and the highlighted tile. Widget-free; lives on
// the GUI thread. The lists are read once per session, off the GUI thread, and the
// thumbnails then arrive one by one as they are taken.
class SourcePickerModel : public QObject {
    Q_OBJECT
public:
    // The long side of a thumbnail in pixels, and how many windows get one.
    static constexpr int kThumbMaxDim = 320;
    static constexpr int kWindowThumbCap = 24;
    // Windows smaller than this (logical pixels) are not worth recording.
    static constexpr int kMinimumWidth = 240;
    static constexpr int kMinimumHeight = 180;

    explicit SourcePickerModel(SourcePickerEnvironment environment, QObject* parent = nullptr);
    ~SourcePickerModel() override;

    const std::vector<DisplayEntry>& displays() const { return m_displays; }
    const std::vector<WindowEntry>& windows() const { return m_windows; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    // Whether this desktop lets us list windows at all (not under Wayland).
    bool listsWindows() const { return m_environment.screenSource != nullptr; }

    QString searchText() const { return m_searchText; }
    // Every assignment re-derives the selection.
    void setSearchText(const QString& text);
    std::optional<SourcePickerSelection> selected() const { return m_selected; }
    void setSelected(std::optional<SourcePickerSelection> selection);
    bool isFloating() const { return m_isFloating; }
    void setIsFloating(bool floating);
    int searchFocusRequest() const { return m_searchFocusRequest; }
    void requestSearchFocus();

    // Reads the lists, publishes them with a selection, then starts the thumbnails.
    void load();
    std::vector<WindowEntry> filteredWindows() const;
    void syncSelection();
    std::optional<SourcePickerResult> resolvedSelection() const;
    // What picking `selection` gives: a display of the list, or a window the search shows.
    std::optional<SourcePickerResult> resultFor(const SourcePickerSelection& selection) const;
    // Thumbnails asked for and not in yet.
    int pendingThumbnails() const { return m_pendingThumbnails; }

    // Thumbnail sizes in pixels for a display or a window of the given logical size.
    static QSize displayThumbnailSize(double width, double height);
    static QSize windowThumbnailSize(double width, double height);

signals:
    void displaysChanged();
    void windowsChanged();
    void isLoadingChanged(bool loading);
    void errorMessageChanged();
    void searchTextChanged(const QString& text);
    void selectedChanged();
    void isFloatingChanged(bool floating);
    void searchFocusRequestChanged(int request);
    // The last thumbnail of the load is in (or failed).
    void thumbnailsFinished();

private:
    struct Loaded;
    static Loaded readLists(const SourcePickerEnvironment& environment);
    void publish(Loaded loaded);
    void startThumbnails(const std::vector<QRect>& displayAreas);
    void thumbnailDone(bool display, std::uint32_t id, std::optional<QImage> image);
    QString trimmedSearch() const { return m_searchText.trimmed(); }

    SourcePickerEnvironment m_environment;
    std::vector<DisplayEntry> m_displays;
    std::vector<WindowEntry> m_windows;
    bool m_isLoading = true;
    std::optional<QString> m_errorMessage;
    QString m_searchText;
    std::optional<SourcePickerSelection> m_selected;
    bool m_isFloating = false;
    int m_searchFocusRequest = 0;
    int m_pendingThumbnails = 0;
    // Last: destroyed first, so that no task outlives the members it reports into.
    QThreadPool m_pool;
};

} // namespace vesk

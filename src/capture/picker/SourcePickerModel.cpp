/*
 * Fills the source picker with displays and windows, keeps its selection in step with the search,
 * and turns the selection into a result. A load reads the lists on a pool thread from a copy of
 * the environment, then publishes them on the GUI thread, which picks a first selection and starts
 * the thumbnails. Each thumbnail is made on the pool too and comes back through a queued call. The
 * lists, the selection and the count of pending thumbnails are therefore touched on the GUI thread
 * alone, and need no lock.
 */
#include "capture/picker/SourcePickerModel.h"

#include "capture/ApplicationNames.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "recording/values/RecordingGeometry.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace vesk {

// What one read brings from the worker to publish(). displayAreas runs parallel to displays and
// windowClasses to windows, so entries must be added in pairs. When error is set, the lists are
// empty and are not used.
struct SourcePickerModel::Loaded {
    std::optional<Error> error;
    std::vector<DisplayEntry> displays;
    // Device pixels of each display, for its grab.
    std::vector<QRect> displayAreas;
    std::vector<WindowEntry> windows;
    // Window classes, for theme icons of windows that name none.
    std::vector<QString> windowClasses;
};

namespace {

// Types that belong to the desktop shell or are transient parts of another window. Of
// the types EWMH defines, only normal, dialog and utility windows are offered; `other`
// stands for tooltips, combo lists and drag icons.
bool isShellOrTransient(WindowType type) {
    // There is no default case, so that the compiler can warn when a window type is added; a type
    // not listed here would count as an ordinary window.
    switch (type) {
    case WindowType::dock:
    case WindowType::desktop:
    case WindowType::notification:
    case WindowType::menu:
    case WindowType::splash:
    case WindowType::toolbar:
    case WindowType::other:
        return true;
    case WindowType::normal:
    case WindowType::dialog:
    case WindowType::utility:
        break;
    }
    return false;
}

// Stands in for the screen source's display list when there is none. The origin stays as Qt gives
// it, and only the size is scaled to device pixels: 1280 x 720 at a ratio of 1.5 becomes 1920 x
// 1080.
std::vector<DisplayScreen> displaysFromScreens(const std::vector<ScreenSnapshot>& screens) {
    std::vector<DisplayScreen> out;
    for (const ScreenSnapshot& s : screens) {
        DisplayInfo info;
        info.id = displayIdForName(s.name.toUtf8());
        info.name = s.name;
        info.devicePixelRatio = s.devicePixelRatio;
        info.geometry = QRect(s.geometry.topLeft(), (QSizeF(s.geometry.size()) * s.devicePixelRatio).toSize());
        out.push_back({info, s});
    }
    return out;
}

} // namespace

SourcePickerModel::SourcePickerModel(SourcePickerEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
    // The server answers one request at a time anyway; a few threads keep it busy while
    // each scales its picture.
    m_pool.setMaxThreadCount(4);
}

SourcePickerModel::~SourcePickerModel() {
    // Thumbnails not yet started are not wanted any more; running ones finish into a
    // queued call that finds the model gone.
    m_pool.clear();
    // Blocks until the running tasks have returned. They hold copies and shared pointers, not the
    // model's members, so they can finish while it is being destroyed.
    m_pool.waitForDone();
}

// The width is fixed and the height follows the proportions: 1920 x 1080 gives 0.5625 of
// kThumbMaxDim, while an upright display becomes taller than kThumbMaxDim. Sides below 1 count as
// 1, which avoids a division by zero.
QSize SourcePickerModel::displayThumbnailSize(double width, double height) {
    const int h = std::max(1, int(std::max(1.0, height) / std::max(1.0, width) * kThumbMaxDim));
    return QSize(kThumbMaxDim, h);
}

// Here the longer side gets kThumbMaxDim, so that the picture fits a square: 800 x 1200 has the
// aspect 0.667 and becomes two thirds as wide as it is high.
QSize SourcePickerModel::windowThumbnailSize(double width, double height) {
    const double aspect = std::max(1.0, width) / std::max(1.0, height);
    if (aspect >= 1)
        return QSize(kThumbMaxDim, std::max(1, int(kThumbMaxDim / aspect)));
    return QSize(std::max(1, int(kThumbMaxDim * aspect)), kThumbMaxDim);
}

// Runs on a pool thread and may use nothing but `env`. If either list fails, the whole read fails;
// without a screen source there are displays from Qt's screens and no windows.
SourcePickerModel::Loaded SourcePickerModel::readLists(const SourcePickerEnvironment& env) {
    Loaded out;
    std::vector<DisplayScreen> displays;
    std::vector<WindowInfo> windows;
    if (env.screenSource) {
        auto listed = env.screenSource->displays();
        if (!listed) {
            out.error = listed.error();
            return out;
        }
        auto windowList = env.screenSource->windows();
        if (!windowList) {
            out.error = windowList.error();
            return out;
        }
        displays = CaptureGeometry::pairDisplays(*listed, env.screens);
        windows = std::move(*windowList);
    } else {
        displays = displaysFromScreens(env.screens);
    }

    int position = 0;
    for (const DisplayScreen& d : displays) {
        const QRectF frame = d.logicalFrame();
        const int width = int(std::lround(frame.width()));
        const int height = int(std::lround(frame.height()));
        DisplayEntry entry;
        entry.id = d.display.id;
        entry.title = localized("Display") + QLatin1Char(' ') + QString::number(++position) + QStringLiteral("  ")
                      + QString::number(width) + QChar(0x00D7) + QString::number(height);
        entry.width = width;
        entry.height = height;
        entry.screenFrame = frame;
        out.displays.push_back(std::move(entry));
        out.displayAreas.push_back(d.display.geometry);
    }

    for (const WindowInfo& w : windows) {
        // An owner we can name stands for an application behind the window.
        if (!w.pid && w.appClass.isEmpty())
            continue;
        // Windows are measured in the logical pixels of their display, since the minimum size is
        // logical too. Without displays the frame is taken unscaled and the display id stays 0.
        const std::size_t index = displays.empty() ? 0 : CaptureGeometry::displayIndexForWindow(w.frame, displays, 0);
        const QRectF frame = displays.empty() ? QRectF(w.frame) : displays[index].toLogical(w.frame);
        // A small tolerance: a logical size computed through a fractional scale may land
        // a hair below the whole number it stands for.
        if (frame.width() < kMinimumWidth - 1e-6 || frame.height() < kMinimumHeight - 1e-6)
            continue;
        if (isShellOrTransient(w.type))
            continue;
        // An unset own pid has to be ruled out first: it would equal the missing pid of a window
        // that names none, and that window would be dropped.
        if ((env.ownPid && w.pid == env.ownPid) || env.ownWindows.contains(w.id))
            continue;
        const QString name = w.appClass.isEmpty() ? QStringLiteral("?")
                             : env.names        ? env.names->nameForClass(w.appClass)
                                                : w.appClass;
        WindowEntry entry;
        entry.id = w.id;
        entry.title = w.title.isEmpty() ? name : name + QStringLiteral(" \u2014 ") + w.title;
        entry.displayId = displays.empty() ? 0 : displays[index].display.id;
        entry.frameSize = frame.size();
        // A window without an icon of its own keeps appIcon empty, which is the sign for publish()
        // to try the theme.
        if (env.thumbnails) {
            QImage icon = env.thumbnails->windowIcon(w.id, 64);
            if (!icon.isNull())
                entry.appIcon = std::move(icon);
        }
        out.windows.push_back(std::move(entry));
        out.windowClasses.push_back(w.appClass);
    }
    return out;
}

// Returns at once; the lists arrive later through publish(). The previous lists and selection stay
// in place until then, and also when the read fails.
void SourcePickerModel::load() {
    if (!m_isLoading) {
        m_isLoading = true;
        emit isLoadingChanged(true);
    }
    if (m_errorMessage) {
        m_errorMessage.reset();
        emit errorMessageChanged();
    }
    QPointer<SourcePickerModel> self(this);
    m_pool.start([self, env = m_environment] {
        Loaded loaded = readLists(env);
        // The call is posted to the application object, which outlives the picker, and `self` is
        // tested only there, on the GUI thread. Testing it on the worker would race with the
        // model's destruction.
        QMetaObject::invokeMethod(
            qApp,
            [self, loaded = std::move(loaded)]() mutable {
                if (self)
                    self->publish(std::move(loaded));
            },
            Qt::QueuedConnection);
    });
}

void SourcePickerModel::publish(Loaded loaded) {
    if (loaded.error) {
        AppLogger::log(QStringLiteral("[SourcePicker] Failed to load shareable content: ") + describeErrorChain(*loaded.error),
                       LogLevel::error);
        // The user sees the outermost description only; the log line above has the full chain.
        m_errorMessage = loaded.error->description;
        emit errorMessageChanged();
        m_isLoading = false;
        emit isLoadingChanged(false);
        return;
    }
    // Theme icons wait until this point because they go through QIcon and QPixmap, which belong on
    // the GUI thread. Windows that brought an icon are left alone.
    if (m_environment.themeIcon) {
        for (std::size_t i = 0; i < loaded.windows.size(); ++i) {
            if (loaded.windows[i].appIcon || loaded.windowClasses[i].isEmpty())
                continue;
            QImage icon = m_environment.themeIcon(loaded.windowClasses[i]);
            if (!icon.isNull())
                loaded.windows[i].appIcon = std::move(icon);
        }
    }
    m_displays = std::move(loaded.displays);
    emit displaysChanged();
    m_windows = std::move(loaded.windows);
    emit windowsChanged();
    // A fresh list gets a fresh selection, whatever the search says.
    if (!m_displays.empty())
        setSelected(SourcePickerSelection::display(m_displays.front().id));
    else if (!m_windows.empty())
        setSelected(SourcePickerSelection::window(m_windows.front().id));
    else
        setSelected(std::nullopt);
    // Loading ends before the thumbnails start: the lists can be used at once and the pictures
    // fill in afterwards.
    m_isLoading = false;
    emit isLoadingChanged(false);
    startThumbnails(loaded.displayAreas);
}

// displayAreas[i] must belong to m_displays[i], so this has to follow the publishing of the same
// read. Without a thumbnail source it returns without emitting thumbnailsFinished.
void SourcePickerModel::startThumbnails(const std::vector<QRect>& displayAreas) {
    const std::shared_ptr<WindowThumbnailSource> source = m_environment.thumbnails;
    if (!source)
        return;
    QPointer<SourcePickerModel> self(this);
    auto report = [self](bool display, std::uint32_t id, std::optional<QImage> image) {
        QMetaObject::invokeMethod(
            qApp,
            [self, display, id, image = std::move(image)]() mutable {
                if (self)
                    self->thumbnailDone(display, id, std::move(image));
            },
            Qt::QueuedConnection);
    };
    // Windows beyond the cap stay in the list without a thumbnail. The count is set before any
    // task starts and each task reports once, failed or not: 2 displays and 3 windows wait for 5
    // reports.
    const std::size_t windowCount = std::min<std::size_t>(m_windows.size(), kWindowThumbCap);
    m_pendingThumbnails = int(m_displays.size() + windowCount);
    for (std::size_t i = 0; i < m_displays.size(); ++i) {
        const DisplayEntry& d = m_displays[i];
        const QSize size = displayThumbnailSize(d.width, d.height);
        m_pool.start([source, report, id = d.id, area = displayAreas[i], size] {
            auto image = source->displayThumbnail(area, size);
            if (!image)
                AppLogger::log(QStringLiteral("[SourcePicker] Display thumbnail failed id=") + QString::number(id)
                                   + QStringLiteral(": ") + describeErrorChain(image.error()),
                               LogLevel::warning);
            report(true, id, image ? std::optional<QImage>(std::move(*image)) : std::nullopt);
        });
    }
    for (std::size_t i = 0; i < windowCount; ++i) {
        const WindowEntry& w = m_windows[i];
        const QSize size = windowThumbnailSize(w.frameSize.width(), w.frameSize.height());
        m_pool.start([source, report, id = w.id, size] {
            auto image = source->windowThumbnail(id, size);
            // Minimised windows and those on other desktops have no contents to read, and
            // a window may close while the picker is open: its tile shows the icon.
            if (!image)
                AppLogger::log(QStringLiteral("[SourcePicker] Window thumbnail unavailable id=") + QString::number(id)
                                   + QStringLiteral(": ") + describeErrorChain(image.error()),
                               LogLevel::debug);
            report(false, id, image ? std::optional<QImage>(std::move(*image)) : std::nullopt);
        });
    }
    // With no task to report back, the end has to be announced here.
    if (m_pendingThumbnails == 0)
        emit thumbnailsFinished();
}

// Entries are found by id, not by index, because another load may have replaced the lists
// meanwhile. A picture whose entry is gone is dropped but still counted below.
void SourcePickerModel::thumbnailDone(bool display, std::uint32_t id, std::optional<QImage> image) {
    if (image) {
        if (display) {
            auto it = std::find_if(m_displays.begin(), m_displays.end(), [&](const DisplayEntry& d) { return d.id == id; });
            if (it != m_displays.end()) {
                it->thumbnail = std::move(*image);
                emit displaysChanged();
            }
        } else {
            auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const WindowEntry& w) { return w.id == id; });
            if (it != m_windows.end()) {
                it->thumbnail = std::move(*image);
                emit windowsChanged();
            }
        }
    }
    if (m_pendingThumbnails > 0 && --m_pendingThumbnails == 0)
        emit thumbnailsFinished();
}

// Returns copies in list order. The title includes the application's name, so both "edit" and
// "NOTES" find "Editor — notes.txt".
std::vector<WindowEntry> SourcePickerModel::filteredWindows() const {
    const QString query = trimmedSearch();
    if (query.isEmpty())
        return m_windows;
    std::vector<WindowEntry> out;
    for (const WindowEntry& w : m_windows)
        if (w.title.contains(query, Qt::CaseInsensitive))
            out.push_back(w);
    return out;
}

void SourcePickerModel::setSearchText(const QString& text) {
    if (text != m_searchText) {
        m_searchText = text;
        emit searchTextChanged(text);
    }
    // Runs for an unchanged text as well, so setting the same search again moves the selection
    // back to the first match.
    syncSelection();
}

// With a search, the first matching window is selected, or nothing when none matches. Once the
// search is blank, an existing selection stays, so a window found by searching remains selected;
// only an empty one falls back to the first display, then the first window.
void SourcePickerModel::syncSelection() {
    if (!trimmedSearch().isEmpty()) {
        const std::vector<WindowEntry> matches = filteredWindows();
        setSelected(matches.empty() ? std::nullopt : std::optional(SourcePickerSelection::window(matches.front().id)));
        return;
    }
    if (m_selected)
        return;
    if (!m_displays.empty())
        setSelected(SourcePickerSelection::display(m_displays.front().id));
    else if (!m_windows.empty())
        setSelected(SourcePickerSelection::window(m_windows.front().id));
}

void SourcePickerModel::setSelected(std::optional<SourcePickerSelection> selection) {
    if (selection == m_selected)
        return;
    m_selected = selection;
    emit selectedChanged();
}

void SourcePickerModel::setIsFloating(bool floating) {
    if (floating == m_isFloating)
        return;
    m_isFloating = floating;
    emit isFloatingChanged(floating);
}

// A counter instead of a flag: every request changes the value, so a repeated one is noticed
// without anyone resetting it.
void SourcePickerModel::requestSearchFocus() {
    ++m_searchFocusRequest;
    emit searchFocusRequestChanged(m_searchFocusRequest);
}

// Looks the selection up in the current lists, so it can give nothing although something is
// selected.
std::optional<SourcePickerResult> SourcePickerModel::resolvedSelection() const {
    return m_selected ? resultFor(*m_selected) : std::nullopt;
}

std::optional<SourcePickerResult> SourcePickerModel::resultFor(const SourcePickerSelection& selection) const {
    if (selection.kind == SourcePickerSelection::Kind::window) {
        // Only what the search lets the user see can be picked.
        for (const WindowEntry& w : filteredWindows())
            if (w.id == selection.id)
                return SourcePickerResult{SourcePickerResult::Window{w.id, w.displayId}};
        return std::nullopt;
    }
    // The search does not narrow displays. The entry's frame has y down; the result carries it
    // flipped by the main screen's height.
    for (const DisplayEntry& d : m_displays)
        if (d.id == selection.id)
            return SourcePickerResult{SourcePickerResult::Display{
                d.id, RecordingGeometry::flipVertically(d.screenFrame, m_environment.mainScreenHeight)}};
    return std::nullopt;
}

} // namespace vesk

#pragma once

#include "app/model/EditorMode.h"
#include "video/effects/model/VideoPanelActions.h"

#include <QDBusConnection>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace vesk {

class VideoEditorVM;

// The window the actions' sheets and dialogs belong to, asked for when an action starts.
using SheetHost = std::function<QWidget*()>;

// The application's active window, else `mainWindow` (when given and still there), else
// an empty window made for the purpose and kept for the run.
QWidget* sheetWindow(QWidget* mainWindow);

// The eight commands of the video editor's side panel, bound to `vm`. The commands hold
// the editor weakly: one invoked after the editor has closed does nothing, and work it
// started drops its result when the editor has gone meanwhile. Files are shown in the
// file manager that answers on `bus`.
VideoPanelActions makeVideoPanelActions(std::shared_ptr<VideoEditorVM> vm, SheetHost sheetHost,
                                        QDBusConnection bus = QDBusConnection::sessionBus());

// The commands of the video editor pages the canvas container makes: those of `vm` when
// it is the editor that `shownMode` gives (the main window's current editor), bound as
// the side panel's are, their sheets on the application's active window; none for any
// other editor.
using EditorPageActions = std::function<std::optional<VideoPanelActions>(VideoEditorVM& vm)>;
EditorPageActions editorPageActions(std::function<const EditorMode&()> shownMode,
                                    QDBusConnection bus = QDBusConnection::sessionBus());

// "<movie name>-edited.mp4" beside the movie.
QString proposedExportPath(const QString& sourcePath);

} // namespace vesk

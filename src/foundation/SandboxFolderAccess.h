#pragma once

#include "foundation/FolderPicker.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vesk {

class Cfg;
class Defaults;
class NotificationHub;

// The operations around folders the user chooses: picking a new save folder for the
// library and announcing it, the folder of the last "Save As", and whether a file lies
// inside a folder. The save folder itself lives in Cfg::saveDirectory.
//
// Used on the GUI thread only.
class SandboxFolderAccess : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLastSaveAsDirectoryKey = "vesk.lastSaveAsDirectoryPath";

    // Works on Cfg::shared() and NotificationHub::shared(); the interface layer installs
    // the folder picker at start-up.
    static SandboxFolderAccess& shared();

    SandboxFolderAccess(Cfg& cfg, NotificationHub& hub, QObject* parent = nullptr);

    // Not owned; must outlive this object or be replaced by nullptr.
    void setFolderPicker(FolderPicker* picker) { m_picker = picker; }

    // Shows the user why a chosen folder was refused: the folder and the reason. Installed
    // by the interface layer with the picker; without one the refusal is only logged.
    using RefusalAlert = std::function<void(const QString& folder, const QString& reason)>;
    void setRefusalAlert(RefusalAlert alert) { m_refusalAlert = std::move(alert); }

    // Lets the user choose a new save folder without blocking the GUI thread. `done`
    // receives true when a folder was chosen (even the current one) and false when the
    // chooser was cancelled or the folder was refused. A different folder becomes
    // Cfg::saveDirectory and "veskSaveDirectoryChanged" is posted with its path as object
    // before `done` runs. A folder this user cannot create files in is refused with the
    // refusal alert and changes nothing: every later capture would fail in it.
    void chooseSaveDirectory(std::function<void(bool picked)> done);

    // Why files cannot be created in `folder` (a file is made there and removed again), or
    // nothing when they can.
    static std::optional<QString> writeProblem(const QString& folder);

    // Shows the picker with `prompt`, opened in startDirectory(); `done` runs exactly once.
    void pickFolder(const QString& prompt, FolderPicker::Completion done);

    // "vesk" inside the Pictures folder when that exists, else the Pictures folder.
    static std::optional<QString> startDirectory();

    // The folder stored under "vesk.lastSaveAsDirectoryPath" as an absolute path; absent
    // when missing or empty. The folder need not exist.
    static std::optional<QString> lastSaveAsDirectory(const Defaults& defaults);

    // Whether `file` is `folder` or lies below it, after resolving symbolic links (as far
    // as the paths exist) and "." and ".." components; components compare exactly.
    // A path through a link that leads nowhere lies inside nothing.
    static bool isURL(const QString& file, const QString& folder);

private:
    Cfg& m_cfg;
    NotificationHub& m_hub;
    FolderPicker* m_picker = nullptr;
    RefusalAlert m_refusalAlert;
};

} // namespace vesk

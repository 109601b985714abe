#pragma once

#include "foundation/AppearanceMode.h"
#include "foundation/EditorCommandKind.h"
#include "foundation/ToolKind.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>

namespace vesk {

class AppearanceApplier;
class CrashReportScheduler;
class Defaults;
class LibraryPruneControl;

// Raw value of a tool or command -> one-letter key; an empty letter disables the key.
using ShortcutOverrides = std::map<QString, QString>;

// The user's settings for the whole application. Each setting is a property with a
// change signal; every assignment writes the new value at once to the defaults under
// "vesk.<property name>" and runs the setting's change action (library pruning, crash-log
// scheduling, appearance). The change signal fires only when the value differs.
//
// Used on the GUI thread only.
class Cfg : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool copyToClipboard READ copyToClipboard WRITE setCopyToClipboard NOTIFY copyToClipboardChanged)
    Q_PROPERTY(bool showMenuBarIcon READ showMenuBarIcon WRITE setShowMenuBarIcon NOTIFY showMenuBarIconChanged)
    Q_PROPERTY(bool autoSendCrashDebugLogs READ autoSendCrashDebugLogs WRITE setAutoSendCrashDebugLogs NOTIFY autoSendCrashDebugLogsChanged)
    Q_PROPERTY(qint64 historyMaxCount READ historyMaxCount WRITE setHistoryMaxCount NOTIFY historyMaxCountChanged)
    Q_PROPERTY(QString filenameTemplate READ filenameTemplate WRITE setFilenameTemplate NOTIFY filenameTemplateChanged)
    Q_PROPERTY(QString saveDirectory READ saveDirectory WRITE setSaveDirectory NOTIFY saveDirectoryChanged)
    Q_PROPERTY(bool recordSystemAudio READ recordSystemAudio WRITE setRecordSystemAudio NOTIFY recordSystemAudioChanged)
    Q_PROPERTY(bool recordMicrophone READ recordMicrophone WRITE setRecordMicrophone NOTIFY recordMicrophoneChanged)
    Q_PROPERTY(bool recordWebcam READ recordWebcam WRITE setRecordWebcam NOTIFY recordWebcamChanged)
    Q_PROPERTY(bool recordWebcamSeparateFile READ recordWebcamSeparateFile WRITE setRecordWebcamSeparateFile NOTIFY recordWebcamSeparateFileChanged)
    Q_PROPERTY(bool recordCursorTrail READ recordCursorTrail WRITE setRecordCursorTrail NOTIFY recordCursorTrailChanged)
    Q_PROPERTY(bool recordClickRipple READ recordClickRipple WRITE setRecordClickRipple NOTIFY recordClickRippleChanged)
    Q_PROPERTY(std::optional<QString> selectedMicDeviceId READ selectedMicDeviceId WRITE setSelectedMicDeviceId NOTIFY selectedMicDeviceIdChanged)
    Q_PROPERTY(std::optional<QString> selectedCameraDeviceId READ selectedCameraDeviceId WRITE setSelectedCameraDeviceId NOTIFY selectedCameraDeviceIdChanged)
    Q_PROPERTY(QString webcamPosition READ webcamPosition WRITE setWebcamPosition NOTIFY webcamPositionChanged)
    Q_PROPERTY(double webcamScale READ webcamScale WRITE setWebcamScale NOTIFY webcamScaleChanged)
    Q_PROPERTY(QString videoCodec READ videoCodec WRITE setVideoCodec NOTIFY videoCodecChanged)
    Q_PROPERTY(QString recordQuality READ recordQuality WRITE setRecordQuality NOTIFY recordQualityChanged)
    Q_PROPERTY(int recordFps READ recordFps WRITE setRecordFps NOTIFY recordFpsChanged)
    Q_PROPERTY(vesk::AppearanceMode appearanceMode READ appearanceMode WRITE setAppearanceMode NOTIFY appearanceModeChanged)
    Q_PROPERTY(vesk::ShortcutOverrides shortcutOverrides READ shortcutOverrides WRITE setShortcutOverrides NOTIFY shortcutOverridesChanged)
    Q_PROPERTY(vesk::ShortcutOverrides commandShortcutOverrides READ commandShortcutOverrides WRITE setCommandShortcutOverrides NOTIFY commandShortcutOverridesChanged)

public:
    static constexpr const char* kFilenameTemplateDefault = "vesk-{yyyyMMdd-HHmmss-SSS}";
    static constexpr double kWebcamScaleDefault = 0.2;
    static constexpr int kRecordFpsDefault = 15;

    // The shared settings over the shared defaults, with the save folder they store.
    static Cfg& shared();

    // Reads every setting from `defaults` (registering the defaults first). A given save
    // folder is used as is and not stored.
    Cfg(Defaults& defaults, std::optional<QString> saveDirectory, QObject* parent = nullptr);

    // "vesk." followed by the property name.
    static QString key(const char* property);
    // The user's Pictures folder, else "Pictures" in the home folder.
    static QString picturesFolder();

    Defaults& defaults() const { return m_defaults; }

    // Subsystems that act on some changes register here; each must outlive Cfg or
    // unregister by passing nullptr. Without one, the change only writes its key.
    void setLibraryPruneControl(LibraryPruneControl* control) { m_pruneControl = control; }
    void setCrashReportScheduler(CrashReportScheduler* scheduler) { m_crashReports = scheduler; }
    CrashReportScheduler* crashReportScheduler() const { return m_crashReports; }
    void setAppearanceApplier(AppearanceApplier* applier) { m_appearanceApplier = applier; }

    bool copyToClipboard() const { return m_copyToClipboard; }
    bool showMenuBarIcon() const { return m_showMenuBarIcon; }
    bool autoSendCrashDebugLogs() const { return m_autoSendCrashDebugLogs; }
    qint64 historyMaxCount() const { return m_historyMaxCount; }
    QString filenameTemplate() const { return m_filenameTemplate; }
    QString saveDirectory() const { return m_saveDirectory; }
    bool recordSystemAudio() const { return m_recordSystemAudio; }
    bool recordMicrophone() const { return m_recordMicrophone; }
    bool recordWebcam() const { return m_recordWebcam; }
    bool recordWebcamSeparateFile() const { return m_recordWebcamSeparateFile; }
    bool recordCursorTrail() const { return m_recordCursorTrail; }
    bool recordClickRipple() const { return m_recordClickRipple; }
    std::optional<QString> selectedMicDeviceId() const { return m_selectedMicDeviceId; }
    std::optional<QString> selectedCameraDeviceId() const { return m_selectedCameraDeviceId; }
    QString webcamPosition() const { return m_webcamPosition; }
    double webcamScale() const { return m_webcamScale; }
    QString videoCodec() const { return m_videoCodec; }
    QString recordQuality() const { return m_recordQuality; }
    int recordFps() const { return m_recordFps; }
    AppearanceMode appearanceMode() const { return m_appearanceMode; }
    ShortcutOverrides shortcutOverrides() const { return m_shortcutOverrides; }
    ShortcutOverrides commandShortcutOverrides() const { return m_commandShortcutOverrides; }

    void setCopyToClipboard(bool value);
    void setShowMenuBarIcon(bool value);
    void setAutoSendCrashDebugLogs(bool value);
    void setHistoryMaxCount(qint64 value);
    void setFilenameTemplate(const QString& value);
    // The folder is neither created nor checked here.
    void setSaveDirectory(const QString& value);
    void setRecordSystemAudio(bool value);
    void setRecordMicrophone(bool value);
    void setRecordWebcam(bool value);
    void setRecordWebcamSeparateFile(bool value);
    void setRecordCursorTrail(bool value);
    void setRecordClickRipple(bool value);
    void setSelectedMicDeviceId(const std::optional<QString>& value);
    void setSelectedCameraDeviceId(const std::optional<QString>& value);
    void setWebcamPosition(const QString& value);
    void setWebcamScale(double value);
    void setVideoCodec(const QString& value);
    void setRecordQuality(const QString& value);
    void setRecordFps(int value);
    void setAppearanceMode(AppearanceMode value);
    void setShortcutOverrides(const ShortcutOverrides& value);
    void setCommandShortcutOverrides(const ShortcutOverrides& value);

    // The effective key letter of a tool or command: the override when there is one
    // (absent when it is empty), else the default letter.
    std::optional<QString> shortcut(ToolKind tool) const;
    std::optional<QString> commandShortcut(EditorCommandKind command) const;
    // The first tool (in declared order), or the command, whose effective letter equals
    // the upper-cased key exactly.
    std::optional<ToolKind> toolForShortcut(const QString& key) const;
    std::optional<EditorCommandKind> commandForShortcut(const QString& key) const;

    // The JSON form the override dictionaries are stored in; absent when the dictionary
    // cannot be encoded (text that is not valid Unicode).
    static std::optional<QByteArray> encodeOverrides(const ShortcutOverrides& overrides);
    // Absent when the data is not a JSON object of strings.
    static std::optional<ShortcutOverrides> decodeOverrides(const QByteArray& data);

signals:
    void copyToClipboardChanged(bool value);
    void showMenuBarIconChanged(bool value);
    void autoSendCrashDebugLogsChanged(bool value);
    void historyMaxCountChanged(qint64 value);
    void filenameTemplateChanged(const QString& value);
    void saveDirectoryChanged(const QString& value);
    void recordSystemAudioChanged(bool value);
    void recordMicrophoneChanged(bool value);
    void recordWebcamChanged(bool value);
    void recordWebcamSeparateFileChanged(bool value);
    void recordCursorTrailChanged(bool value);
    void recordClickRippleChanged(bool value);
    void selectedMicDeviceIdChanged(const std::optional<QString>& value);
    void selectedCameraDeviceIdChanged(const std::optional<QString>& value);
    void webcamPositionChanged(const QString& value);
    void webcamScaleChanged(double value);
    void videoCodecChanged(const QString& value);
    void recordQualityChanged(const QString& value);
    void recordFpsChanged(int value);
    void appearanceModeChanged(vesk::AppearanceMode value);
    void shortcutOverridesChanged(const vesk::ShortcutOverrides& value);
    void commandShortcutOverridesChanged(const vesk::ShortcutOverrides& value);

private:
    void registerDefaults();
    void readSettings(std::optional<QString> saveDirectory);
    qint64 readLibrarySize();
    ShortcutOverrides readOverrides(const char* property) const;
    void writeOverrides(const char* property, const ShortcutOverrides& overrides);
    void writeOptionalString(const char* property, const std::optional<QString>& value);
    void applyLibrarySize();

    template <typename T, typename Signal>
    void assign(T& member, const T& value, Signal signal);

    Defaults& m_defaults;
    LibraryPruneControl* m_pruneControl = nullptr;
    CrashReportScheduler* m_crashReports = nullptr;
    AppearanceApplier* m_appearanceApplier = nullptr;

    bool m_copyToClipboard = false;
    bool m_showMenuBarIcon = true;
    bool m_autoSendCrashDebugLogs = true;
    qint64 m_historyMaxCount = 0;
    QString m_filenameTemplate;
    QString m_saveDirectory;
    bool m_recordSystemAudio = true;
    bool m_recordMicrophone = false;
    bool m_recordWebcam = false;
    bool m_recordWebcamSeparateFile = true;
    bool m_recordCursorTrail = false;
    bool m_recordClickRipple = true;
    std::optional<QString> m_selectedMicDeviceId;
    std::optional<QString> m_selectedCameraDeviceId;
    QString m_webcamPosition;
    double m_webcamScale = kWebcamScaleDefault;
    QString m_videoCodec;
    QString m_recordQuality;
    int m_recordFps = kRecordFpsDefault;
    AppearanceMode m_appearanceMode = AppearanceMode::system;
    ShortcutOverrides m_shortcutOverrides;
    ShortcutOverrides m_commandShortcutOverrides;
};

} // namespace vesk

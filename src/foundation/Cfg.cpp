/*
 * Holds the application's settings in memory and mirrors them to the Defaults store. Construction
 * registers fallback values, then loads the members and replaces some unusable values on the way.
 * After that a setter changes its member, emits the signal if the value differs and writes the
 * member to the store; a few also pass the change on to the crash reports, the prune control or
 * the appearance applier. Shortcut lookups consult the override maps first and the built-in
 * letters second.
 */
#include "foundation/Cfg.h"

#include "foundation/AppLogger.h"
#include "foundation/CrashReportScheduler.h"
#include "foundation/Defaults.h"
#include "foundation/JsonParser.h"
#include "foundation/LibraryPruneControl.h"

#include <QDir>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <string>

namespace vesk {
namespace {

using Json = nlohmann::json;

constexpr const char* kLegacyAutoDeleteHistoryKey = "vesk.autoDeleteHistory";
constexpr const char* kSelectedLanguageKey = "vesk.selectedLanguage";
constexpr std::array<int, 6> kRecordFpsChoices{5, 10, 15, 24, 30, 60};

QString latin1(const char* text) { return QString::fromLatin1(text); }

} // namespace

// The instance is created on the first call, and C++ makes that initialisation thread-safe.
// Passing nullopt leaves the save folder to the store or the pictures folder.
Cfg& Cfg::shared() {
    static Cfg instance(Defaults::shared(), std::nullopt);
    return instance;
}

Cfg::Cfg(Defaults& defaults, std::optional<QString> saveDirectory, QObject* parent)
    : QObject(parent), m_defaults(defaults) {
    // This has to come before readSettings(), whose boolean reads carry no fallback of their own.
    registerDefaults();
    // A per-application language choice from earlier versions is dropped at every launch,
    // so the application follows the desktop's languages.
    m_defaults.remove(latin1(kSelectedLanguageKey));
    readSettings(std::move(saveDirectory));
    AppLogger::log(QStringLiteral("[Cfg] copyToClipboard=%1, saveDirectory=%2")
                       .arg(m_copyToClipboard ? QStringLiteral("true") : QStringLiteral("false"), m_saveDirectory),
                   LogLevel::info);
}

// Joins a fixed prefix and the property name, so "recordFps" is stored as "vesk.recordFps".
// Changing either part would cut the setting off from values already stored.
QString Cfg::key(const char* property) { return QStringLiteral("vesk.") + latin1(property); }

QString Cfg::picturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty())
        return pictures;
    return QDir::homePath() + QStringLiteral("/Pictures");
}

// The save folder, the two device ids and both override maps have no entry here, because
// readSettings() gives their absence a meaning of its own.
void Cfg::registerDefaults() {
    m_defaults.registerDefaults({
        {key("copyToClipboard"), false},
        {key("showMenuBarIcon"), true},
        {key("autoSendCrashDebugLogs"), true},
        {key("filenameTemplate"), latin1(kFilenameTemplateDefault)},
        {key("historyMaxCount"), qint64(0)},
        {key("recordSystemAudio"), true},
        {key("recordMicrophone"), false},
        {key("recordWebcam"), false},
        {key("recordWebcamSeparateFile"), true},
        {key("recordCursorTrail"), false},
        {key("recordClickRipple"), true},
        {key("webcamPosition"), QStringLiteral("bottomRight")},
        {key("webcamScale"), kWebcamScaleDefault},
        {key("videoCodec"), QStringLiteral("h264")},
        {key("recordQuality"), QStringLiteral("standard")},
        {key("recordFps"), qint64(kRecordFpsDefault)},
        {key("appearanceMode"), AppearanceModes::toRaw(AppearanceMode::system)},
    });
}

// Assigns the members directly instead of through the setters, so loading emits no change signals.
void Cfg::readSettings(std::optional<QString> saveDirectory) {
    const Defaults& d = m_defaults;
    m_copyToClipboard = d.boolValue(key("copyToClipboard"));
    m_showMenuBarIcon = d.boolValue(key("showMenuBarIcon"));
    m_autoSendCrashDebugLogs = d.boolValue(key("autoSendCrashDebugLogs"));
    m_historyMaxCount = readLibrarySize();
    m_filenameTemplate = d.string(key("filenameTemplate")).value_or(latin1(kFilenameTemplateDefault));

    // Three sources in order: the constructor's argument, the stored folder, then a "vesk" folder
    // inside the pictures folder. The choice is not written back here, so the last one keeps
    // following the desktop's pictures location until setSaveDirectory() stores a folder.
    if (saveDirectory)
        m_saveDirectory = *saveDirectory;
    else if (const auto stored = d.string(key("saveDirectory")))
        m_saveDirectory = *stored;
    else
        m_saveDirectory = picturesFolder() + QStringLiteral("/vesk");

    m_recordSystemAudio = d.boolValue(key("recordSystemAudio"));
    m_recordMicrophone = d.boolValue(key("recordMicrophone"));
    m_recordWebcam = d.boolValue(key("recordWebcam"));
    m_recordWebcamSeparateFile = d.boolValue(key("recordWebcamSeparateFile"));
    m_recordCursorTrail = d.boolValue(key("recordCursorTrail"));
    m_recordClickRipple = d.boolValue(key("recordClickRipple"));
    // An absent key loads as nullopt, the counterpart of writeOptionalString(), which removes the
    // key for nullopt.
    m_selectedMicDeviceId = d.string(key("selectedMicDeviceId"));
    m_selectedCameraDeviceId = d.string(key("selectedCameraDeviceId"));
    m_webcamPosition = d.string(key("webcamPosition")).value_or(QStringLiteral("bottomRight"));

    // An infinite scale is as unusable as a negative one.
    const double scale = d.doubleValue(key("webcamScale"));
    // NaN fails the comparison with 0, so it ends at the default as well.
    m_webcamScale = scale > 0 && std::isfinite(scale) ? scale : kWebcamScaleDefault;

    m_videoCodec = d.string(key("videoCodec")).value_or(QStringLiteral("h264"));
    m_recordQuality = d.string(key("recordQuality")).value_or(QStringLiteral("standard"));

    // Only a stored integer counts: 15.0 or "15" fall back like any other stray value.
    m_recordFps = kRecordFpsDefault;
    // The integer is looked up among the choices before it is narrowed to int, so no number
    // outside the int range reaches the cast. A stored 25 is not in the list and leaves the
    // default standing.
    if (const auto fps = d.object(key("recordFps")))
        if (const qint64* stored = std::get_if<qint64>(&*fps))
            if (std::ranges::find(kRecordFpsChoices, *stored) != kRecordFpsChoices.end())
                m_recordFps = int(*stored);

    // An absent value becomes an empty string and passes through the same fromRaw() check as a
    // stored one; whatever that check rejects becomes the system mode.
    m_appearanceMode = AppearanceModes::fromRaw(d.string(key("appearanceMode")).value_or(QString()))
                           .value_or(AppearanceMode::system);
    m_shortcutOverrides = readOverrides("shortcutOverrides");
    m_commandShortcutOverrides = readOverrides("commandShortcutOverrides");
}

// Gives the history limit, where 0 means unlimited, and folds in the older on/off key. A legacy
// false overrides the count, so a stored 50 becomes 0; a legacy true leaves the 50 as it is.
qint64 Cfg::readLibrarySize() {
    const qint64 stored = m_defaults.integer(key("historyMaxCount"));
    qint64 size = stored < 1 ? 0 : stored;
    const QString legacyKey = latin1(kLegacyAutoDeleteHistoryKey);
    // Presence is tested apart from the value, since only an explicit false may lift the limit.
    if (m_defaults.object(legacyKey)) {
        if (!m_defaults.boolValue(legacyKey)) {
            size = 0;
            AppLogger::log("[Cfg] Migration: legacy autoDeleteHistory=false; historyMaxCount -> 0 (unlimited)",
                           LogLevel::info);
        }
        // Removing the key makes the migration happen once. If it stayed, a legacy false would
        // reset the limit to 0 at every launch.
        m_defaults.remove(legacyKey);
    }
    // The cleaned value goes back to the store, so a stored -5 turns into 0 there too.
    m_defaults.set(key("historyMaxCount"), size);
    return size;
}

// Missing data and data that does not decode both give an empty map, which leaves the built-in
// shortcuts in force.
ShortcutOverrides Cfg::readOverrides(const char* property) const {
    const auto data = m_defaults.data(key(property));
    if (!data)
        return {};
    return decodeOverrides(*data).value_or(ShortcutOverrides{});
}

// Fails as a whole when one key or letter is not valid UTF-16, such as a lone surrogate, which has
// no valid UTF-8 form to put into JSON.
std::optional<QByteArray> Cfg::encodeOverrides(const ShortcutOverrides& overrides) {
    Json object = Json::object();
    for (const auto& [raw, letter] : overrides) {
        if (!QStringView(raw).isValidUtf16() || !QStringView(letter).isValidUtf16())
            return std::nullopt;
        object[raw.toStdString()] = letter.toStdString();
    }
    return QByteArray::fromStdString(object.dump());
}

// All or nothing: one value that is not a string rejects the whole object, so {"a":"X","b":1}
// gives nullopt and not a map with the first entry.
std::optional<ShortcutOverrides> Cfg::decodeOverrides(const QByteArray& data) {
    // A flat object of strings, nothing else.
    const auto root = parseJSON(data);
    if (!root || !root->is_object())
        return std::nullopt;
    ShortcutOverrides overrides;
    for (const auto& [raw, letter] : root->items()) {
        if (!letter.is_string())
            return std::nullopt;
        overrides[QString::fromStdString(raw)] = QString::fromStdString(letter.get<std::string>());
    }
    return overrides;
}

// The setters store and act on the member after this, not on their argument: an observer
// of the signal may already have assigned a corrected value, which must win.
template <typename T, typename Signal>
void Cfg::assign(T& member, const T& value, Signal signal) {
    // Stopping at an equal value also ends the nesting when an observer calls the setter with what
    // is already held. The calling setter still writes the member to the store in that case.
    if (member == value)
        return;
    member = value;
    // The member already holds the new value here, so an observer that asks the getter sees it. An
    // observer connected directly may call the same setter again; that inner call finishes first,
    // and the outer setter then stores the corrected member once more.
    emit(this->*signal)(member);
}

void Cfg::setCopyToClipboard(bool value) {
    assign(m_copyToClipboard, value, &Cfg::copyToClipboardChanged);
    m_defaults.set(key("copyToClipboard"), m_copyToClipboard);
}

void Cfg::setShowMenuBarIcon(bool value) {
    assign(m_showMenuBarIcon, value, &Cfg::showMenuBarIconChanged);
    m_defaults.set(key("showMenuBarIcon"), m_showMenuBarIcon);
}

void Cfg::setAutoSendCrashDebugLogs(bool value) {
    assign(m_autoSendCrashDebugLogs, value, &Cfg::autoSendCrashDebugLogsChanged);
    m_defaults.set(key("autoSendCrashDebugLogs"), m_autoSendCrashDebugLogs);
    // Comes after the write, so the new choice is already in the store when the scheduler is
    // called. It is called even if the value did not change.
    if (m_crashReports)
        m_crashReports->scheduleAutoSend();
}

// A value below 1 is kept as given: applyLibrarySize() reads it as no limit, and readLibrarySize()
// turns it into 0 at the next launch.
void Cfg::setHistoryMaxCount(qint64 value) {
    assign(m_historyMaxCount, value, &Cfg::historyMaxCountChanged);
    m_defaults.set(key("historyMaxCount"), m_historyMaxCount);
    applyLibrarySize();
}

// Brings the prune control, if there is one, in line with the current limit. A limit of 1 or more
// is enforced at once; without a limit, running and pending prunes are called off.
void Cfg::applyLibrarySize() {
    if (!m_pruneControl)
        return;
    if (m_historyMaxCount < 1) {
        // No limit any more: a prune under way has nothing left to enforce.
        if (m_pruneControl->pruneInFlight()) {
            // This only asks the prune to stop. The flag is set just while one is in flight, so no
            // cancellation is left behind when there is nothing to cancel.
            m_pruneControl->setPruneCancelled(true);
            AppLogger::log("[History] Prune cancellation requested; stopping at the next checkpoint", LogLevel::info);
        }
        m_pruneControl->setPrunePending(false);
        return;
    }
    m_pruneControl->applyLimitNow();
}

void Cfg::setFilenameTemplate(const QString& value) {
    assign(m_filenameTemplate, value, &Cfg::filenameTemplateChanged);
    m_defaults.set(key("filenameTemplate"), m_filenameTemplate);
}

void Cfg::setSaveDirectory(const QString& value) {
    assign(m_saveDirectory, value, &Cfg::saveDirectoryChanged);
    m_defaults.set(key("saveDirectory"), m_saveDirectory);
}

void Cfg::setRecordSystemAudio(bool value) {
    assign(m_recordSystemAudio, value, &Cfg::recordSystemAudioChanged);
    m_defaults.set(key("recordSystemAudio"), m_recordSystemAudio);
}

void Cfg::setRecordMicrophone(bool value) {
    assign(m_recordMicrophone, value, &Cfg::recordMicrophoneChanged);
    m_defaults.set(key("recordMicrophone"), m_recordMicrophone);
}

void Cfg::setRecordWebcam(bool value) {
    assign(m_recordWebcam, value, &Cfg::recordWebcamChanged);
    m_defaults.set(key("recordWebcam"), m_recordWebcam);
}

void Cfg::setRecordWebcamSeparateFile(bool value) {
    assign(m_recordWebcamSeparateFile, value, &Cfg::recordWebcamSeparateFileChanged);
    m_defaults.set(key("recordWebcamSeparateFile"), m_recordWebcamSeparateFile);
}

void Cfg::setRecordCursorTrail(bool value) {
    assign(m_recordCursorTrail, value, &Cfg::recordCursorTrailChanged);
    m_defaults.set(key("recordCursorTrail"), m_recordCursorTrail);
}

void Cfg::setRecordClickRipple(bool value) {
    assign(m_recordClickRipple, value, &Cfg::recordClickRippleChanged);
    m_defaults.set(key("recordClickRipple"), m_recordClickRipple);
}

// Removing the key keeps "nothing chosen" apart from an empty string, which is stored as a value
// in its own right.
void Cfg::writeOptionalString(const char* property, const std::optional<QString>& value) {
    if (value)
        m_defaults.set(key(property), *value);
    else
        m_defaults.remove(key(property));
}

void Cfg::setSelectedMicDeviceId(const std::optional<QString>& value) {
    assign(m_selectedMicDeviceId, value, &Cfg::selectedMicDeviceIdChanged);
    writeOptionalString("selectedMicDeviceId", m_selectedMicDeviceId);
}

void Cfg::setSelectedCameraDeviceId(const std::optional<QString>& value) {
    assign(m_selectedCameraDeviceId, value, &Cfg::selectedCameraDeviceIdChanged);
    writeOptionalString("selectedCameraDeviceId", m_selectedCameraDeviceId);
}

void Cfg::setWebcamPosition(const QString& value) {
    assign(m_webcamPosition, value, &Cfg::webcamPositionChanged);
    m_defaults.set(key("webcamPosition"), m_webcamPosition);
}

void Cfg::setWebcamScale(double value) {
    assign(m_webcamScale, value, &Cfg::webcamScaleChanged);
    m_defaults.set(key("webcamScale"), m_webcamScale);
}

void Cfg::setVideoCodec(const QString& value) {
    assign(m_videoCodec, value, &Cfg::videoCodecChanged);
    m_defaults.set(key("videoCodec"), m_videoCodec);
}

void Cfg::setRecordQuality(const QString& value) {
    assign(m_recordQuality, value, &Cfg::recordQualityChanged);
    m_defaults.set(key("recordQuality"), m_recordQuality);
}

// Widened to qint64 because readSettings() accepts only that type for this key; another number
// type would load as the default.
void Cfg::setRecordFps(int value) {
    assign(m_recordFps, value, &Cfg::recordFpsChanged);
    m_defaults.set(key("recordFps"), qint64(m_recordFps));
}

void Cfg::setAppearanceMode(AppearanceMode value) {
    assign(m_appearanceMode, value, &Cfg::appearanceModeChanged);
    m_defaults.set(key("appearanceMode"), AppearanceModes::toRaw(m_appearanceMode));
    // Runs even when the mode is the one already held, so setting it again reapplies the
    // appearance.
    if (m_appearanceApplier)
        m_appearanceApplier->applyAppearance(m_appearanceMode);
}

void Cfg::writeOverrides(const char* property, const ShortcutOverrides& overrides) {
    // An encoding failure leaves the stored overrides as they were.
    if (const auto data = encodeOverrides(overrides))
        m_defaults.set(key(property), *data);
}

// The member takes effect at once even if the map cannot be encoded; the store then keeps the
// earlier map, and the next launch loads that one.
void Cfg::setShortcutOverrides(const ShortcutOverrides& value) {
    assign(m_shortcutOverrides, value, &Cfg::shortcutOverridesChanged);
    writeOverrides("shortcutOverrides", m_shortcutOverrides);
}

void Cfg::setCommandShortcutOverrides(const ShortcutOverrides& value) {
    assign(m_commandShortcutOverrides, value, &Cfg::commandShortcutOverridesChanged);
    writeOverrides("commandShortcutOverrides", m_commandShortcutOverrides);
}

// An override with a letter replaces the built-in one, an empty override switches the shortcut
// off, and no entry at all leaves the default. Erasing an entry and emptying it are therefore
// different things.
std::optional<QString> Cfg::shortcut(ToolKind tool) const {
    if (const auto it = m_shortcutOverrides.find(ToolKinds::toRaw(tool)); it != m_shortcutOverrides.end())
        return it->second.isEmpty() ? std::nullopt : std::optional(it->second);
    return ToolKinds::defaultShortcut(tool);
}

// Walks the tools in allCases() order and gives the first whose effective shortcut matches, so the
// earlier tool wins when two share a letter. Only the pressed key is put in upper case: "r" finds
// a stored "R", so overrides have to be held in upper case to be found.
std::optional<ToolKind> Cfg::toolForShortcut(const QString& key) const {
    const QString upper = key.toUpper();
    for (const ToolKind tool : ToolKinds::allCases())
        if (const auto letter = shortcut(tool); letter && *letter == upper)
            return tool;
    return std::nullopt;
}

// Follows the rule of shortcut() with a map of its own: an empty override disables the command's
// key and does not fall back to its default.
std::optional<QString> Cfg::commandShortcut(EditorCommandKind command) const {
    const auto it = m_commandShortcutOverrides.find(EditorCommandKinds::toRaw(command));
    if (it != m_commandShortcutOverrides.end())
        return it->second.isEmpty() ? std::nullopt : std::optional(it->second);
    return EditorCommandKinds::defaultShortcut(command);
}

// Searches the commands alone. A letter held by both a tool and a command is found here and by
// toolForShortcut(), so the order in which a caller asks decides which one acts.
std::optional<EditorCommandKind> Cfg::commandForShortcut(const QString& key) const {
    const QString upper = key.toUpper();
    for (const EditorCommandKind command : EditorCommandKinds::allCases())
        if (const auto letter = commandShortcut(command); letter && *letter == upper)
            return command;
    return std::nullopt;
}

} // namespace vesk

#include "moc_Cfg.cpp"

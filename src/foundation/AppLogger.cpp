/*
 * Turns a message into one ASCII line and sends it to two places: the system log, on the calling
 * thread, and a bounded list of recent entries, through the event loop of the logger's thread.
 * Legacy texts are first matched in their original characters and replaced, then what is left
 * outside ASCII is reduced or escaped. The shared logger owns both the list and the writer
 * function; the list is changed only on the logger's thread, while the writer runs on whichever
 * thread logs.
 */
#include "foundation/AppLogger.h"

#include "foundation/SystemLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <array>

namespace vesk {
namespace {

struct Rewrite {
    const char16_t* from;
    const char16_t* to;
};

// Legacy messages that may carry user content or system details after the prefix: the
// whole rest of the line is replaced by a content-free text.
constexpr std::array<Rewrite, 11> kLegacyLogPrefixRewrites{{
    {u"[Feedback] 創建工單:", u"[Feedback] Creating ticket [content redacted]"},
    {u"[Feedback] 工單詳情已載入:", u"[Feedback] Ticket details loaded [content redacted]"},
    {u"[Feedback] 評論已添加:", u"[Feedback] Comment added [content redacted]"},
    {u"[AppInstaller] 本輪暫存清理失敗:", u"[AppInstaller] Temporary directory cleanup failed [system details unavailable]"},
    {u"[AppInstaller] 下載暫存清理失敗:", u"[AppInstaller] Download temporary file cleanup failed [system details unavailable]"},
    {u"[AppInstaller] 下載暫存搬移失敗:", u"[AppInstaller] Download temporary file move failed [system details unavailable]"},
    {u"[AppInstaller] 下載超出資源上限:", u"[AppInstaller] Download resource limit exceeded"},
    {u"[AppInstaller] 解壓縮超出資源上限，已中止:", u"[AppInstaller] Extraction stopped: resource limit exceeded"},
    {u"[AppInstaller] ZIP 超出資源上限，未解壓縮:", u"[AppInstaller] Archive rejected: resource limit exceeded"},
    {u"[AppInstaller] 無法解析 ZIP 摘要，拒絕解壓縮", u"[AppInstaller] Archive rejected: invalid summary"},
    {u"[AppInstaller] 簽章／來源驗證失敗:", u"[AppInstaller] Signature or source verification failed [system details unavailable]"},
}};

// Legacy phrases, replaced in order wherever they occur; later rows see earlier results.
constexpr std::array<Rewrite, 33> kLegacyLogPhraseRewrites{{
    {u"獲取工單列表", u"Loading ticket list"},
    {u"獲取到 ", u"Loaded "},
    {u" 個工單", u" tickets"},
    {u"載入工單詳情失敗:", u"Failed to load ticket details:"},
    {u"載入工單失敗:", u"Failed to load tickets:"},
    {u"提交失敗:", u"Submission failed:"},
    {u"工單已創建:", u"Ticket created:"},
    {u"獲取工單詳情:", u"Loading ticket details:"},
    {u"添加評論到工單:", u"Adding a ticket comment:"},
    {u"添加評論失敗:", u"Failed to add comment:"},
    {u"lsregister 不存在，跳過註冊重新整理:", u"lsregister missing; registration refresh skipped:"},
    {u"lsregister 結束碼 ", u"lsregister exit code="},
    {u"lsregister 執行失敗:", u"lsregister failed:"},
    {u"已啟用開機自啟動", u"Launch at login enabled"},
    {u"已禁用開機自啟動", u"Launch at login disabled"},
    {u"用戶同意開機自啟動", u"Launch at login approved"},
    {u"用戶拒絕開機自啟動", u"Launch at login declined"},
    {u"設置失敗:", u"Setting failed:"},
    {u"當前版本:", u"Current version:"},
    {u"開始檢查...", u"Starting update check..."},
    {u"網絡錯誤:", u"Network error:"},
    {u"App 尚未上架", u"App not listed in the store"},
    {u"最新版本:", u"Latest version:"},
    {u"需要更新:", u"Update required:"},
    {u"解析錯誤:", u"Response decode failed:"},
    {u"無 App Store URL", u"No App Store URL"},
    {u"[異常退出 ", u"[Unclean exit "},
    {u"[目前執行 ", u"[Current session "},
    {u"<內容已隱藏>", u"<content redacted>"},
    {u"<識別碼已隱藏>", u"<identifier redacted>"},
    {u"<參數已隱藏>", u"<query redacted>"},
    {u"<路徑已隱藏>", u"<path redacted>"},
    {u"[較早的除錯紀錄已截短]", u"[Earlier debug logs truncated]"},
}};

constexpr std::array<Rewrite, 5> kTypographicReplacements{{
    {u"\u2192", u"->"},
    {u"\u2014", u"-"},
    {u"\u2026", u"..."},
    {u"\u00D7", u"x"},
    {u"\u2264", u"<="},
}};

QString view(const char16_t* text) { return QString::fromUtf16(text); }

// Every text the tables look for holds a character outside ASCII, so a line of plain ASCII
// has nothing to rewrite: the common case skips forty-odd searches and a copy per line.
template <size_t N>
constexpr bool everyPatternLeavesAscii(const std::array<Rewrite, N>& table) {
    for (const Rewrite& rewrite : table) {
        bool outside = false;
        for (const char16_t* c = rewrite.from; *c; ++c)
            outside = outside || *c > 0x7F;
        if (!outside)
            return false;
    }
    return true;
}
// A row with a pure ASCII search text would be skipped by the shortcut in rewriteLegacyLogText
// without notice, so it stops the build instead.
static_assert(everyPatternLeavesAscii(kLegacyLogPrefixRewrites) && everyPatternLeavesAscii(kLegacyLogPhraseRewrites)
              && everyPatternLeavesAscii(kTypographicReplacements));

// ASCII without NUL: what the sanitiser keeps as it is.
bool isPlainAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() == 0 || c.unicode() > 0x7F)
            return false;
    return true;
}

int priorityOf(SystemLogType type) {
    switch (type) {
    case SystemLogType::debug: return SystemLog::kDebug;
    case SystemLogType::info: return SystemLog::kInfo;
    // The default type goes out as notice, one step above info; the return after the switch covers
    // values outside the enum.
    case SystemLogType::defaultType: return SystemLog::kNotice;
    case SystemLogType::error: return SystemLog::kError;
    case SystemLogType::fault: return SystemLog::kCritical;
    }
    return SystemLog::kInfo;
}

} // namespace

QString rewriteLegacyLogText(const QString& message) {
    if (isPlainAscii(message))
        return message;
    // The first row found, in table order, ends the rewriting: text before the match stays,
    // everything from the match on is dropped, and the phrase table is not applied.
    for (const Rewrite& rewrite : kLegacyLogPrefixRewrites) {
        const qsizetype at = message.indexOf(view(rewrite.from));
        if (at >= 0)
            return message.left(at) + view(rewrite.to);
    }
    QString result = message;
    // Several rows can work on one line: "獲取到 3 個工單" becomes "Loaded 3 個工單" and then "Loaded 3
    // tickets".
    for (const Rewrite& rewrite : kLegacyLogPhraseRewrites)
        result.replace(view(rewrite.from), view(rewrite.to));
    return result;
}

QString escapeLogScalar(char32_t scalar) {
    if (scalar == 0)
        return {};
    if (scalar <= 127)
        return QString(QChar(static_cast<char16_t>(scalar)));
    return QStringLiteral("\\u{%1}").arg(static_cast<uint>(scalar), 0, 16);
}

QString sanitizeLogText(const QString& text) {
    if (isPlainAscii(text))
        return text;
    QString replaced = text;
    for (const Rewrite& rewrite : kTypographicReplacements)
        replaced.replace(view(rewrite.from), view(rewrite.to));
    QString out;
    out.reserve(replaced.size());
    for (char32_t scalar : replaced.toUcs4())
        out += escapeLogScalar(scalar);
    return out;
}

QString describeErrorChain(const Error* error) {
    if (!error)
        return QStringLiteral("none");
    QStringList entries;
    const Error* current = error;
    // The limit of three also ends a chain that loops through several errors; an error that is its
    // own cause is caught below after one entry. Only domain and code are printed, so an error's
    // description does not reach the log this way.
    for (int i = 0; i < 3 && current; ++i) {
        entries << sanitizeLogText(current->domain) + QStringLiteral(" code=") + QString::number(current->code);
        const Error* next = current->underlying.get();
        if (next == current)
            break;
        current = next;
    }
    return entries.join(QStringLiteral("; caused by "));
}

AppLogger::AppLogger()
    : m_writer([](SystemLogType type, const QString& record) {
          SystemLog::write(priorityOf(type), record.toUtf8(), kSubsystem, kCategory);
      }) {}

AppLogger& AppLogger::shared() {
    // Held by a raw static pointer, so no destructor runs at exit and late log calls still find
    // the object. The initialiser runs once, even when several threads log first at the same time.
    static AppLogger* instance = [] {
        // If no application object exists yet, the logger stays on the thread that made it, and
        // queued entries wait for that thread's event loop.
        auto* logger = new AppLogger();
        // The ring belongs to the GUI thread, whichever thread logged first.
        if (QCoreApplication* app = QCoreApplication::instance())
            logger->moveToThread(app->thread());
        return logger;
    }();
    return *instance;
}

SystemLogType AppLogger::systemLogType(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return SystemLogType::debug;
    case LogLevel::info: return SystemLogType::info;
    // The lowest level that writeSystemLog lets through; success counts as info and so reaches
    // only the ring.
    case LogLevel::warning: return SystemLogType::defaultType;
    case LogLevel::error: return SystemLogType::error;
    case LogLevel::success: return SystemLogType::info;
    }
    return SystemLogType::info;
}

QString AppLogger::formatTimestamp(const QDateTime& time) {
    // Month and day without a year: 7 March, 14:05:09.120, gives "03/07 14:05:09.120".
    return time.toString(QStringLiteral("MM/dd HH:mm:ss.zzz"));
}

void AppLogger::log(const QString& message, LogLevel level) {
    // The order matters: sanitising first would turn the legacy characters into escapes, and no
    // table row would match them any more.
    const QString line = sanitizeLogText(rewriteLegacyLogText(message));
    shared().writeSystemLog(systemLogType(level), line);
    recordLogEntry(level, line);
}

void AppLogger::writeSystemLog(SystemLogType type, const QString& message) {
    const QString stamp = formatTimestamp(QDateTime::currentDateTime());
    if (type != SystemLogType::defaultType && type != SystemLogType::error && type != SystemLogType::fault)
        return;
    m_writer(type, QStringLiteral("[%1] %2").arg(stamp, message));
}

// Set the writer before other threads log, because writeSystemLog reads it on the calling thread
// without a lock.
void AppLogger::setSystemLogWriter(SystemLogWriter writer) { m_writer = std::move(writer); }

void AppLogger::recordLogEntry(LogLevel level, const QString& message) {
    // Time and id are taken here rather than in appendEntry, so the entry shows when it was logged
    // even if the GUI thread is busy.
    LogEntry entry{QUuid::createUuid(), QDateTime::currentDateTime(), level, message};
    AppLogger& logger = shared();
    // Queued even for a caller on the GUI thread, so a slot of recentLogsChanged that logs does
    // not change the ring while it is being read. Entries from one thread keep their order.
    QMetaObject::invokeMethod(
        &logger, [&logger, entry = std::move(entry)]() mutable { logger.appendEntry(std::move(entry)); },
        Qt::QueuedConnection);
}

void AppLogger::appendEntry(LogEntry entry) {
    m_recentLogs.push_back(std::move(entry));
    // Each call adds one entry, so dropping one is enough to hold a full ring at its limit: entry
    // 201 pushes out the oldest.
    if (m_recentLogs.size() > static_cast<size_t>(maxLogCount))
        m_recentLogs.erase(m_recentLogs.begin());
    emit recentLogsChanged();
}

void AppLogger::setRecentLogs(std::vector<LogEntry> logs) {
    // Entries already queued by recordLogEntry arrive after this, so a ring that was just emptied
    // may fill again at once.
    m_recentLogs = std::move(logs);
    emit recentLogsChanged();
}

} // namespace vesk

#include "moc_AppLogger.cpp"

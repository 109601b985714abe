/*
 * Samples the pointer while a movie is recorded and writes the cursor file at the end. A timer and
 * a press watch both feed samples into memory and into two spool files, one for points and one for
 * clicks. Memory can then be trimmed to a recent window, from which snapshot() serves the
 * overlays. write() joins each spool with the samples that never reached it. start() drops
 * whatever an earlier recording left, and m_cursorLock guards the sample lists and the spools.
 */
#include "recording/live/CursorTelemetryRecorder.h"

#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "platform/PointerProbe.h"
#include "recording/live/CursorFileFormat.h"
#include "recording/values/RecordingGeometry.h"
#include "video/CursorTelemetry.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace vesk {

namespace {

constexpr auto kSampleInterval = std::chrono::milliseconds(33); // 1/30 s
constexpr std::int64_t kClickMergeMs = 90;
constexpr double kClickMergeDistance = 0.01;
constexpr std::int64_t kRecentClickMs = 380;
constexpr std::int64_t kOverlayWindowMs = 700;
constexpr qint64 kCopyBlock = 65536;

bool writeAll(int fd, const QByteArray& bytes, int* error) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so a full disk is reported in its place and the
        // loop cannot spin.
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// A name in the target's folder of the form the stale-temporary sweep knows.
QString temporaryBeside(const QString& target) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = QStringLiteral(".vesk-write-");
    for (int i = 0; i < 12; ++i)
        name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
    return QFileInfo(target).dir().filePath(name);
}

Result<void> writeDevice(AtomicFileWriter& writer, const QByteArray& bytes) {
    if (writer.device().write(bytes) == bytes.size())
        return {};
    return fail(writer.deviceError().value_or(FileError::writeUnknown()));
}

// Streams exactly `length` bytes of the spool at `path` into the writer, in blocks.
Result<void> copyCursorSpool(const QString& path, std::int64_t length, AtomicFileWriter& to) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(FileError::readNoSuchFile().causedBy(posixError(errno)));
    QByteArray block(int(std::min<std::int64_t>(kCopyBlock, std::max<std::int64_t>(length, 1))), Qt::Uninitialized);
    std::int64_t left = length;
    Result<void> result;
    while (left > 0 && result) {
        // Reading stops at the given length, so bytes after the complete records are not copied
        // even when the file is longer.
        const ssize_t n = ::read(fd, block.data(), std::size_t(std::min<std::int64_t>(left, block.size())));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = fail(FileError::readCorruptFile().causedBy(posixError(errno)));
        else if (n == 0)
            result = fail(FileError::readCorruptFile()); // shorter than its complete records
        else {
            // fromRawData wraps the block without copying it, so the write has to be done with the
            // bytes before the next read overwrites them.
            result = writeDevice(to, QByteArray::fromRawData(block.constData(), qsizetype(n)));
            left -= n;
        }
    }
    ::close(fd);
    return result;
}

// The records of `tail`, each after a comma unless it is the list's very first.
QByteArray cursorRecords(const std::vector<CursorSample>& tail, bool leadingComma) {
    QByteArray out;
    for (const CursorSample& s : tail) {
        if (leadingComma)
            out += ',';
        out += CursorFileFormat::record(s);
        leadingComma = true;
    }
    return out;
}

} // namespace

CursorTelemetryRecorder::CursorTelemetryRecorder(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kSampleInterval);
    connect(&m_timer, &QTimer::timeout, this, &CursorTelemetryRecorder::sampleCursor);
}

// Sampling ends before the spools go, since the press watch calls back into this object. The spool
// files are deleted here, so write() has to come first if the samples are wanted.
CursorTelemetryRecorder::~CursorTelemetryRecorder() {
    stopSampling();
    std::lock_guard lock(m_cursorLock);
    resetCursorSpool();
}

// For an area at (100, 200) of 800 × 400, the position (300, 300) gives cx 200 / 800 = 0.25 and cy
// (600 - 300) / 400 = 0.75: cy is 0 at the bottom edge and 1 at the top. A pointer outside the
// area gives values below 0 or above 1. The area must have a size, which currentCursorSample()
// checks.
CursorSample CursorTelemetryRecorder::fractionsOf(std::int64_t timeMs, const QPointF& position, const QRectF& areaYDown) {
    return {timeMs, (position.x() - areaYDown.left()) / areaYDown.width(),
            (areaYDown.top() + areaYDown.height() - position.y()) / areaYDown.height()};
}

void CursorTelemetryRecorder::start(const QString& movieFile, const QRectF& area) {
    m_areaYDown = RecordingGeometry::flipVertically(area, m_env.mainScreenHeight ? m_env.mainScreenHeight() : 0.0);
    {
        std::lock_guard lock(m_cursorLock);
        m_cursorPoints.clear();
        m_clickEvents.clear();
        m_prevMouseButtons = 0;
        // The old spools must be closed and deleted before new ones replace them in the members.
        // With an empty movie name none are opened, and the samples stay in memory.
        resetCursorSpool();
        if (!movieFile.isEmpty())
            openCursorSpool(movieFile);
    }
    // A second start keeps the watch it has. Where no watch runs, presses are still found by the
    // timer's button test.
    if (m_env.pointer && !m_watchingPresses)
        m_watchingPresses = m_env.pointer->watchPresses([this] { handleCursorClickEvent(); });
    m_timer.start();
}

void CursorTelemetryRecorder::stopSampling() {
    m_timer.stop();
    if (m_watchingPresses && m_env.pointer)
        m_env.pointer->watchPresses({});
    m_watchingPresses = false;
}

std::optional<CursorSample> CursorTelemetryRecorder::currentCursorSample(std::uint32_t* buttons) {
    if (!m_env.pointer || !m_env.recordingTimeMs)
        return std::nullopt;
    // Written as negated tests so that NaN fails as well; a zero size would make fractionsOf()
    // divide by zero.
    if (!(m_areaYDown.width() > 0) || !(m_areaYDown.height() > 0))
        return std::nullopt;
    const std::optional<std::int64_t> ms = m_env.recordingTimeMs();
    if (!ms)
        return std::nullopt;
    const std::optional<PointerProbe::State> state = m_env.pointer->query();
    if (!state)
        return std::nullopt;
    *buttons = state->buttons;
    const CursorSample sample = fractionsOf(std::max<std::int64_t>(*ms, 0), state->position, m_areaYDown);
    if (!std::isfinite(sample.cx) || !std::isfinite(sample.cy))
        return std::nullopt;
    return sample;
}

void CursorTelemetryRecorder::sampleCursor() {
    std::uint32_t buttons = 0;
    const std::optional<CursorSample> sample = currentCursorSample(&buttons);
    if (!sample)
        return;
    std::lock_guard lock(m_cursorLock);
    m_cursorPoints.push_back(*sample);
    spoolOrKeep(m_pointsSpool, *sample);
    // Tests for bits set now but not at the last sample: going from 01 to 11 is a click, going
    // from 11 to 01 is a release and no click. A button held down adds nothing.
    if (buttons & ~m_prevMouseButtons)
        recordCursorClick(*sample);
    m_prevMouseButtons = buttons;
    trimCursorTelemetry(sample->timeMs);
}

// A press may be over before the next tick looks, so it is sampled at once. The event itself
// stands for the press, so no button test is made; recordCursorClick() sorts out doubles.
void CursorTelemetryRecorder::handleCursorClickEvent() {
    std::uint32_t buttons = 0;
    const std::optional<CursorSample> sample = currentCursorSample(&buttons);
    if (!sample)
        return;
    std::lock_guard lock(m_cursorLock);
    m_cursorPoints.push_back(*sample);
    spoolOrKeep(m_pointsSpool, *sample);
    recordCursorClick(*sample);
    // The next tick compares against this, so it does not count the same press again.
    m_prevMouseButtons = buttons;
    trimCursorTelemetry(sample->timeMs);
}

// Needs m_cursorLock held. A press at 1000 ms that is seen again at 1020 ms, nearly in place,
// stays one click; seen at 1090 ms or later it is a new one. Only the latest click is compared.
void CursorTelemetryRecorder::recordCursorClick(const CursorSample& sample) {
    if (!m_clickEvents.empty()) {
        const CursorSample& last = m_clickEvents.back();
        // The press that the click watch and the timer's button test both saw.
        if (std::abs(last.timeMs - sample.timeMs) < kClickMergeMs &&
            std::hypot(last.cx - sample.cx, last.cy - sample.cy) < kClickMergeDistance)
            return;
    }
    m_clickEvents.push_back(sample);
    spoolOrKeep(m_clicksSpool, sample);
}

void CursorTelemetryRecorder::spoolOrKeep(Spool& spool, const CursorSample& sample) {
    // The append is tried only on a working spool. Whichever part fails, the sample is counted,
    // and write() later takes that many from the end of memory, so callers put the sample in its
    // list first.
    if (!spoolWorks(spool) || !appendCursorSpoolRecord(spool, sample))
        ++spool.unspooled;
}

void CursorTelemetryRecorder::trimCursorTelemetry(std::int64_t nowMs) {
    // Memory may forget only what the spool holds.
    if (!spoolWorks(m_pointsSpool))
        return;
    auto trim = [&](std::vector<CursorSample>& samples) {
        // Counts on the samples standing in time order: what lies before the first one inside the
        // window is too old. The window also bounds how far back snapshot() can look.
        const auto keep = std::find_if(samples.begin(), samples.end(),
                                       [&](const CursorSample& s) { return s.timeMs >= nowMs - kMemoryWindowMs; });
        samples.erase(samples.begin(), keep);
    };
    trim(m_cursorPoints);
    trim(m_clickEvents);
}

void CursorTelemetryRecorder::openCursorSpool(const QString& movieFile) {
    const QString folder =
        m_env.spoolFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) : m_env.spoolFolder;
    const QString base = QFileInfo(movieFile).completeBaseName();
    // One id in both names lets the recovery pair them. It has to be upper case, because the
    // recovery's pattern accepts only 0-9 and A-F.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Spool points, clicks;
    points.path = QDir(folder).filePath(base + u'-' + id + QLatin1StringView(kPointsSpoolSuffix));
    clicks.path = QDir(folder).filePath(base + u'-' + id + QLatin1StringView(kClicksSpoolSuffix));
    // Our own new files, readable by us alone, never through a link someone left there.
    auto create = [](Spool& spool) -> Result<void> {
        spool.fd = ::open(QFile::encodeName(spool.path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (spool.fd < 0)
            return fail(FileError::writeFailure(errno));
        return {};
    };
    Result<void> created = create(points);
    if (created)
        created = create(clicks);
    if (!created) {
        AppLogger::log(QStringLiteral("[Recording] Failed to create cursor telemetry spool: ") + describeErrorChain(created.error()),
                       LogLevel::error);
        // An open descriptor marks a file created here; a name that failed to open may be someone
        // else's file and is not deleted. The recording goes on with its samples in memory.
        for (Spool* s : {&points, &clicks}) {
            if (s->fd >= 0) {
                ::close(s->fd);
                ::unlink(QFile::encodeName(s->path).constData());
            }
        }
        return;
    }
    m_pointsSpool = std::move(points);
    m_clicksSpool = std::move(clicks);
    m_spoolFailed = false;
}

void CursorTelemetryRecorder::closeSpoolHandles() {
    for (Spool* s : {&m_pointsSpool, &m_clicksSpool}) {
        if (s->fd >= 0)
            ::close(s->fd);
        // The -1 keeps a second call from closing a number that may by then belong to another
        // file. The path stays, since write() reopens the spool by it.
        s->fd = -1;
    }
}

void CursorTelemetryRecorder::resetCursorSpool() {
    closeSpoolHandles();
    for (Spool* s : {&m_pointsSpool, &m_clicksSpool}) {
        if (!s->path.isEmpty())
            ::unlink(QFile::encodeName(s->path).constData());
        *s = Spool{};
    }
    m_spoolFailed = false;
}

bool CursorTelemetryRecorder::appendCursorSpoolRecord(Spool& spool, const CursorSample& sample) {
    QByteArray text;
    // The comma goes with the following record, so a spool cut after any whole record is still a
    // valid list without a trailing comma.
    if (spool.count != 0)
        text += ',';
    text += CursorFileFormat::record(sample);
    int error = 0;
    if (writeAll(spool.fd, text, &error)) {
        // Counted only once the whole record is written, so the byte count marks the end of the
        // last complete record: the place to cut back to, and the length that write() copies.
        spool.count += 1;
        spool.bytes += text.size();
        spool.lastMs = sample.timeMs;
        return true;
    }
    // A write that failed part-way (a full disk) would leave half a record that the file
    // then copies; the spool is cut back to its complete records.
    if (::ftruncate(spool.fd, spool.bytes) == 0)
        ::lseek(spool.fd, spool.bytes, SEEK_SET);
    m_spoolFailed = true;
    AppLogger::log(QStringLiteral("[Recording] Failed to write cursor telemetry spool: ") +
                       describeErrorChain(FileError::writeFailure(error)),
                   LogLevel::error);
    return false;
}

bool CursorTelemetryRecorder::write(const QString& movieFile) {
    stopSampling();
    Spool points, clicks;
    std::vector<CursorSample> pointTail, clickTail;
    {
        std::lock_guard lock(m_cursorLock);
        // Only the handles are closed; the files stay until the next start(), clear() or the
        // destructor, so a failed write can be tried again.
        closeSpoolHandles();
        points = m_pointsSpool;
        clicks = m_clicksSpool;
        // What memory holds that never reached the spool: counted rather than told by
        // time, so a sample sharing its millisecond with the last spooled one is kept.
        auto tailOf = [](const std::vector<CursorSample>& memory, const Spool& spool) {
            // With 5 samples in memory and 2 unspooled, the last 2 are taken; the minimum keeps
            // the range inside the list.
            const std::size_t n = std::min<std::size_t>(memory.size(), std::size_t(spool.unspooled));
            return std::vector<CursorSample>(memory.end() - std::ptrdiff_t(n), memory.end());
        };
        pointTail = tailOf(m_cursorPoints, points);
        clickTail = tailOf(m_clickEvents, clicks);
    }
    const std::int64_t pointTotal = std::int64_t(pointTail.size()) + points.count;
    const std::int64_t clickTotal = std::int64_t(clickTail.size()) + clicks.count;
    if (pointTotal < 1 && clickTotal < 1)
        return false;

    const QString target = CursorTelemetry::pathForMovie(movieFile);
    auto writer = AtomicFileWriter::create(target, temporaryBeside(target));
    // Each step below runs only while this holds no error, so a writer that could not be created
    // is never dereferenced.
    Result<void> written = writer ? Result<void>() : fail(writer.error());
    auto list = [&](const Spool& spool, const std::vector<CursorSample>& tail) -> Result<void> {
        if (!spool.path.isEmpty() && spool.count >= 1)
            if (auto copied = copyCursorSpool(spool.path, spool.bytes, **writer); !copied)
                return copied;
        // The comma joins the tail to the spooled records; without any of those it would wrongly
        // open the list. An empty tail adds nothing.
        return writeDevice(**writer, cursorRecords(tail, spool.count >= 1));
    };
    if (written)
        written = writeDevice(**writer, CursorFileFormat::kHead);
    if (written)
        written = list(points, pointTail);
    if (written)
        written = writeDevice(**writer, CursorFileFormat::kBetween);
    if (written)
        written = list(clicks, clickTail);
    if (written)
        written = writeDevice(**writer, CursorFileFormat::kTail);
    if (written)
        written = (*writer)->finish();
    if (written)
        written = (*writer)->commit();
    if (!written) {
        if (writer)
            (void)(*writer)->discard();
        AppLogger::log(QStringLiteral("[Recording] Failed to write cursor telemetry: ") + describeErrorChain(written.error()),
                       LogLevel::error);
        return false;
    }
    AppLogger::log(QStringLiteral("[Recording] Cursor telemetry written: %1 (points=%2 clicks=%3)")
                       .arg(QFileInfo(target).fileName())
                       .arg(pointTotal)
                       .arg(clickTotal),
                   LogLevel::info);
    return true;
}

void CursorTelemetryRecorder::clear() {
    stopSampling();
    std::lock_guard lock(m_cursorLock);
    m_cursorPoints.clear();
    m_clickEvents.clear();
    resetCursorSpool();
}

CursorTelemetryRecorder::OverlaySnapshot CursorTelemetryRecorder::snapshot(std::int64_t atMs, bool pointer, bool trail,
                                                                           bool clicks) const {
    auto byTime = [](const CursorSample& s, std::int64_t t) { return s.timeMs < t; };
    auto upTo = [](std::int64_t t, const CursorSample& s) { return t < s.timeMs; };
    // Nothing of the pointer is drawn while it is outside the recorded area: the frame
    // shows no halo at its edge, no ripple of a click elsewhere, and no trail across the
    // picture from where the pointer left to where it came back.
    OverlaySnapshot out;
    std::lock_guard lock(m_cursorLock);
    if (pointer) {
        // The binary searches here need the lists in time order. With points at 0, 33 and 66 ms
        // and atMs 50, the search lands on 66, and the one before it, 33, is the pointer's place.
        const auto after = std::upper_bound(m_cursorPoints.begin(), m_cursorPoints.end(), atMs, upTo);
        if (after != m_cursorPoints.begin() && std::prev(after)->insideArea())
            out.pointer = *std::prev(after);
        const auto clickAfter = std::upper_bound(m_clickEvents.begin(), m_clickEvents.end(), atMs, upTo);
        // At atMs 1000 a click at 620 still counts and one at 619 does not. Only the newest click
        // is looked at; when it lies outside the area, an older one does not take its place.
        if (clickAfter != m_clickEvents.begin() && std::prev(clickAfter)->timeMs >= atMs - kRecentClickMs &&
            std::prev(clickAfter)->insideArea())
            out.recentClickMs = std::prev(clickAfter)->timeMs;
    }
    // Both ends are included: atMs 1000 gives the samples from 300 to 1000.
    auto window = [&](const std::vector<CursorSample>& samples) {
        const auto first = std::lower_bound(samples.begin(), samples.end(), atMs - kOverlayWindowMs, byTime);
        const auto last = std::upper_bound(first, samples.end(), atMs, upTo);
        return std::vector<CursorSample>(first, last);
    };
    if (trail) {
        // The path since the pointer last came into the area.
        out.trail = window(m_cursorPoints);
        // base() of the reverse iterator is the element after the last outside sample: in, out,
        // in, in keeps the last two. With none outside nothing is erased; with the newest outside
        // the trail is empty.
        const auto lastOutside = std::find_if(out.trail.rbegin(), out.trail.rend(), [](const CursorSample& s) { return !s.insideArea(); });
        out.trail.erase(out.trail.begin(), lastOutside.base());
    }
    if (clicks) {
        out.clicks = window(m_clickEvents);
        std::erase_if(out.clicks, [](const CursorSample& s) { return !s.insideArea(); });
    }
    return out;
}

// The copy is made under the lock, so the caller can read it while sampling goes on.
std::vector<CursorSample> CursorTelemetryRecorder::pointsInMemory() const {
    std::lock_guard lock(m_cursorLock);
    return m_cursorPoints;
}

std::vector<CursorSample> CursorTelemetryRecorder::clicksInMemory() const {
    std::lock_guard lock(m_cursorLock);
    return m_clickEvents;
}

} // namespace vesk

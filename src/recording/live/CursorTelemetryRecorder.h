#pragma once

#include "recording/RecordingPorts.h"
#include "recording/render/CursorSample.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk {

class PointerProbe;

// The pointer's positions and clicks during a recording, and the cursor file beside the
// movie. Thirty times a second the pointer is sampled; every click adds a click sample.
// Each sample goes to memory and, at once, to one of two spool files in the temporary
// folder, so memory keeps only the last three seconds however long the recording runs;
// the stop streams the spool files into the cursor file and adds what memory holds that
// was never spooled. A spool that cannot be created or written leaves everything in
// memory from then on, and the file is still written.
//
// Times are milliseconds of recording time from the recorder's own monotonic clock (the
// clock of the frames and of the pause bookkeeping), so they run on without a gap
// after a pause and never jump with the wall clock.
//
// Threads: start, the timer, the clicks, write and clear on the GUI thread; snapshot
// from the video thread. The samples and the spool live under one lock (`cursorLock`).
class CursorTelemetryRecorder : public QObject, public CursorTelemetryPort {
    Q_OBJECT
public:
    struct Environment {
        // Milliseconds recorded up to now, pauses left out; nothing unless the recording
        // is running and not paused (no sample is taken then).
        std::function<std::optional<std::int64_t>()> recordingTimeMs;
        // The pointer; without one nothing is sampled.
        PointerProbe* pointer = nullptr;
        // The height that turns the recorded area's y-up points into desktop rows.
        std::function<double()> mainScreenHeight;
        // Where the spool files go; empty: the user's temporary folder.
        QString spoolFolder;
    };

    // What the overlays of one frame draw, copied under the lock; only what lies inside
    // the recorded area.
    struct OverlaySnapshot {
        std::optional<CursorSample> pointer;        // the last position at or before the time
        std::optional<std::int64_t> recentClickMs;  // a click within the last 380 ms
        std::vector<CursorSample> trail;            // positions of the last 700 ms since the pointer came in
        std::vector<CursorSample> clicks;           // clicks of the last 700 ms
        bool empty() const { return !pointer && trail.empty() && clicks.empty(); }
    };

    explicit CursorTelemetryRecorder(Environment environment, QObject* parent = nullptr);
    ~CursorTelemetryRecorder() override;

    void start(const QString& movieFile, const QRectF& area) override;
    bool write(const QString& movieFile) override;
    void clear() override;

    // One tick of the sampling timer, and one press seen by the click watch.
    void sampleCursor();
    void handleCursorClickEvent();

    // The samples the overlays of a frame at `atMs` need; only the kinds asked for.
    OverlaySnapshot snapshot(std::int64_t atMs, bool pointer, bool trail, bool clicks) const;

    // The recorded area's y-up fractions of a desktop position (y-down), unclamped: the
    // one place where the pointer's rows become the file's upward fractions.
    static CursorSample fractionsOf(std::int64_t timeMs, const QPointF& position, const QRectF& areaYDown);

    // The samples held in memory now (tests).
    std::vector<CursorSample> pointsInMemory() const;
    std::vector<CursorSample> clicksInMemory() const;

    // Memory keeps at least this much when the spool works.
    static constexpr std::int64_t kMemoryWindowMs = 3000;
    // The spool files of a recording are "<movie's base name>-<UUID><suffix>" in the
    // spool folder (the temporary folder unless the environment names one).
    static constexpr char kPointsSpoolSuffix[] = ".cursor-points.tmp";
    static constexpr char kClicksSpoolSuffix[] = ".cursor-clicks.tmp";

private:
    struct Spool {
        QString path;
        int fd = -1;
        std::int64_t count = 0;
        // Bytes of the complete records: a write that fails part-way is cut back to it,
        // and the file takes exactly this much.
        std::int64_t bytes = 0;
        std::optional<std::int64_t> lastMs;
        // Samples at the end of memory that are not in the spool (all of them without one).
        std::int64_t unspooled = 0;
    };

    std::optional<CursorSample> currentCursorSample(std::uint32_t* buttons);
    void openCursorSpool(const QString& movieFile);
    void resetCursorSpool();
    void closeSpoolHandles();
    bool spoolWorks(const Spool& spool) const { return !m_spoolFailed && spool.fd >= 0; }
    bool appendCursorSpoolRecord(Spool& spool, const CursorSample& sample);
    void spoolOrKeep(Spool& spool, const CursorSample& sample);
    void recordCursorClick(const CursorSample& sample);
    void trimCursorTelemetry(std::int64_t nowMs);
    void stopSampling();

    Environment m_env;
    QTimer m_timer;
    QRectF m_areaYDown;
    bool m_watchingPresses = false;

    mutable std::mutex m_cursorLock;
    std::vector<CursorSample> m_cursorPoints;
    std::vector<CursorSample> m_clickEvents;
    Spool m_pointsSpool;
    Spool m_clicksSpool;
    bool m_spoolFailed = false;
    std::uint32_t m_prevMouseButtons = 0;
};

} // namespace vesk

#include "analysis/OcrEnginePool.h"

#include <QCoreApplication>
#include <QThread>

#include <omp.h>

#include <algorithm>

namespace vesk {
namespace {

constexpr int kMaxEngines = 4;

// Debian builds Tesseract with OpenMP, which runs parts of every line on up to four
// threads of its own. Our workers already keep every core busy with one band each;
// OpenMP on top would oversubscribe the cores and spin. OMP_THREAD_LIMIT cannot help,
// since libgomp reads it when it is loaded, before main(); allowing no active parallel
// level makes each of Tesseract's parallel regions run on the calling thread alone.
void runOpenMpSingleThreaded() { omp_set_max_active_levels(0); }

} // namespace

OcrEnginePool& OcrEnginePool::shared() {
    // Never destroyed: Tesseract keeps the dictionaries its engines share in a static cache
    // of its own that is made after this pool, so it would be gone before engines ended at
    // exit. The engines go when the application quits instead, before any static ends.
    static OcrEnginePool* pool = [] {
        auto* made = new OcrEnginePool(defaultSize());
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [made] { made->dropIdleEngines(); });
        return made;
    }();
    return *pool;
}

void OcrEnginePool::dropIdleEngines() {
    std::vector<std::unique_ptr<TesseractEngine>> idle;
    {
        std::lock_guard lock(m_mutex);
        idle.swap(m_idle);
    }
}

int OcrEnginePool::defaultSize() { return std::clamp(QThread::idealThreadCount(), 1, kMaxEngines); }

OcrEnginePool::OcrEnginePool(int size) : m_size(std::max(1, size)) {
    m_threads.setMaxThreadCount(m_size);
    // The threads stay: an engine's thread-local state in Tesseract is built on first use.
    m_threads.setExpiryTimeout(-1);
    runOpenMpSingleThreaded();
}

OcrEnginePool::~OcrEnginePool() { m_threads.waitForDone(); }

OcrEnginePool::Lease::Lease(OcrEnginePool* pool, std::unique_ptr<TesseractEngine> engine)
    : m_pool(pool), m_engine(std::move(engine)) {}

OcrEnginePool::Lease::~Lease() {
    if (m_pool && m_engine)
        m_pool->giveBack(std::move(m_engine));
}

Result<OcrEnginePool::Lease> OcrEnginePool::acquire(const TesseractSettings& settings) {
    runOpenMpSingleThreaded();
    {
        std::unique_lock lock(m_mutex);
        m_returned.wait(lock, [&] { return m_lent < m_size; });
        if (!(m_current == settings)) {
            m_current = settings;
            m_idle.clear();
        }
        ++m_lent;
        if (!m_idle.empty()) {
            std::unique_ptr<TesseractEngine> engine = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(this, std::move(engine));
        }
    }
    // Starting takes a while; other workers go on meanwhile.
    Result<std::unique_ptr<TesseractEngine>> started = TesseractEngine::start(settings);
    if (!started) {
        std::lock_guard lock(m_mutex);
        --m_lent;
        m_returned.notify_one();
        return fail(started.error());
    }
    return Lease(this, std::move(*started));
}

void OcrEnginePool::warmUp(const TesseractSettings& settings) {
    int wanted = 0;
    {
        std::lock_guard lock(m_mutex);
        const int warm = m_current == settings ? int(m_idle.size()) + m_lent : 0;
        wanted = std::max(0, m_size - warm - m_warming);
        m_warming += wanted;
    }
    for (int i = 0; i < wanted; ++i)
        m_threads.start([this, settings] {
            runOpenMpSingleThreaded();
            bool start = false;
            {
                std::lock_guard lock(m_mutex);
                --m_warming;
                if (!(m_current == settings)) {
                    m_current = settings;
                    m_idle.clear();
                }
                // Counted as lent while it loads, so that no recognition starts one more
                // meanwhile: it waits for this one instead.
                start = m_lent + int(m_idle.size()) < m_size;
                if (start)
                    ++m_lent;
            }
            if (!start)
                return;
            Result<std::unique_ptr<TesseractEngine>> started = TesseractEngine::start(settings);
            if (started) {
                giveBack(std::move(*started));
                return;
            }
            // An engine that cannot start is the recognition's to report.
            std::lock_guard lock(m_mutex);
            --m_lent;
            m_returned.notify_one();
        });
}

void OcrEnginePool::giveBack(std::unique_ptr<TesseractEngine> engine) {
    std::unique_ptr<TesseractEngine> dropped;
    {
        std::lock_guard lock(m_mutex);
        --m_lent;
        if (engine->settings() == m_current)
            m_idle.push_back(std::move(engine));
        else
            dropped = std::move(engine); // destroyed outside the lock
    }
    m_returned.notify_one();
}

} // namespace vesk

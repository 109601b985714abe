#pragma once

#include "analysis/TesseractEngine.h"

#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk {

// The warm engines of the run. Loading a model takes longer than recognising a panel,
// so engines are made on first use and kept; each is lent to one worker at a time.
// There are at most size() engines and as many worker threads (threads()), so a worker
// never waits long for an engine. Thread-safe.
class OcrEnginePool {
public:
    static OcrEnginePool& shared();
    explicit OcrEnginePool(int size);
    ~OcrEnginePool();

    // min(ideal thread count, 4).
    static int defaultSize();
    int size() const { return m_size; }
    // The threads that recognise bands, one per engine.
    QThreadPool& threads() { return m_threads; }

    // An engine lent to the caller until the lease ends.
    class Lease {
    public:
        Lease(OcrEnginePool* pool, std::unique_ptr<TesseractEngine> engine);
        Lease(Lease&&) noexcept = default;
        ~Lease();
        TesseractEngine& operator*() const { return *m_engine; }
        TesseractEngine* operator->() const { return m_engine.get(); }

    private:
        OcrEnginePool* m_pool;
        std::unique_ptr<TesseractEngine> m_engine;
    };

    // A warm engine of `settings`, started now if none is idle; waits while size()
    // engines are lent. Engines of other settings are dropped when they come back.
    Result<Lease> acquire(const TesseractSettings& settings);
    // Starts engines of `settings` on the pool's threads, until size() are warm or
    // loading, and returns at once: a recognition asked for a moment later (once the
    // area to read is chosen, the composite drawn, the frame decoded) finds them ready or
    // on their way instead of starting them only then. Harmless when they are warm already.
    void warmUp(const TesseractSettings& settings);
    // Ends the engines that are not lent (they load again on the next use).
    void dropIdleEngines();

private:
    void giveBack(std::unique_ptr<TesseractEngine> engine);

    const int m_size;
    QThreadPool m_threads;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    std::vector<std::unique_ptr<TesseractEngine>> m_idle; // guarded by m_mutex
    int m_lent = 0;                                      // guarded by m_mutex
    int m_warming = 0;                                   // warm-ups queued; guarded by m_mutex
    TesseractSettings m_current;                         // guarded by m_mutex
};

} // namespace vesk

#include "foundation/AppLogger.h"

#include <benchmark/benchmark.h>

// Every log line of the application passes the legacy rewrite and the sanitiser on the
// caller's thread, so their cost lands on hot paths that log.
static void BM_RewriteAndSanitize(benchmark::State& state) {
    const QString line = QStringLiteral("[CaptureMgr] Recording saved: vesk-20261216-101010-123.mp4 → café (1920×1080)");
    for (auto _ : state)
        benchmark::DoNotOptimize(vesk::sanitizeLogText(vesk::rewriteLegacyLogText(line)));
}
BENCHMARK(BM_RewriteAndSanitize);

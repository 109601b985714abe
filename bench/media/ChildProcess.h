#pragma once

#include <QStringList>

#include <optional>

namespace vesk::bench {

// What a finished child process cost, from wait4.
struct ProcessCost {
    double wallSeconds = 0;
    double cpuSeconds = 0; // user + system
    double peakMB = 0;     // its largest resident set
};

// Runs `program` with `arguments` (found on PATH) under /usr/bin/time, its output
// discarded, and waits; none when it could not start or did not exit with 0.
std::optional<ProcessCost> runProcess(const QString& program, const QStringList& arguments);

} // namespace vesk::bench

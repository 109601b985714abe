#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

namespace vesk {

// One run's debug log as "session.json" and "pending.json" hold it.
struct DebugLogSnapshot {
    // The run; a pending report keeps the id of the run it was made from.
    QUuid id;
    // The run's version label ("0.1.0 (Build 1)").
    QString appVersion;
    // Log lines separated by line feeds.
    QString logs;
    // True only in the "session.json" written at an orderly quit.
    bool cleanShutdown = false;

    // Compact JSON with the four keys.
    QByteArray encode() const;
    // Strict: the bytes must be one JSON object (within the JSON input limits) with all four
    // keys of the right kinds and "id" a hyphenated UUID; other keys are ignored. Every
    // failure is FileError::readCorruptFile.
    static Result<DebugLogSnapshot> decode(QByteArrayView bytes);

    bool operator==(const DebugLogSnapshot&) const = default;
};

} // namespace vesk

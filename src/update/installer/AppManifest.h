#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace vesk {

// The signed description of a program folder, "manifest.json" at its top: who it is
// ("id"), the folder's name ("name"), the program to start ("executable"), its version and
// build, and every directory and regular file of the folder with its SHA-256 and mode.
// Nothing else may be in the folder.
struct AppManifest {
    struct Entry {
        QString path;         // relative, "/"-separated, clean
        bool directory = false;
        QByteArray sha256;    // 32 bytes, files only
        int mode = 0;         // 0644 or 0755, files only
    };

    static constexpr const char* kFileName = "manifest.json";
    static constexpr qint64 kMaxBytes = 1024 * 1024;

    QString id;
    QString name;
    QString executable;
    QString version;
    QString build;
    std::vector<Entry> files;
    // The manifest exactly as read, so a copy can be compared with the original.
    QByteArray raw;
};

} // namespace vesk

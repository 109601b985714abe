#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace vesk {

// The open panel that asks the user to point at the file a library entry was exported
// to, shown by the application and answered by tests. GUI thread.
class ExportedFilePicker {
public:
    // One kind of file the panel offers: its name and its lower-case extensions.
    struct FileType {
        QString name;
        QStringList extensions;
    };
    struct Request {
        std::vector<FileType> types;
        QString message; // localised
        QString prompt;  // the accept button, localised
        // Where the panel opens and the name it proposes; none leaves the panel's own.
        std::optional<QString> directory;
        std::optional<QString> fileName;
    };

    virtual ~ExportedFilePicker() = default;
    // One existing file (not a folder) chosen by the user; none when the panel was
    // cancelled.
    virtual std::optional<QString> chooseExportedFile(const Request& request) = 0;
};

} // namespace vesk

#pragma once

#include "library/HistoryEntry.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace vesk {

class HistoryStore;

namespace test {

// Every library test gets its own save folder (set in the shared Cfg, which the file
// rules read) and its own XDG_DATA_HOME on the same file system, so that moves to the
// Trash are real and each test sees only its own Trash. The library limit is off and no
// export approval is stored.
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const QString& folder() const { return m_folder; }
    QString path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    QString indexPath() const { return path(QStringLiteral("index.json")); }
    QString trashFiles() const { return m_dataHome + QStringLiteral("/Trash/files"); }
    // The names lying in the save folder / in the Trash, sorted.
    QStringList folderNames() const;
    QStringList trashNames() const;

    void writeFile(const QString& filePath, const QByteArray& bytes) const;
    QByteArray readFile(const QString& filePath) const;
    // A small PNG of the given size at `name` in the save folder.
    void writePng(const QString& name, QSize size = QSize(4, 3)) const;
    void writeIndex(const nlohmann::json& elements) const;
    // The index as the stores this fixture made have written it, their writer threads done.
    nlohmann::json readIndexJson() const;

    // A new store over the shared Cfg, after its orphan scan has reported back.
    std::unique_ptr<HistoryStore> makeStore() const;
    // Waits until the stores this fixture made have written what they handed over.
    void waitForStores() const;

    QTemporaryDir m_root;
    QString m_folder;
    QString m_dataHome;
    QByteArray m_savedDataHome;
    mutable std::vector<QPointer<HistoryStore>> m_stores;
};

// Writes `bytes` to `filePath`, replacing it; false when it cannot be opened.
bool writeBytes(const QString& filePath, const QByteArray& bytes);

// An index element with every required key, for an image named `filename`.
nlohmann::json indexElement(const QString& id, const QString& filename);
// An entry as the capture road makes it.
HistoryEntry imageEntry(const QString& id, const QString& filename);
HistoryEntry videoEntry(const QString& id, const QString& moviePath);

// Fixed ids, upper case.
QString testId(int n);

} // namespace test
} // namespace vesk

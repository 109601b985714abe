/*
 * Carries one movie from a temporary file to its destination through an AtomicFileWriter. create()
 * vets the path and opens the file, the movie is written through a lent descriptor, and place() or
 * discard() settles the outcome.
 */
#include "export/video/MoviePlacement.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileRules.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace vesk {

MoviePlacement::MoviePlacement(std::unique_ptr<AtomicFileWriter> file, ExistingTarget existing)
    : m_file(std::move(file)), m_existing(existing) {}

MoviePlacement::~MoviePlacement() = default;

Result<std::unique_ptr<MoviePlacement>> MoviePlacement::create(const QString& targetPath, ExistingTarget existing) {
    if (targetPath.isEmpty() || targetPath.contains(QChar(u'\0')))
        return fail(FileError::writeFailure(EINVAL));
    // Checked up front as well as at the rename, so that no movie is written for nothing.
    struct stat status {};
    // lstat() looks at the entry itself, so even a link whose target is gone counts as taken.
    if (existing == ExistingTarget::refuse && ::lstat(QFile::encodeName(targetPath).constData(), &status) == 0)
        return fail(FileError::writeFailure(EEXIST));
    auto file = AtomicFileWriter::create(targetPath, makeExportTempURL(targetPath));
    if (!file)
        return fail(file.error());
    return std::unique_ptr<MoviePlacement>(new MoviePlacement(std::move(*file), existing));
}

const QString& MoviePlacement::targetPath() const { return m_file->targetPath(); }
const QString& MoviePlacement::tempPath() const { return m_file->tempPath(); }

Result<int> MoviePlacement::lendDescriptor() { return m_file->lendDescriptor(); }

Result<void> MoviePlacement::place() {
    auto placed = m_file->finish();
    // Something may have appeared at the destination since create() looked, so refusing needs a
    // commit that itself declines to replace.
    if (placed)
        placed = m_existing == ExistingTarget::refuse ? m_file->commitWithoutReplacing() : m_file->commit();
    if (!placed)
        m_file->discard();
    return placed;
}

Result<void> MoviePlacement::discard() { return m_file->discard(); }

} // namespace vesk

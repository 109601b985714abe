/*
 * Builds the name filter texts in Qt's "name (patterns)" form from file types and their
 * extensions.
 */
#include "app/alerts/FileTypeFilters.h"

namespace vesk {
namespace {

// Extensions come without a dot: "Movie" with mkv and webm gives "Movie (*.mkv *.webm)".
QString filter(const QString& name, const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    return name + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

} // namespace

QStringList fileTypeNameFilters(const std::vector<ExportedFilePicker::FileType>& types) {
    QStringList names;
    QStringList extensions;
    QStringList filters;
    for (const ExportedFilePicker::FileType& type : types) {
        names << type.name;
        extensions << type.extensions;
        filters << filter(type.name, type.extensions);
    }
    // With a single type the combined filter would merely repeat the only one, so it is left out.
    // Two types give three filters, one type gives one, and none gives an empty list.
    if (types.size() > 1)
        filters.prepend(filter(names.join(QStringLiteral(", ")), extensions));
    return filters;
}

} // namespace vesk

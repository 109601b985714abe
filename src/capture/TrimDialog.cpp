/*
 * Asks for a trim range in a modal dialog, and holds the helpers that read seconds from text,
 * write them back as text and name the output file. The dialog returns both texts exactly as
 * typed: it checks neither syntax nor order nor range, so that is left to the caller. The
 * prefilled end uses a decimal point in every locale, as parseSeconds requires, so it parses
 * unchanged.
 */
#include "capture/TrimDialog.h"

#include "foundation/Localization.h"
#include "ui/ActivationLease.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace vesk {

std::optional<TrimDialogPresenter::Answer> TrimDialog::ask(double duration) {
    // Rounded to one decimal: 12.34 shows as 12.3 but 12.36 as 12.4, so the prefilled end can lie
    // slightly past the real one.
    const QString shown = QString::asprintf("%.1f", duration);
    QDialog dialog;
    dialog.setWindowTitle(localized("Trim Video"));
    dialog.setObjectName(QStringLiteral("trimVideoDialog"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel(&dialog);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* message = new QLabel(localized("Trim Video"), &dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    QString informative = localized("Duration: %.1fs. Enter start and end seconds:");
    // The translated text is searched for the literal %.1f rather than used as a format string, so
    // a translation that lacks it merely shows no number.
    informative.replace(QStringLiteral("%.1f"), shown);
    texts->addWidget(message);
    texts->addWidget(new QLabel(informative, &dialog));
    auto* fields = new QGridLayout;
    auto* start = new QLineEdit(QStringLiteral("0"), &dialog);
    start->setObjectName(QStringLiteral("trimStart"));
    start->setPlaceholderText(QStringLiteral("0.0"));
    auto* end = new QLineEdit(shown, &dialog);
    end->setObjectName(QStringLiteral("trimEnd"));
    end->setPlaceholderText(shown);
    start->setFixedWidth(80);
    end->setFixedWidth(80);
    fields->addWidget(new QLabel(localized("Start:"), &dialog), 0, 0);
    fields->addWidget(start, 0, 1);
    fields->addWidget(new QLabel(localized("End:"), &dialog), 1, 0);
    fields->addWidget(end, 1, 1);
    fields->setColumnStretch(2, 1);
    texts->addLayout(fields);
    header->addLayout(texts, 1);
    layout->addLayout(header);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* trim = buttons->addButton(localized("Trim"), QDialogButtonBox::AcceptRole);
    buttons->addButton(localized("Cancel"), QDialogButtonBox::RejectRole);
    trim->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    start->setFocus();
    start->selectAll();

    // The lease is held just while exec() runs its event loop. The release has to stay ahead of
    // the test of the outcome, or a cancelled dialog would keep the lease.
    ActivationLease::shared().acquire();
    const int outcome = dialog.exec();
    ActivationLease::shared().release();
    if (outcome != QDialog::Accepted)
        return std::nullopt;
    return Answer{start->text(), end->text()};
}

namespace TrimRange {

std::optional<double> parseSeconds(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* first = bytes.constData();
    const char* last = first + bytes.size();
    if (first == last)
        return std::nullopt;
    double value = 0;
    // Plain decimal and exponent forms only: no hex floats, and a check below for the
    // words that from_chars also reads.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // 1e999 fails as out of range; "5,2" stops at the comma and "0x10" at the x, so end is not
    // last. A minus sign is accepted: "-1" gives -1.
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString shortest(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return QString::number(value);
    QString text = QString::fromLatin1(buffer, end - buffer);
    // 5 becomes "5.0", while 12.5 and 1e+22 keep their form, and infinity and nan get no suffix.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString targetPath(const QString& sourcePath) {
    const QFileInfo info(sourcePath);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last suffix is cut, so a.b.mov gives a.b_trimmed.mp4. A dot in first place starts a
    // hidden file's name, so .clip stays whole.
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral("_trimmed.mp4"));
}

} // namespace TrimRange

} // namespace vesk

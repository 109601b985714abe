#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace vesk {

// The small dark badge at the bottom of the editing area that shows where the media
// shown is saved: a folder symbol and the path, the home folder written as "~" and the
// middle left out where it is too long (the full path is the tooltip). A target whose
// file is missing shows in red with a crossed circle.
class SaveTargetBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit SaveTargetBadgeView(QWidget* parent = nullptr);

    // Shows `path`, in red with a crossed circle when no file is there. (Named apart from
    // QWidget::update, which repaints.)
    void setTarget(const QString& path, bool fileExists);
    // Sizes the badge to its content within `maxWidth`, shortening the path in the middle.
    void fitWithin(int maxWidth);

    const QString& path() const { return m_path; }
    bool fileExists() const { return m_fileExists; }
    // The path as the badge shows it.
    QString shownText() const;
    // "folder" or "xmark.circle.fill".
    QString symbolName() const { return m_fileExists ? QStringLiteral("folder") : QStringLiteral("xmark.circle.fill"); }
    QColor tint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIcon();

    QString m_path;
    QString m_abbreviated;
    bool m_fileExists = true;
    int m_maxWidth = QWIDGETSIZE_MAX;
    QLabel* m_iconView = nullptr;
    QLabel* m_pathLabel = nullptr;
};

} // namespace vesk

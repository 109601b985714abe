#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace vesk {

// The body of the export progress sheet: a determinate bar and the percent beside it.
class Mp4ProgressView : public QWidget {
    Q_OBJECT
public:
    explicit Mp4ProgressView(QWidget* parent = nullptr);

    // Bar and label at `fraction` limited to 0…1; the label shows the whole percent
    // truncated ("99%" at 0.999), and "0%" for a value that is not a number.
    void setProgress(double fraction);

    QString percentText() const;
    double barValue() const;

private:
    QProgressBar* m_progressBar;
    QLabel* m_percentLabel;
};

} // namespace vesk

#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QFont;
class QLabel;

namespace vesk {

// The orange notice at the top of the editing area that tells the user something about
// the capture shown (a scrolling capture that may be incomplete, a recording's notice):
// a rounded orange box with a drop shadow, a "⚠︎" and the message in white, wrapped and
// cut short after two lines.
class CaptureWarningBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 2;

    explicit CaptureWarningBanner(QString message, QWidget* parent = nullptr);

    const QString& message() const { return m_message; }
    // The lines the message shows in.
    QStringList shownLines() const { return m_lines; }

    // Sizes the banner to its content within `maxWidth` (and at most `maxHeight`), the
    // message wrapped at word boundaries.
    void fitWithin(int maxWidth, int maxHeight);

    // `text` laid out in `font` within `width`: at most `maxLines` lines, the last one
    // elided when the text does not fit; line breaks in the text count as spaces.
    static QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
    QStringList m_lines;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
};

} // namespace vesk

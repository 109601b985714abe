#pragma once

#include <QString>

#include <optional>

namespace vesk {

// The "Trim Video" dialog: it asks for the start and end second of a movie of a known
// length. GUI thread.
class TrimDialogPresenter {
public:
    struct Answer {
        QString start;
        QString end;
    };
    virtual ~TrimDialogPresenter() = default;
    // Modal. The two fields' texts after "Trim"; nothing after "Cancel" or a close.
    virtual std::optional<Answer> ask(double duration) = 0;
};

// The dialog as the user meets it: "Trim Video", "Duration: 12.3s. Enter start and end
// seconds:", a start field ("0") and an end field (the duration with one decimal),
// "Trim" (the default) and "Cancel".
class TrimDialog final : public TrimDialogPresenter {
public:
    std::optional<Answer> ask(double duration) override;
};

namespace TrimRange {

// A number of seconds as typed: plain decimal syntax with a point, the whole text (no
// white space, no comma, no hex, no "inf" or "nan"). Nothing when it is not one.
std::optional<double> parseSeconds(const QString& text);
// The shortest decimal that reads back as `value`, with ".0" for a whole number
// ("5.0", "12.5").
QString shortest(double value);
// X.mov gives X_trimmed.mp4 beside it.
QString targetPath(const QString& sourcePath);

} // namespace TrimRange

} // namespace vesk

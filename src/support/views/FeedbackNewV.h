#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vesk {

class FeedbackVM;
class HoverPlainStyle;
class HoverProminentStyle;
class InlineMsgBanner;
class TimerFactory;

// The sheet in which the user writes a new feedback ticket: a category, a title and the
// details, submitted by the Submit button or Ctrl+Return. It keeps nothing of its own: every
// field is the panel's FeedbackVM, so closing it (close button, Escape) leaves the entered
// ticket there for the next opening. A success shows a thank-you banner for 5 s and then
// closes the sheet; a failure shows the model's message for 5 s and keeps the text.
//
// Window-modal over the panel's window, 420 × 340.
class FeedbackNewV : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 340;

    struct Category {
        const char* key;
        const char* label;
        const char* symbol;
    };
    static const std::array<Category, 4> kCategories;

    // `vm` and `timers` must outlive the sheet. `setPresented(false)` is how the sheet closes
    // itself (the presenter's flag); it is called once, when the sheet closes for any reason.
    FeedbackNewV(FeedbackVM& vm, TimerFactory& timers, std::function<void(bool)> setPresented, QWidget* parent);
    ~FeedbackNewV() override;

    FeedbackVM* vm() const { return m_vm; }

    // Title and details not empty (blanks count) and no filing running.
    bool canSubmit() const;
    // Files the ticket when canSubmit(); otherwise nothing.
    void submit();

    // What a test (or accessibility) reaches.
    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* detailsEditor() const { return m_details; }
    QLabel* detailsPlaceholder() const { return m_placeholder; }
    HoverProminentStyle* submitButton() const { return m_submit; }
    HoverPlainStyle* closeButton() const { return m_close; }
    QAbstractButton* chip(int index) const;
    // The chip drawn as selected, -1 for none.
    int selectedChip() const;
    InlineMsgBanner* banner() const { return m_banner; }

    // Closes without asking the presenter (it already knows).
    void dismiss();

protected:
    void done(int result) override;

private:
    enum class BannerKind { none, success, error };

    void syncFromModel();
    void updateBanner();

    FeedbackVM* m_vm;
    TimerFactory& m_timers;
    std::function<void(bool)> m_setPresented;
    bool m_closing = false;

    HoverPlainStyle* m_close;
    std::array<QAbstractButton*, 4> m_chips{};
    QLineEdit* m_title;
    QPlainTextEdit* m_details;
    QLabel* m_placeholder;
    HoverProminentStyle* m_submit;
    QPointer<InlineMsgBanner> m_banner;
    BannerKind m_bannerKind = BannerKind::none;
};

} // namespace vesk

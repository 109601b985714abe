#pragma once

#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace vesk {

class FenuInstaller;
class SettingsVM;
class Timer;
class TimerFactory;

// A command text shown on one line: read only, monospaced, elided in the middle when it
// does not fit (the tooltip holds it whole). A plain click copies it; a click that selects
// text (a drag, a double click) copies nothing, so part of it can still be taken.
class CopyableCommandField : public QLineEdit {
    Q_OBJECT
public:
    explicit CopyableCommandField(const QString& text, QWidget* parent = nullptr);
    std::function<void()> onClickCopy;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// The settings block for starting captures from the desktop's keyboard shortcuts: whether
// vesk: links reach this program (from `SettingsVM::isFenuInstalled`), a button that
// registers them or opens the desktop's keyboard settings, and the five capture commands,
// each copied with a click. GUI thread only.
class FenuSetupView : public QWidget {
    Q_OBJECT
public:
    struct Binding {
        QString label;
        QString url;
    };
    // The capture commands, in the order shown; labels translated.
    static const std::vector<Binding>& bindings();
    // The shell command that opens `binding`'s link.
    static QString commandText(const Binding& binding);

    // The badge's stay after a copy.
    static constexpr std::chrono::milliseconds kCopiedBadgeTime{1500};

    // `vm`, `installer` and `timers` must outlive the view.
    FenuSetupView(SettingsVM& vm, FenuInstaller& installer, TimerFactory& timers, QWidget* parent = nullptr);
    ~FenuSetupView() override;

    void startInstall();
    void copyCommand(const QString& command);

    bool isDownloading() const { return m_downloading; }
    const std::optional<QString>& copiedCommand() const { return m_copiedCommand; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row;
    void render();
    void applyColors();

    SettingsVM& m_vm;
    FenuInstaller& m_installer;
    TimerFactory& m_timers;

    bool m_downloading = false;
    QString m_statusMessage;
    std::optional<QString> m_errorMessage;
    std::optional<QString> m_copiedCommand;

    QWidget* m_glyph = nullptr;
    QLabel* m_headerText = nullptr;
    QWidget* m_progressRow = nullptr;
    QLabel* m_progressText = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_registerButton = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorIcon = nullptr;
    QLabel* m_errorText = nullptr;
    std::vector<std::unique_ptr<Row>> m_rows;
    // One pending reset per copy; each checks the text it was made for.
    std::vector<std::unique_ptr<Timer>> m_resets;
};

} // namespace vesk

#pragma once

#include <QRect>

#include <optional>

namespace vesk {

// What the main window model needs of the main window itself, which the window's
// controller implements. Frames are the window's geometry in global logical coordinates
// (what QWidget::geometry gives a top-level window). GUI thread.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;

    // Whether the window has been made; asking never makes it.
    virtual bool exists() const = 0;
    virtual bool isVisible() const = 0;
    virtual QRect frame() const = 0;
    // Takes the window off the screen.
    virtual void hide() = 0;
    // Puts the window back behind the other windows without activating it, at `frame`
    // when one is given. Nothing when the window was never made.
    virtual void showBehind(const std::optional<QRect>& frame) = 0;
    // Makes the window on first use, shows it in front and activates it, then moves it
    // to `frame` when one is given.
    virtual void show(const std::optional<QRect>& frame = std::nullopt) = 0;
    // Shows and activates the window once more and gives the image canvas the keyboard.
    virtual void showAndFocusCanvas() = 0;
    // A line about a recording, kept with the entry the window shows now and shown in its
    // canvas area.
    virtual void showRecordingNotice(const QString& message) = 0;
};

} // namespace vesk

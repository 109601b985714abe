#pragma once

#include <QString>

class QWidget;

namespace vesk {

// Shows the save panel's refusals to the user; the panel stays open behind them. The
// application uses MessageBoxSavePanelPresenter; tests answer with their own.
class ImageSavePanelPresenter {
public:
    virtual ~ImageSavePanelPresenter() = default;
    // `message` arrives localised; `panel` is the save panel the refusal belongs to.
    virtual void showRefusal(QWidget* panel, const QString& message) = 0;
};

// A warning box in front of the panel, modal to it, with one OK button; returns at once.
class MessageBoxSavePanelPresenter final : public ImageSavePanelPresenter {
public:
    void showRefusal(QWidget* panel, const QString& message) override;
};

} // namespace vesk

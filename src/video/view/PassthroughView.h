#pragma once

#include <QWidget>

namespace vesk {

// A view that never takes the mouse: a press on it goes to whatever lies beneath, as if
// it were not there. The editor's webcam picture is one.
class PassthroughView : public QWidget {
    Q_OBJECT
public:
    explicit PassthroughView(QWidget* parent = nullptr);
};

} // namespace vesk

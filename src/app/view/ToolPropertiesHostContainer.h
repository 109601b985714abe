#pragma once

#include "app/model/EditorMode.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace vesk {

// The right pane of the main window, where the tool inspector of the editor on screen
// lives. A new inspector is made whenever the editor object changes; the same editor
// keeps its inspector and the inspector's state. The installation runs on a later turn
// of the event loop, so of several quick changes only the last one's inspector is made.
//
// The inspector itself comes from the inspector module through installInspectorFactory;
// without one the pane shows its background only.
class ToolPropertiesHostContainer final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 280;

    // Makes the inspector widget for a mode; the pane owns what it returns.
    using InspectorFactory = std::function<QWidget*(const EditorMode& mode)>;
    // Installs the application's factory (an empty one removes it). Panes made after the
    // call use it.
    static void installInspectorFactory(InspectorFactory factory);

    explicit ToolPropertiesHostContainer(const EditorMode& mode, QWidget* parent = nullptr);

    void update(const EditorMode& mode);

    // "image-…" and "video-…" with the editor's address, "empty", "loadingVideo-<id>"
    // or "loadingVideo-transient".
    static QString modeKey(const EditorMode& mode);

    QWidget* host() const { return m_host; }
    std::uint64_t generation() const { return m_generation; }

private:
    void install(const EditorMode& mode);

    InspectorFactory m_factory;
    QPointer<QWidget> m_host;
    std::optional<QString> m_modeKey;
    std::uint64_t m_generation = 0;
};

} // namespace vesk

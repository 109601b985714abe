#include "app/view/ToolPropertiesHostContainer.h"

#include "foundation/ToolKind.h"

#include <QPixmapCache>
#include <QVBoxLayout>

namespace vesk {
namespace {

ToolPropertiesHostContainer::InspectorFactory& installedFactory() {
    static ToolPropertiesHostContainer::InspectorFactory factory;
    return factory;
}

// A mode that does not keep its editor alive: the model owns the editor, and a queued
// installation must not hold one the model has let go.
using WeakMode = std::variant<LoadingVideo, std::weak_ptr<EditorVM>, std::weak_ptr<VideoEditorVM>, Empty>;

WeakMode weakened(const EditorMode& mode) {
    if (const auto& image = imageEditorOf(mode))
        return std::weak_ptr<EditorVM>(image);
    if (const auto& video = videoEditorOf(mode))
        return std::weak_ptr<VideoEditorVM>(video);
    if (const auto* loading = std::get_if<LoadingVideo>(&mode))
        return *loading;
    return Empty{};
}

// The mode again, or none when its editor has gone.
std::optional<EditorMode> strengthened(const WeakMode& mode) {
    if (const auto* image = std::get_if<std::weak_ptr<EditorVM>>(&mode)) {
        if (auto editor = image->lock())
            return EditorMode(std::move(editor));
        return std::nullopt;
    }
    if (const auto* video = std::get_if<std::weak_ptr<VideoEditorVM>>(&mode)) {
        if (auto editor = video->lock())
            return EditorMode(std::move(editor));
        return std::nullopt;
    }
    if (const auto* loading = std::get_if<LoadingVideo>(&mode))
        return EditorMode(*loading);
    return EditorMode(Empty{});
}

} // namespace

void ToolPropertiesHostContainer::installInspectorFactory(InspectorFactory factory) {
    installedFactory() = std::move(factory);
}

ToolPropertiesHostContainer::ToolPropertiesHostContainer(const EditorMode& mode, QWidget* parent)
    : QWidget(parent), m_factory(installedFactory()) {
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToolKinds::toolbarBackground());
    // The brown bar is lighter than the window around it: disabled text needs more light
    // to stay readable (4.5 : 1) on it.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(200, 200, 200));
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    update(mode);
}

QString ToolPropertiesHostContainer::modeKey(const EditorMode& mode) { return vesk::modeKey(mode); }

void ToolPropertiesHostContainer::update(const EditorMode& mode) {
    const QString key = modeKey(mode);
    if (m_modeKey == key)
        return;
    m_modeKey = key;
    const std::uint64_t generation = ++m_generation;
    if (m_host) {
        m_host->hide();
        m_host->deleteLater();
        m_host = nullptr;
        // The style keeps the pixmaps it draws buttons and boxes with by the palette of
        // the widget, and each widget made under a palette of ours gets a palette of its
        // own. Those of the inspector that goes are never asked for again but would stay
        // until the cache is full (10 MiB): with a new inspector for every capture, a
        // session of captures would keep filling it. The pixmaps of the widgets that stay
        // are drawn again at their next paint.
        QPixmapCache::clear();
    }
    if (!m_factory)
        return;
    QMetaObject::invokeMethod(
        this, [this, generation, weak = weakened(mode)] {
            if (generation != m_generation)
                return;
            if (const std::optional<EditorMode> current = strengthened(weak))
                install(*current);
        },
        Qt::QueuedConnection);
}

void ToolPropertiesHostContainer::install(const EditorMode& mode) {
    QWidget* inspector = m_factory(mode);
    if (!inspector)
        return;
    layout()->addWidget(inspector);
    m_host = inspector;
}

} // namespace vesk

#include "moc_ToolPropertiesHostContainer.cpp"

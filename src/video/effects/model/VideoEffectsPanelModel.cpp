/*
 * Holds the panel's current layout and chapter view state and signals when they change. Signals
 * from the editor model lead to recomputeLayout(), which derives a fresh layout from the model's
 * facts and compares it with the stored one. The chapter setters likewise signal only on a real
 * difference, and a style announcement from the notification hub goes through the same setter.
 */
#include "video/effects/model/VideoEffectsPanelModel.h"

#include "foundation/NotificationHub.h"
#include "video/model/VideoEditorVM.h"

namespace vesk {

VideoEffectsPanelModel::VideoEffectsPanelModel(std::shared_ptr<VideoEditorVM> vm, QObject* parent)
    : QObject(parent), m_vm(std::move(vm)), m_chapterDisplayStyle(VideoChapterDisplayStyles::current()) {
    // The model is dereferenced here, so it must not be null. The first layout is set without a
    // signal; a view reads it from layout().
    m_layout = panelLayout(PanelFacts::of(*m_vm));
    // Only the facts the layout reads: a playhead tick or an effect setting never reaches
    // the frame.
    for (const auto signal : {&VideoEditorVM::currentToolChanged, &VideoEditorVM::selectedRegionIdChanged,
                              &VideoEditorVM::annotationRegionsChanged, &VideoEditorVM::hasAudioTrackChanged,
                              &VideoEditorVM::cursorTelemetryChanged})
        connect(m_vm.get(), signal, this, &VideoEffectsPanelModel::recomputeLayout);
    // The connection dies with this object; the announcement's object is not read.
    connect(&NotificationHub::shared(), &NotificationHub::notified, this, [this](const QString& name) {
        if (name == QLatin1StringView(VideoChapterDisplayStyles::kDidChangeNotification))
            refreshChapterDisplayStyle();
    });
}

VideoEffectsPanelModel::~VideoEffectsPanelModel() = default;

// The qualified name is needed: inside the class, the member of the same name hides the free
// function.
const AnnotationRegion* VideoEffectsPanelModel::selectedAnnotation() const {
    return vesk::selectedAnnotation(PanelFacts::of(*m_vm));
}

void VideoEffectsPanelModel::setChapterDisplayStyle(VideoChapterDisplayStyle style) {
    if (style == m_chapterDisplayStyle)
        return;
    m_chapterDisplayStyle = style;
    emit chapterDisplayStyleChanged();
}

void VideoEffectsPanelModel::refreshChapterDisplayStyle() { setChapterDisplayStyle(VideoChapterDisplayStyles::current()); }

void VideoEffectsPanelModel::setChapterSearchText(const QString& text) {
    if (text == m_chapterSearchText)
        return;
    m_chapterSearchText = text;
    emit chapterSearchTextChanged();
}

void VideoEffectsPanelModel::setChapterBatchPrefix(const QString& prefix) {
    if (prefix == m_chapterBatchPrefix)
        return;
    m_chapterBatchPrefix = prefix;
    emit chapterBatchPrefixChanged();
}

void VideoEffectsPanelModel::recomputeLayout() {
    PanelLayout layout = panelLayout(PanelFacts::of(*m_vm));
    const bool changed = !(layout == m_layout);
    // Stored even when equal, because equality ignores the style tool outside style mode and
    // styleToolKind() should still return the latest. Storing before the signal lets slots read
    // the new layout.
    m_layout = std::move(layout);
    if (changed)
        emit layoutChanged();
}

} // namespace vesk

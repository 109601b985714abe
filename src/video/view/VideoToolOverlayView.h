#pragma once

#include "foundation/ToolKind.h"
#include "video/AnnotationRegion.h"
#include "video/model/RegionRef.h"
#include "video/model/VideoSnapshot.h"

#include <QHash>
#include <QSet>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QSizeF>
#include <QStaticText>
#include <QUuid>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QPainter;

namespace vesk {

class VideoEditorVM;

// The transparent layer over the playing video that shows the timed annotations at the
// playhead and lets the user create, select, move and resize them, and edit the text of
// texts and callouts. It owns no project data: every change goes to the model, which
// keeps the undo steps and the autosave.
//
// The model stores annotation rectangles as fractions of the picture with y growing
// upwards. Points and rectangles are converted into the widget's y-down space in one
// place (viewRect / normalizedRect / normalizedPoint); hit testing and editing work on
// the stored form, so a "top" handle is always the visually upper one.
//
// Inside the editor the host routes the mouse to handleMouseDown/Dragged/Up after asking
// shouldHandleMouse; on its own the widget's mouse events reach the same handlers.
class VideoToolOverlayView final : public QWidget {
    Q_OBJECT
public:
    enum class ResizeHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

    // Holds neither the model nor the player view alive.
    VideoToolOverlayView(VideoEditorVM* model, QWidget* playerView, QWidget* parent = nullptr);
    ~VideoToolOverlayView() override;

    // Whether a press at `point` (widget coordinates) is the overlay's: on a handle of the
    // selected annotation, on an annotation, a click that clears the selection, or one
    // that creates an annotation with the current tool.
    bool shouldHandleMouse(QPointF point) const;
    // `clickCount` 2 is the second press of a double click.
    void handleMouseDown(QPointF point, int clickCount = 1);
    void handleMouseDragged(QPointF point);
    void handleMouseUp();
    // Finishes a gesture under way exactly as a release would. The host calls it before it
    // carries out a model command while the button may still be held, so the gesture's
    // undo step lands before the command's own.
    void endDrag() { handleMouseUp(); }
    bool isDragging() const { return m_drag.has_value(); }

    // Opens the text alert for a text or callout annotation; false for anything else.
    bool beginTextEdit(const RegionRef& ref);
    // The alert while it is open.
    QWidget* textEditAlert() const { return m_alert; }

    // The coordinate pair: a stored (normalised, y-up) rectangle in widget coordinates and
    // back. normalizedRect gives nothing while the widget is 1 or less either way.
    QRectF viewRect(const QRectF& normalized) const;
    std::optional<QRectF> normalizedRect(const QRectF& viewRect) const;
    // A widget point as a fraction of the picture, y-up; nothing for an empty widget, or
    // for a point outside it unless clamped into it.
    std::optional<QPointF> normalizedPoint(QPointF point, bool clamped) const;
    // The stored-space rectangle by which an annotation is hit and edited: its rectangle,
    // which a text fills as the export draws it.
    QRectF editRect(const AnnotationRegion& annotation) const { return annotation.rect; }
    // Squares of side `size` on the corners and edge midpoints, in ResizeHandle order.
    static std::array<QRectF, 8> handleRects(const QRectF& around, double size);

    // Painting helpers shared with the tests and the benchmark.
    static QColor annotationColor(const AnnotationRegion& annotation);
    static QString displayedText(const AnnotationRegion& annotation);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct DragState {
        enum class Mode { resize, createFromPoint, move };
        RegionRef ref;
        QPointF startPoint;
        QRectF initialRect;
        std::optional<VideoSnapshot> undoSnapshot;
        bool shouldPushUndo = false;
        Mode mode = Mode::move;
        ResizeHandle handle = ResizeHandle::topLeft;
        ToolKind tool = ToolKind::selection;
        bool didMove = false;
        std::optional<double> initialFontSize;
    };
    struct RegionHit {
        RegionRef ref;
        QRectF rect;
    };
    // A text measured once per change of the annotation list, not once per frame.
    struct MeasuredText {
        QString text;
        int pixelSize = 0;
        QSizeF size;
        QStaticText staticText;
    };

    const AnnotationRegion* annotation(const QUuid& id) const;
    const AnnotationRegion* selectedAnnotation() const;
    std::optional<RegionHit> regionHit(const RegionRef& ref, bool requireVisible) const;
    std::optional<RegionHit> regionHit(QPointF point) const;
    QRectF hitArea(const RegionHit& hit) const;
    std::optional<ResizeHandle> handleAt(QPointF point) const;
    void updateAnnotation(const RegionRef& ref, const QRectF& rect, std::optional<double> fontSize,
                          std::optional<QString> direction);
    void applyEditedText(const QUuid& id, const QString& text);

    const MeasuredText& measured(const QUuid& id, const QString& text, double fontSize) const;
    // A text annotation's picture as the export makes it (kept while its text, colour and
    // size stay the same); null for one the export draws nothing of.
    const QImage& textPicture(const AnnotationRegion& annotation) const;

    void paintAnnotation(QPainter& painter, const AnnotationRegion& annotation, bool selected) const;
    void paintSpotlight(QPainter& painter, const AnnotationRegion& annotation, bool selected) const;
    void paintLine(QPainter& painter, const AnnotationRegion& annotation, const QRectF& r, bool heads) const;
    void paintCallout(QPainter& painter, const AnnotationRegion& annotation, const QRectF& r) const;
    void paintFrame(QPainter& painter, const QRectF& frame, bool selected) const;
    // Where painting the annotation can put pixels, in widget coordinates.
    QRectF paintedBounds(const AnnotationRegion& annotation, bool selected) const;
    // Draws the annotation from its kept picture, painting that first where it is missing
    // or shows an older state. `budget` is what may still be spent on kept pixels (bytes);
    // past it the annotation is painted straight, and nothing kept. The annotation's id
    // goes into `used`. Gives where its pixels can lie, in device pixels.
    QRect drawAnnotationPicture(QPainter& painter, const AnnotationRegion& annotation, bool selected,
                                qsizetype& budget, QSet<QUuid>& used);
    struct ShownAnnotation;
    struct PictureKey;
    // Brings the picture up to what `key` names: only the changed places when the
    // spotlights and the canvas stayed, else all of it.
    void repaintPicture(const PictureKey& key, const AnnotationRegion* selected);
    // Where the picture changes from what m_shown (`before`, by id) shows to `shown`, in
    // device pixels; none when all of it does.
    std::optional<QRegion> changedRegion(const QHash<QUuid, const ShownAnnotation*>& before,
                                         const std::vector<ShownAnnotation>& shown) const;

    QPointer<VideoEditorVM> m_model;
    QPointer<QWidget> m_playerView;
    std::optional<DragState> m_drag;
    QPointer<QWidget> m_alert;
    mutable QHash<QUuid, MeasuredText> m_measured;
    struct TextPicture {
        QString text;
        std::optional<CodableColor> color;
        double fontSize = 0;
        QImage image;
    };
    mutable QHash<QUuid, TextPicture> m_textPictures;

    // What the last painted picture shows; equal keys paint the same picture.
    struct PictureKey {
        quint64 listVersion = 0;
        std::optional<QUuid> selected;
        QSize size;
        double devicePixelRatio = 1;
        std::vector<std::size_t> visible;
        bool operator==(const PictureKey&) const = default;
    };
    // Counts the changes of the annotation list.
    quint64 m_listVersion = 0;
    PictureKey m_pictureKey;
    std::optional<QImage> m_picture;

    // One annotation as last painted, kept while its record, whether it is selected and
    // the widget's size stay the same: a change of the list (a drag step, an annotation
    // coming into view) paints only the annotations that changed and draws the others
    // from these.
    struct AnnotationPicture {
        AnnotationRegion record;
        bool selected = false;
        QSize size;
        double devicePixelRatio = 1;
        // The picture's top-left, in the widget's device pixels.
        QPoint origin;
        QImage image;
    };
    QHash<QUuid, AnnotationPicture> m_annotationPictures;
    // What the picture shows apart from the unselected spotlights, in painting order, with
    // where each one's pixels can lie (device pixels).
    struct ShownAnnotation {
        AnnotationRegion record;
        bool selected = false;
        QRect deviceBounds;
    };
    std::vector<ShownAnnotation> m_shown;
    // The unselected visible spotlights darken the whole picture, each over the ones
    // before it: kept as one layer while they stay the same.
    struct SpotlightLayer {
        std::vector<AnnotationRegion> records;
        QSize size;
        double devicePixelRatio = 1;
        QImage image;
    };
    std::optional<SpotlightLayer> m_spotlightLayer;
};

} // namespace vesk

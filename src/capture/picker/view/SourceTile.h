#pragma once

#include "capture/picker/SourcePickerEntries.h"

#include <QAbstractButton>
#include <QImage>

#include <cstdint>
#include <optional>

namespace vesk::detail {

// One tile of the source picker's grid: a rounded picture area (thumbnail, icon or
// symbol) with a one-line caption under it. Highlighted while the pointer is over it or
// while it is the model's selection. A click picks it (clicked()).
class SourceTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kPictureHeight = 130;

    std::uint32_t id() const { return m_id; }
    bool isSelectedTile() const { return m_selected; }
    void setSelectedTile(bool selected);
    bool isHovering() const { return m_hovering; }
    bool isHighlighted() const { return m_hovering || m_selected; }
    bool hasThumbnail() const { return m_thumbnail.has_value(); }
    bool showsIcon() const { return !m_thumbnail && m_icon; }
    // Where the thumbnail is drawn now, in tile coordinates (empty without one).
    QRect thumbnailRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The pointer entered (true) or left (false) the tile.
    void hoverChanged(bool hovering);

protected:
    SourceTile(std::uint32_t id, QString symbol, QWidget* parent);
    void setContents(const QString& title, const std::optional<QImage>& thumbnail, const std::optional<QImage>& icon,
                     bool iconInCaption);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont captionFont() const;
    QRect pictureArea() const { return QRect(0, 0, width(), kPictureHeight); }

    std::uint32_t m_id;
    QString m_symbol;
    QString m_title;
    std::optional<QImage> m_thumbnail;
    std::optional<QImage> m_icon;
    bool m_iconInCaption = false;
    bool m_selected = false;
    bool m_hovering = false;
    QImage m_symbolImage; // drawn once per palette
};

class DisplayTile : public SourceTile {
    Q_OBJECT
public:
    DisplayTile(const DisplayEntry& entry, QWidget* parent = nullptr);
    void setEntry(const DisplayEntry& entry);
};

class WindowTile : public SourceTile {
    Q_OBJECT
public:
    WindowTile(const WindowEntry& entry, QWidget* parent = nullptr);
    void setEntry(const WindowEntry& entry);
};

} // namespace vesk::detail

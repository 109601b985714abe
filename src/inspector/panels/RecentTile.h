#pragma once

#include "editor/ToolStyleSnapshot.h"
#include "foundation/ToolKind.h"
#include "layers/CodableColor.h"
#include "ui/HoverPlainStyle.h"

#include <functional>

namespace vesk {

// One tile of the recent styles: a 40 square of the style's colour (radius 5, ringed in
// white at 0.38) with the tool's symbol on it, black or white as the colour needs, over a
// faint shadow so it reads on any colour. A click runs `action`.
class RecentTile final : public HoverPlainStyle {
    Q_OBJECT

public:
    RecentTile(ToolStyleSnapshot snapshot, ToolKind tool, std::function<void()> action, QWidget* parent = nullptr);

    const ToolStyleSnapshot& snapshot() const { return m_snapshot; }
    ToolKind tool() const { return m_tool; }
    // The symbol's colour on this tile.
    CodableColor labelColor() const;
    QSize sizeHint() const override { return {40, 40}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolStyleSnapshot m_snapshot;
    ToolKind m_tool;
};

} // namespace vesk

#pragma once

#include "foundation/ToolKind.h"

#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vesk {

class EditorVM;
class RecentTile;
class ToolOptionsState;

// The style section of one tool: its rows in a leading-aligned column. Rows refresh
// themselves from their bindings; what depends on more than one property (rows shown by
// tool, by shape, by the selected layer) is re-decided by refresh(), which the options
// body calls on every published change, so nothing is torn down while it is used.
class StyleSection : public QWidget {
    Q_OBJECT

public:
    StyleSection(ToolKind tool, int spacing, QWidget* parent = nullptr);

    // The tool the section was built for (rect stands for the whole shape family).
    ToolKind tool() const { return m_tool; }
    QVBoxLayout* column() const { return m_column; }
    template <typename W>
    W* add(W* widget) {
        addWidget(widget);
        return widget;
    }
    void addWidget(QWidget* widget);
    // Runs on every refresh(), in the order added.
    void onRefresh(std::function<void()> update);

public slots:
    void refresh();

private:
    ToolKind m_tool;
    QVBoxLayout* m_column;
    std::vector<std::function<void()>> m_updates;
};

// Whether `a` and `b` show the same section: the rectangle, ellipse and polygon tools
// share one, which shows its Corner, Sides and Star rows by tool.
bool sameStyleSection(ToolKind a, ToolKind b);

// The style section of `tool`, or null for a tool that shows none.
QWidget* styleSection(EditorVM& vm, ToolOptionsState& state, ToolKind tool, QWidget* parent = nullptr);

// The recent styles of the current tool: "Recent" and one tile per style, newest first,
// then a stretch. Null while the tool has none. A tile's click applies its style to the
// tool that is current at that moment.
class RecentStylesRow final : public QWidget {
    Q_OBJECT

public:
    RecentStylesRow(EditorVM& vm, QWidget* parent = nullptr);
    QLabel* heading() const { return m_heading; }
    const std::vector<RecentTile*>& tiles() const { return m_tiles; }

private:
    QLabel* m_heading;
    std::vector<RecentTile*> m_tiles;
};
RecentStylesRow* recentStylesRow(EditorVM& vm, QWidget* parent = nullptr);

} // namespace vesk

#pragma once

#include "inspector/SectionBindings.h"
#include "layers/TextStyle.h"

#include <QWidget>

#include <optional>

namespace vesk {

class SegmentedPicker;

// The "U Style" or "S Style" row: Single, Double, Thick. An unset style shows Single, and
// picking Single stores unset, so a style never saved with a line style stays so.
class LineStylePicker final : public QWidget {
    Q_OBJECT

public:
    LineStylePicker(const QString& label, StyleBinding<std::optional<TextLineStyle>> binding, QWidget* parent = nullptr);
    SegmentedPicker* picker() const { return m_picker; }

public slots:
    void refresh();

private:
    StyleBinding<std::optional<TextLineStyle>> m_binding;
    SegmentedPicker* m_picker;
};

LineStylePicker* underlineStylePicker(StyleBinding<std::optional<TextLineStyle>> binding, QWidget* parent = nullptr);
LineStylePicker* strikethroughStylePicker(StyleBinding<std::optional<TextLineStyle>> binding,
                                          QWidget* parent = nullptr);

} // namespace vesk

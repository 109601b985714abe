#pragma once

#include "editor/ToolStyleState.h"

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace vesk {

// The two-way binding of one inspector control to one tool style property: how to read
// it, how to write it, and how to hear that it changed. A row calls subscribe once, when
// it is built, and refreshes itself in place on every change from then on; the
// connection ends with the row (`context`).
template <typename T>
struct StyleBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> changed)> subscribe;

    void onChange(QObject* context, std::function<void()> changed) const {
        if (subscribe)
            subscribe(context, std::move(changed));
    }
};

// The binding of a ToolStyleState property, from its getter, setter and change signal:
//   styleBinding(styles, &ToolStyleState::textItalic, &ToolStyleState::setTextItalic,
//                &ToolStyleState::textItalicChanged)
// The state must outlive every row bound to it (the editor model owns both).
template <typename T>
StyleBinding<T> styleBinding(ToolStyleState* styles, const T& (ToolStyleState::*getter)() const,
                             void (ToolStyleState::*setter)(const T&),
                             void (ToolStyleState::*signal)(const T&)) {
    return {
        [styles, getter] { return (styles->*getter)(); },
        [styles, setter](const T& value) { (styles->*setter)(value); },
        [styles, signal](QObject* context, std::function<void()> changed) {
            return QObject::connect(styles, signal, context, [changed = std::move(changed)](const T&) { changed(); });
        },
    };
}

// styleBinding for the property `name` of `styles`.
#define VESK_STYLE_BINDING(styles, name, Name) \
    ::vesk::styleBinding((styles), &::vesk::ToolStyleState::name, &::vesk::ToolStyleState::set##Name, \
                         &::vesk::ToolStyleState::name##Changed)

} // namespace vesk

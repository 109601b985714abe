#pragma once

#include "foundation/Error.h"
#include "platform/GlobalHotkeys.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QSocketNotifier;
struct _XCBKeySymbols; // xcb_key_symbols_t

namespace vesk::x11 {

class XcbConnection;

// Global hot keys on X11: each binding is a passive grab of its key on the root window, on
// a connection of our own. A grab is made for the binding's modifiers alone and combined
// with Caps Lock, Num Lock and both, since the server matches the modifier state exactly
// and a user with Num Lock on would otherwise find the key dead. Every grab is checked:
// when another client already holds the key (BadAccess) the binding is reported `taken`
// and logged, never `bound`. With XKB's detectable auto-repeat a held key sends no
// releases between its repeats, so holding the keys activates once.
class X11GlobalHotkeys final : public GlobalHotkeys {
    Q_OBJECT
public:
    // Connects to `displayName` (empty: $DISPLAY).
    static Result<std::unique_ptr<X11GlobalHotkeys>> create(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~X11GlobalHotkeys() override;

    void setBindings(const std::vector<HotkeyBinding>& bindings) override;

    // The keysym of a Qt key (letters as their lower-case keysym), 0 when there is none.
    static std::uint32_t keysymOf(Qt::Key key);
    // The X modifier mask of Qt's modifiers (Meta is the Super key, Mod4), or none when a
    // modifier has no X counterpart here.
    static std::optional<std::uint16_t> modifierMaskOf(Qt::KeyboardModifiers modifiers);

private:
    struct Grab {
        QString id;
        std::vector<std::uint8_t> keycodes;
        std::uint16_t modifiers = 0;
    };

    X11GlobalHotkeys(std::shared_ptr<XcbConnection> connection, QObject* parent);
    State grab(const HotkeyBinding& binding, Grab& grab);
    void ungrab(const Grab& grab);
    void ungrabAll();
    void readEvents();

    std::shared_ptr<XcbConnection> m_connection;
    std::unique_ptr<_XCBKeySymbols, void (*)(_XCBKeySymbols*)> m_keySymbols;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<HotkeyBinding> m_bindings;
    std::vector<Grab> m_grabs;
    std::set<std::uint8_t> m_held; // bound keys down now: their repeats do not count
};

} // namespace vesk::x11

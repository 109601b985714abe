/*
 * Holds one update state as a closed set of cases, three of them with a payload: a version, a
 * progress number or an error text. Values come from the static factories, which wrap a case
 * struct in the variant; readers ask kind() first and then the matching payload accessor. The
 * variant's index ties the parts together, so the case list, Kind and the log names must keep one
 * order. from() carries a state from one Tag's type to another's.
 */
#pragma once

#include <QString>

#include <variant>

namespace vesk {

// The states of an update as the module and the manager publish them: a case and its
// payload; equal when both are equal. `Tag` keeps the module's and the manager's types
// apart while they share one shape.
template <typename Tag>
class UpdateStatusValue {
public:
    struct Idle { bool operator==(const Idle&) const = default; };
    struct Checking { bool operator==(const Checking&) const = default; };
    struct UpToDate { bool operator==(const UpToDate&) const = default; };
    struct UpdateAvailable { QString version; bool operator==(const UpdateAvailable&) const = default; };
    struct Downloading { double progress = 0; bool operator==(const Downloading&) const = default; };
    struct ReadyToInstall { bool operator==(const ReadyToInstall&) const = default; };
    struct Failed { QString text; bool operator==(const Failed&) const = default; };
    using Value = std::variant<Idle, Checking, UpToDate, UpdateAvailable, Downloading, ReadyToInstall, Failed>;

    // Same order as the alternatives of Value, because kind() casts the variant's index: index 4
    // is Downloading and gives Kind::downloading. The last one, error, stands for the Failed
    // struct.
    enum class Kind { idle, checking, upToDate, updateAvailable, downloading, readyToInstall, error };

    // Starts as Idle, the variant's first alternative.
    UpdateStatusValue() = default;
    // Not explicit, so that the factories below can return a Value directly.
    UpdateStatusValue(Value value) : m_value(std::move(value)) {}
    template <typename Other>
    static UpdateStatusValue from(const UpdateStatusValue<Other>& other) {
        // The case structs are nested in the template, so another Tag has different types and its
        // variant cannot be copied across; the state is rebuilt from the public accessors instead.
        switch (other.kind()) {
        case UpdateStatusValue<Other>::Kind::idle: return idle();
        case UpdateStatusValue<Other>::Kind::checking: return checking();
        case UpdateStatusValue<Other>::Kind::upToDate: return upToDate();
        case UpdateStatusValue<Other>::Kind::updateAvailable: return updateAvailable(other.version());
        case UpdateStatusValue<Other>::Kind::downloading: return downloading(other.progress());
        case UpdateStatusValue<Other>::Kind::readyToInstall: return readyToInstall();
        case UpdateStatusValue<Other>::Kind::error: return error(other.text());
        }
        return idle();
    }

    static UpdateStatusValue idle() { return Value(Idle{}); }
    static UpdateStatusValue checking() { return Value(Checking{}); }
    static UpdateStatusValue upToDate() { return Value(UpToDate{}); }
    static UpdateStatusValue updateAvailable(QString version) { return Value(UpdateAvailable{std::move(version)}); }
    static UpdateStatusValue downloading(double progress) { return Value(Downloading{progress}); }
    static UpdateStatusValue readyToInstall() { return Value(ReadyToInstall{}); }
    static UpdateStatusValue error(QString text) { return Value(Failed{std::move(text)}); }

    Kind kind() const { return Kind(m_value.index()); }
    // The payloads; empty or 0 for the other cases.
    QString version() const { auto* p = std::get_if<UpdateAvailable>(&m_value); return p ? p->version : QString(); }
    // 0 is also the real progress of a download just begun; kind() tells the two apart.
    double progress() const { auto* p = std::get_if<Downloading>(&m_value); return p ? p->progress : 0.0; }
    QString text() const { auto* p = std::get_if<Failed>(&m_value); return p ? p->text : QString(); }
    const Value& value() const { return m_value; }

    // The case's name in log lines.
    const char* logName() const {
        static const char* const names[] = {"idle", "checking", "upToDate", "updateAvailable",
                                            "downloading", "readyToInstall", "error"};
        return names[m_value.index()];
    }

    bool operator==(const UpdateStatusValue&) const = default;

private:
    Value m_value;
};

} // namespace vesk

#include "foundation/JsonParser.h"

#include "foundation/InputLimits.h"
#include "foundation/JsonEvents.h"

#include <vector>

namespace vesk {
namespace {

using json = nlohmann::json;

// Builds the tree from the parser's events, counting every value and the containers open
// around it first, and ending the parse as soon as either limit is passed: a million '['
// cost neither memory nor stack. A key that comes twice keeps its last value.
class LimitedTreeBuilder {
public:
    explicit LimitedTreeBuilder(json& root) : m_root(root) {}

    bool null() { return put(json(nullptr)); }
    bool boolean(bool value) { return put(json(value)); }
    bool number_integer(std::int64_t value) { return put(json(value)); }
    bool number_unsigned(std::uint64_t value) { return put(json(value)); }
    bool number_float(double value, const std::string&) { return put(json(value)); }
    bool string(std::string& value) { return put(json(std::move(value))); }
    bool start_object(std::size_t) {
        json* made = slot();
        if (!made)
            return false;
        *made = json::object();
        m_open.push_back(made);
        return true;
    }
    bool key(std::string& name) {
        m_key = &m_open.back()->get_ref<json::object_t&>()[std::move(name)];
        return true;
    }
    bool end_object() {
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) {
        json* made = slot();
        if (!made)
            return false;
        *made = json::array();
        m_open.push_back(made);
        return true;
    }
    bool end_array() {
        m_open.pop_back();
        return true;
    }

private:
    // Where the value that begins now goes, once it is admitted; null past a limit. A
    // value's depth is the number of containers open around it (the root is at 0).
    json* slot() {
        ++m_nodes;
        if (qsizetype(m_open.size()) > InputLimits::kMaxJSONDepth || m_nodes > InputLimits::kMaxJSONNodes)
            return nullptr;
        if (m_open.empty())
            return &m_root;
        json& container = *m_open.back();
        if (container.is_array()) {
            auto& elements = container.get_ref<json::array_t&>();
            elements.emplace_back();
            return &elements.back();
        }
        return m_key;
    }
    bool put(json value) {
        json* target = slot();
        if (!target)
            return false;
        *target = std::move(value);
        return true;
    }

    json& m_root;
    std::vector<json*> m_open;
    json* m_key = nullptr;
    qint64 m_nodes = 0;
};

} // namespace

Result<nlohmann::json> parseJSON(QByteArrayView text) {
    json root;
    LimitedTreeBuilder builder(root);
    if (!parseJSONEvents(text, builder))
        return fail(FileError::readCorruptFile());
    return root;
}

} // namespace vesk

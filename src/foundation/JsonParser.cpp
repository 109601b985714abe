#include "foundation/JsonParser.h"

#include "foundation/InputLimits.h"

namespace vesk {
namespace {

using json = nlohmann::json;

// Builds the tree through the library's own DOM builder, but counts every value and the
// containers open around it first, and stops the parse as soon as either limit is
// passed. The parser itself keeps an explicit stack, so nothing recurses on the input.
class LimitedTreeBuilder {
public:
    explicit LimitedTreeBuilder(json& root) : m_builder(root, false) {}

    bool null() { return admit() && m_builder.null(); }
    bool boolean(bool value) { return admit() && m_builder.boolean(value); }
    bool number_integer(json::number_integer_t value) { return admit() && m_builder.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return admit() && m_builder.number_unsigned(value); }
    bool number_float(json::number_float_t value, const json::string_t& text) {
        return admit() && m_builder.number_float(value, text);
    }
    bool string(json::string_t& value) { return admit() && m_builder.string(value); }
    bool binary(json::binary_t&) { return false; } // not part of JSON text

    bool start_object(std::size_t count) {
        if (!admit())
            return false;
        ++m_openContainers;
        return m_builder.start_object(count);
    }
    bool key(json::string_t& name) { return m_builder.key(name); }
    bool end_object() {
        --m_openContainers;
        return m_builder.end_object();
    }
    bool start_array(std::size_t count) {
        if (!admit())
            return false;
        ++m_openContainers;
        return m_builder.start_array(count);
    }
    bool end_array() {
        --m_openContainers;
        return m_builder.end_array();
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) { return false; }

private:
    // A value's depth is the number of containers open around it (the root is at 0).
    bool admit() {
        ++m_nodes;
        return m_openContainers <= InputLimits::kMaxJSONDepth && m_nodes <= InputLimits::kMaxJSONNodes;
    }

    nlohmann::detail::json_sax_dom_parser<json> m_builder;
    int m_openContainers = 0;
    qint64 m_nodes = 0;
};

} // namespace

Result<nlohmann::json> parseJSON(QByteArrayView text) {
    json root;
    LimitedTreeBuilder builder(root);
    const char* begin = text.data();
    const char* end = begin + text.size();
    try {
        if (!json::sax_parse(begin, end, &builder, json::input_format_t::json, /*strict=*/true))
            return fail(FileError::readCorruptFile());
    } catch (const json::exception&) {
        return fail(FileError::readCorruptFile());
    }
    return root;
}

} // namespace vesk

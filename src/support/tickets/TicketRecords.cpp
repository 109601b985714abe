/*
 * Turns the JSON answers of the ticket service into typed records, all or nothing.
 * decodeTicketRecord parses the body, and overload resolution on the record type picks the
 * readRecord that lists the keys. Those functions chain their reads with &&, so the first read
 * that fails ends the decoding, and the error stored in the shared Reader becomes the result. The
 * rest maps a decoding failure to a user-facing text, and to a general Error and back.
 */
#include "support/tickets/TicketRecords.h"

#include "foundation/JsonParser.h"
#include "foundation/Localization.h"

#include <nlohmann/json.hpp>

namespace vesk {

namespace {

using json = nlohmann::json;

// A strict reader over the parsed tree that remembers where it is, so the first failure
// carries its path. After a failure every read returns false and the first error stays.
class Reader {
public:
    std::optional<DecodingError> error;

    // Adds nothing to the path: the caller has already entered the key or position, and for the
    // top of the answer the path stays empty.
    bool object(const json& value) {
        if (value.is_object())
            return true;
        return fail(value.is_null() ? DecodingError::Kind::nullValue : DecodingError::Kind::typeMismatch);
    }

    // The key is taken off the path only on success. After a failure it stays, which does no harm
    // because fail() has copied the path and the && chains read no further.
    bool string(const json& object, const char* key, QString& out) {
        const json* value = enter(object, key);
        if (!value)
            return false;
        if (!value->is_string())
            return fail(value->is_null() ? DecodingError::Kind::nullValue : DecodingError::Kind::typeMismatch);
        out = QString::fromStdString(value->get_ref<const std::string&>());
        m_path.pop_back();
        return true;
    }

    // A missing or null key counts as success and leaves `out` as it was, so the caller's empty
    // optional stays empty. Any other non-boolean, such as 1 or "true", is a type mismatch.
    bool optionalBool(const json& object, const char* key, std::optional<bool>& out) {
        const auto it = object.find(key);
        if (it == object.end() || it->is_null())
            return true;
        m_path.emplace_back(QString::fromLatin1(key));
        if (!it->is_boolean())
            return fail(DecodingError::Kind::typeMismatch);
        out = it->get<bool>();
        m_path.pop_back();
        return true;
    }

    // Decodes the object under `key` with `decode(reader, object, out)`.
    template <typename T, typename F>
    bool nested(const json& object, const char* key, T& out, F decode) {
        // The object check has to come before `decode`: find() on a JSON value that is not an
        // object reports the key as absent, so a wrong type would show up as a missing field.
        const json* value = enter(object, key);
        if (!value || !this->object(*value) || !decode(*this, *value, out))
            return false;
        m_path.pop_back();
        return true;
    }

    // Decodes the array under `key`, each element an object read by `decode`.
    template <typename T, typename F>
    bool array(const json& object, const char* key, std::vector<T>& out, F decode) {
        const json* value = enter(object, key);
        if (!value)
            return false;
        if (!value->is_array())
            return fail(value->is_null() ? DecodingError::Kind::nullValue : DecodingError::Kind::typeMismatch);
        out.reserve(value->size());
        for (size_t i = 0; i < value->size(); ++i) {
            // The position joins the path while its element is read. If the third comment of a
            // ticket lacks "content", the path is "ticket", "comments", 2, "content".
            m_path.emplace_back(int(i));
            T element;
            if (!this->object((*value)[i]) || !decode(*this, (*value)[i], element))
                return false;
            // Elements are added only once complete. Those added before a failure stay in `out`,
            // but decodeTicketRecord then discards the whole record.
            out.push_back(std::move(element));
            m_path.pop_back();
        }
        m_path.pop_back();
        return true;
    }

    // Copies the path as it stands, so call it while the failing key is still entered. It returns
    // false so that callers can return its result directly.
    bool fail(DecodingError::Kind kind) {
        if (!error)
            error = DecodingError{kind, m_path};
        return false;
    }

private:
    // Leaves the key on the path in both outcomes: a missing key must end the reported path, and a
    // found one is popped by the caller after its value was read. The pointer points into the
    // parsed tree and lives no longer than that tree.
    const json* enter(const json& object, const char* key) {
        m_path.emplace_back(QString::fromLatin1(key));
        const auto it = object.find(key);
        if (it == object.end()) {
            fail(DecodingError::Kind::missingField);
            return nullptr;
        }
        return &*it;
    }

    std::vector<DecodingError::PathElement> m_path;
};

bool readItem(Reader& r, const json& o, TicketItem& t) {
    return r.string(o, "uuid", t.uuid) && r.string(o, "category", t.category) && r.string(o, "title", t.title)
           && r.string(o, "status", t.status) && r.string(o, "atime", t.atime) && r.string(o, "mtime", t.mtime);
}

bool readComment(Reader& r, const json& o, TicketComment& c) {
    return r.string(o, "id", c.id) && r.string(o, "author_type", c.authorType)
           && r.string(o, "author_id", c.authorId) && r.string(o, "content", c.content)
           && r.string(o, "atime", c.atime);
}

bool readDetail(Reader& r, const json& o, TicketDetail& d) {
    return r.string(o, "uuid", d.uuid) && r.string(o, "category", d.category) && r.string(o, "title", d.title)
           && r.string(o, "content", d.content) && r.string(o, "status", d.status) && r.string(o, "atime", d.atime)
           && r.string(o, "mtime", d.mtime) && r.array(o, "comments", d.comments, readComment);
}

bool readRecord(Reader& r, const json& o, TicketListResponse& v) {
    return r.string(o, "_res", v.res) && r.array(o, "results", v.results, readItem);
}
bool readRecord(Reader& r, const json& o, TicketDetailResponse& v) {
    return r.string(o, "_res", v.res) && r.nested(o, "ticket", v.ticket, readDetail);
}
bool readRecord(Reader& r, const json& o, TicketResponse& v) {
    return r.string(o, "_res", v.res) && r.string(o, "message", v.message) && r.string(o, "uuid", v.uuid);
}
bool readRecord(Reader& r, const json& o, CommentResponse& v) {
    return r.string(o, "_res", v.res) && r.string(o, "message", v.message);
}
bool readRecord(Reader& r, const json& o, TicketErrorResponse& v) {
    return r.string(o, "_res", v.res) && r.string(o, "code", v.code) && r.optionalBool(o, "reportable", v.reportable);
}

} // namespace

QString DecodingError::localizedDescription() const {
    switch (kind) {
    case Kind::nullValue:
    case Kind::missingField:
        return localized("The data couldn't be read because it is missing.");
    case Kind::typeMismatch:
    case Kind::invalidData:
        break;
    }
    return localized("The data couldn't be read because it isn't in the correct format.");
}

// The path is dropped; only the kind survives, shifted by one so that no failure has code 0:
// typeMismatch is 1 and invalidData is 4.
Error DecodingError::toError() const { return Error(QString::fromLatin1(kDomain), int(kind) + 1, localizedDescription()); }

// Undoes toError(): code 3 gives missingField, while 0, 5 or another domain gives nothing. The
// upper bound relies on invalidData being the last kind, and reordering the kinds changes what
// existing codes mean.
std::optional<DecodingError::Kind> DecodingError::kindOf(const Error& error) {
    if (error.domain != QLatin1String(kDomain) || error.code < 1 || error.code > int(Kind::invalidData) + 1)
        return std::nullopt;
    return Kind(error.code - 1);
}

template <typename T>
Decoded<T> decodeTicketRecord(QByteArrayView body) {
    const auto tree = parseJSON(body);
    if (!tree)
        return std::unexpected(DecodingError{DecodingError::Kind::invalidData, {}});
    Reader reader;
    T record;
    // Dereferencing the error relies on every read that returns false having gone through fail();
    // a new read function must keep to that.
    if (!reader.object(*tree) || !readRecord(reader, *tree, record))
        return std::unexpected(*reader.error);
    return record;
}

// The template's body is visible only in this file, so each record type decoded elsewhere needs
// its line here, or the program does not link.
template Decoded<TicketListResponse> decodeTicketRecord<TicketListResponse>(QByteArrayView);
template Decoded<TicketDetailResponse> decodeTicketRecord<TicketDetailResponse>(QByteArrayView);
template Decoded<TicketResponse> decodeTicketRecord<TicketResponse>(QByteArrayView);
template Decoded<CommentResponse> decodeTicketRecord<CommentResponse>(QByteArrayView);
template Decoded<TicketErrorResponse> decodeTicketRecord<TicketErrorResponse>(QByteArrayView);

} // namespace vesk

/*
 * Checks the plain data side of the ticket client, with neither server nor keyring: decoding JSON
 * answers into records, turning failures into short summaries and user-facing descriptions, and
 * normalising ticket ids. Most checks are tables in which a row gives an input and the exact text
 * or value expected. A decoding error carries the path to the place that failed, and the summary
 * reduces this path to one field name. The expected strings are compared in full, so a change of
 * wording or of field order has to be made in the tables too.
 */
#include "support/tickets/TicketFailure.h"
#include "support/tickets/TicketRecords.h"
#include "support/tickets/TicketUUID.h"

#include "foundation/HTTPBoundary.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Every envelope decoded from small texts: what decodes, and for what does not, the decode
// summary (kind and the innermost record key on the path).
TEST(TicketRecordsTest, DecodeStrictlyAndNameTheFailingField) {
    // Has exactly the keys a listed ticket needs. One row drops the opening brace with substr(1)
    // to put an unknown key in front.
    const std::string ticket =
        R"({"uuid":"u","category":"c","title":"t","status":"s","atime":"a","mtime":"m"})";
    // The argument is inserted as raw JSON, so a row can put null, a number or a broken ticket
    // where the array belongs.
    const auto list = [&](const std::string& results) { return R"({"_res":"ok","results":)" + results + "}"; };
    const auto detail = [](const std::string& comments) {
        return R"({"_res":"ok","ticket":{"uuid":"u","category":"c","title":"t","content":"x","status":"s",)"
               R"("atime":"a","mtime":"m","comments":)"
               + comments + "}}";
    };
    const std::string comment = R"({"id":"1","author_type":"admin","author_id":"2","content":"hi","atime":"a"})";
    // The record type is a template argument fixed at compile time, so a table row can only carry
    // a tag, which the switch below turns into the right call.
    enum class Rec { list, detail, ticket, comment, error };
    struct Case {
        const char* name;
        Rec record;
        std::string body;
        const char* summary; // nullptr: decodes
    };
    // A missing key, a null and a wrong type are told apart, while unknown keys and empty strings
    // are accepted. The field named is the last key on the path: a ticket without atime gives
    // "atime", but an array element of the wrong type gives "results", since its last step is an
    // index. Text that is not JSON is invalid_data, whereas an array at the top is valid JSON of
    // the wrong type; neither has a key to name, so both give "response".
    const std::vector<Case> cases = {
        {"empty results", Rec::list, list("[]"), nullptr},
        {"extra keys everywhere", Rec::list, R"({"x":1,"_res":"ok","results":[{"more":null,)" + ticket.substr(1) + "]}",
         nullptr},
        {"empty strings", Rec::comment, R"({"_res":"","message":""})", nullptr},
        {"no results", Rec::list, R"({"_res":"ok"})", "stage=decode code=missing_field field=results"},
        {"results null", Rec::list, list("null"), "stage=decode code=null_value field=results"},
        {"results a number", Rec::list, list("3"), "stage=decode code=type_mismatch field=results"},
        {"atime missing in the third ticket", Rec::list,
         list("[" + ticket + "," + ticket + R"(,{"uuid":"u","category":"c","title":"t","status":"s","mtime":"m"}])"),
         "stage=decode code=missing_field field=atime"},
        {"a ticket that is a string", Rec::list, list(R"(["x"])"), "stage=decode code=type_mismatch field=results"},
        {"res instead of _res", Rec::list, R"({"res":"ok","results":[]})", "stage=decode code=missing_field field=_res"},
        {"_res a number", Rec::ticket, R"({"_res":1,"message":"m","uuid":"u"})",
         "stage=decode code=type_mismatch field=_res"},
        {"not JSON", Rec::list, "<html>", "stage=decode code=invalid_data field=response"},
        {"empty body", Rec::comment, "", "stage=decode code=invalid_data field=response"},
        {"an array at the top", Rec::list, "[]", "stage=decode code=type_mismatch field=response"},
        {"comments empty", Rec::detail, detail("[]"), nullptr},
        {"comments missing", Rec::detail, R"({"_res":"ok","ticket":{"uuid":"u","category":"c","title":"t",)"
                                          R"("content":"x","status":"s","atime":"a","mtime":"m"}})",
         "stage=decode code=missing_field field=comments"},
        {"a comment that is a number", Rec::detail, detail("[" + comment + ",5]"),
         "stage=decode code=type_mismatch field=comments"},
        {"author_id a number", Rec::detail, detail(R"([{"id":"1","author_type":"a","author_id":2,"content":"c","atime":"a"}])"),
         "stage=decode code=type_mismatch field=author_id"},
        {"ticket null", Rec::detail, R"({"_res":"ok","ticket":null})", "stage=decode code=null_value field=ticket"},
        {"uuid of a new ticket missing", Rec::ticket, R"({"_res":"ok","message":"m"})",
         "stage=decode code=missing_field field=uuid"},
        {"error without reportable", Rec::error, R"({"_res":"err","code":"c"})", nullptr},
        {"error with reportable null", Rec::error, R"({"_res":"err","code":"c","reportable":null})", nullptr},
        // "code" and "reportable" are not record keys a summary may name.
        {"error with reportable a string", Rec::error, R"({"_res":"err","code":"c","reportable":"yes"})",
         "stage=decode code=type_mismatch field=response"},
        {"error code a number", Rec::error, R"({"_res":"err","code":7})", "stage=decode code=type_mismatch field=response"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<DecodingError> error;
        // Generic because each call returns a different record type; only the error, which has the
        // same type for all of them, is kept for the checks.
        const auto take = [&](const auto& decoded) {
            if (!decoded)
                error = decoded.error();
        };
        switch (c.record) {
        case Rec::list: take(decodeTicketRecord<TicketListResponse>(QByteArray::fromStdString(c.body))); break;
        case Rec::detail: take(decodeTicketRecord<TicketDetailResponse>(QByteArray::fromStdString(c.body))); break;
        case Rec::ticket: take(decodeTicketRecord<TicketResponse>(QByteArray::fromStdString(c.body))); break;
        case Rec::comment: take(decodeTicketRecord<CommentResponse>(QByteArray::fromStdString(c.body))); break;
        case Rec::error: take(decodeTicketRecord<TicketErrorResponse>(QByteArray::fromStdString(c.body))); break;
        }
        // A row without a summary must decode; if it does not, the message shows which field was
        // refused.
        if (!c.summary) {
            EXPECT_FALSE(error.has_value()) << ticketDecodeFailureSummary(*error).toStdString();
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(ticketDecodeFailureSummary(*error), c.summary);
        }
    }

    // The table only shows whether a text decodes. This checks that the values land in the right
    // members: the five comment fields all differ, so two that were swapped would be noticed.
    const auto decoded = decodeTicketRecord<TicketDetailResponse>(QByteArray::fromStdString(detail("[" + comment + "]")));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->ticket.comments.at(0),
              (TicketComment{"1", "admin", "2", "hi", "a"}));
    const auto envelope = decodeTicketRecord<TicketErrorResponse>(R"({"_res":"err","code":"c","reportable":false})");
    ASSERT_TRUE(envelope.has_value());
    // A false that was sent must come through as false; the table shows only that the key may be
    // missing or null.
    EXPECT_EQ(envelope->reportable, false);
}

// The stage tells which layer failed, and the rest is a code, status or field name from a fixed
// vocabulary. The provider's message "secret text" must not appear, because such text comes from
// outside.
TEST(TicketRecordsTest, FailureSummariesNameStageAndCodeOnly) {
    const struct {
        // The rows come from different error types and convert to this one, so a single function
        // can sum up a failure of any layer listed below. For a decoding path, an index at the end
        // is skipped, giving "comments", while an empty path or a key outside the ticket records,
        // such as ticketDeviceID, gives "response". Errors that fit none of the stages share one
        // unclassified text.
        TicketFailure failure;
        const char* summary;
    } cases[] = {
        {StorageError::malformed(), "stage=identity code=malformed_state"},
        {StorageError::status(-25308), "stage=identity os_status=-25308"},
        {StorageError::status(-25291), "stage=identity os_status=-25291"},
        {TicketAPIError::requestFailed(500, "secret text"), "stage=provider http_status=500"},
        {TicketAPIError::requestFailed(std::nullopt, "secret text"), "stage=provider http_status=unknown"},
        {TicketAPIError::invalidURL(), "stage=request code=invalid_url"},
        {TicketAPIError::decodingFailed({DecodingError::Kind::nullValue, {QString("ticket"), QString("uuid")}}),
         "stage=decode code=null_value field=uuid"},
        {TicketAPIError::decodingFailed({DecodingError::Kind::typeMismatch, {QString("comments"), 2}}),
         "stage=decode code=type_mismatch field=comments"},
        {TicketAPIError::decodingFailed({DecodingError::Kind::missingField, {}}),
         "stage=decode code=missing_field field=response"},
        {HTTPBoundary::error(HTTPBoundary::BoundaryError::responseTooLarge), "stage=transport code=response_too_large"},
        {Error(HTTPBoundary::kCurlDomain, 28, "Timeout was reached"), "stage=network domain=vesk.curl code=28"},
        {DecodingError{DecodingError::Kind::missingField, {QString("ticketDeviceID")}}.toError(),
         "stage=decode code=missing_field field=response"},
        {FileError::writeNoPermission(), "stage=unknown code=unclassified_error"},
        {Error(HTTPBoundary::kDomain, HTTPBoundary::kCancelled), "stage=unknown code=unclassified_error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ticketFailureSummary(c.failure), c.summary);
}

// A message from the service replaces the text with the status code, which is used only when there
// is no message.
TEST(TicketRecordsTest, DescriptionsOfTheServiceErrors) {
    EXPECT_EQ(TicketAPIError::requestFailed(404).errorDescription(), "Request failed (404)");
    EXPECT_EQ(TicketAPIError::requestFailed(std::nullopt).errorDescription(), "Request failed (unknown)");
    EXPECT_EQ(TicketAPIError::requestFailed(500, "maintenance").errorDescription(), "maintenance");
    // Cut at whole characters: a character outside the basic plane is not split.
    const QString emoji = QString::fromUtf8("\U0001F600");
    // The limit is 200 characters, with a surrogate pair counted as one. These are 201 characters,
    // so the second emoji goes and the ellipsis is added on top of the 200, not counted within
    // them.
    const QString longText = QString(199, 'a') + emoji + emoji;
    EXPECT_EQ(TicketAPIError::requestFailed(500, longText).errorDescription(), QString(199, 'a') + emoji + QChar(0x2026));
    // Exactly 200 characters but 201 UTF-16 units. It must stay whole, which it would not if units
    // were counted.
    const QString exact = QString(199, 'a') + emoji;
    EXPECT_EQ(TicketAPIError::requestFailed(500, exact).errorDescription(), exact);
    EXPECT_EQ(TicketAPIError::decodingFailed({DecodingError::Kind::missingField, {}}).errorDescription(),
              "Decoding failed: The data couldn't be read because it is missing.");
}

// Only 36 characters in groups of 8-4-4-4-12 hexadecimal digits are accepted, and the result is
// lower case. QUuid's own parser also takes braces, so parsing alone is not strict enough. The row
// with a line feed matters because "$" in a regular expression also matches before a final line
// feed, and the row with a shifted hyphen has the right length but groups of 5 and 3.
TEST(TicketRecordsTest, OnlyCanonicalUuidsNormalise) {
    const struct {
        QString text;
        std::optional<QString> normal;
    } cases[] = {
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"0f8FAD5b-d9cb-469f-A165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950e"},
        {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
        {"0f8fad5bd9cb469fa16570867728950e", std::nullopt},
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", std::nullopt},
        {" 0f8fad5b-d9cb-469f-a165-70867728950e", std::nullopt},
        {"0f8fad5b-d9cb-469f-a165-70867728950e\n", std::nullopt},
        {"0f8fad5b-d9cb-469f-a165-70867728950g", std::nullopt},
        {"0f8fad5b-d9cb-469fa-165-70867728950e", std::nullopt},
        {"", std::nullopt},
    };
    // The offending text is printed because the rows have no names.
    for (const auto& c : cases)
        EXPECT_EQ(normalizedTicketUUID(c.text), c.normal) << c.text.toStdString();
}

} // namespace

#include "support/TestHttpsServer.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <stdexcept>
#include <strings.h>

using namespace std::chrono_literals;

namespace vesk::test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Throws, so a server that failed to set up never reaches a test. The prefix is the same for other
// failures: a failed bind reads "test certificate: bind".
void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

Key newKey() {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    check(key != nullptr, "key");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so `ext` still has to be freed here; -1 appends it after the
    // others.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A version 3 certificate for `subjectKey`, named `commonName`, signed by `issuerKey` (and
// issued by `issuer`, or by itself when that is null). The validity ends never: 9999-12-31.
Certificate newCertificate(EVP_PKEY* subjectKey, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                           bool isCA) {
    Certificate cert(X509_new(), &X509_free);
    check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    check(ASN1_TIME_set_string(X509_getm_notAfter(cert.get()), "99991231235959Z") == 1, "validity");
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509_set_pubkey(cert.get(), subjectKey);
    X509* issuing = issuer ? issuer : cert.get();
    if (isCA) {
        addExtension(cert.get(), issuing, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), issuing, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), issuing, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), issuing, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), issuing, NID_ext_key_usage, "serverAuth");
        // Clients connect to a numeric address, which is matched against this IP entry, so it must
        // agree with the host in baseUrl().
        addExtension(cert.get(), issuing, NID_subject_alt_name, "IP:127.0.0.1");
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    // X509_sign returns the signature's size, hence > 0 and not == 1.
    check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signature");
    return cert;
}

} // namespace

// The initializers run in declaration order and build on each other: the CA needs its key, and the
// leaf needs its own key, the CA and the CA's key. Reordering the members would use some before
// they exist.
struct TestHttpsServer::Tls {
    Key caKey = newKey();
    Certificate ca = newCertificate(caKey.get(), "Vesk test CA", 1, nullptr, caKey.get(), true);
    Key leafKey = newKey();
    Certificate leaf = newCertificate(leafKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(), false);
};

// Names match without regard to case, and the first match wins. A missing header and an empty one
// both give an empty string.
std::string TestHttpsServer::RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

TestHttpsServer::TestHttpsServer() : m_tls(std::make_unique<Tls>()) {
    // The CA goes to a file of its own, as clients take trusted CAs from a file.
    m_caFile = QDir::tempPath() + QStringLiteral("/vesk-test-ca-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
               + QStringLiteral(".pem");
    {
        // `data` points into this BIO's memory, so the file is written before the scope ends.
        // Leaving the scope also closes the file, so the PEM is complete before any client reads
        // it.
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_X509(bio.get(), m_tls->ca.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio.get(), &data);
        QFile file(m_caFile);
        check(file.open(QIODevice::WriteOnly) && file.write(data, size) == size, "CA file");
    }

    // Sets a default handler before the server listens, so even the first request has one to call.
    answerJson(200, R"({"_res":"ok","code":123456})");
    m_server = std::make_unique<httplib::SSLServer>(m_tls->leaf.get(), m_tls->leafKey.get());
    check(m_server->is_valid(), "server context");
    const auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
        Handler handler;
        {
            // The request is recorded before its handler runs, so a test can see a held request
            // arrive while it is still unanswered.
            std::lock_guard lock(m_mutex);
            RecordedRequest record{req.method, req.path, {}, req.body};
            for (const auto& [key, value] : req.headers)
                record.headers.emplace_back(key, value);
            m_requests.push_back(std::move(record));
            // Copied under the lock but called outside it; otherwise a held answer would block
            // requests(), answer() and every other request.
            handler = m_handler;
        }
        handler(req, res);
    };
    m_server->Post(".*", dispatch);
    m_server->Get(".*", dispatch);
    // The system picks a free port, so several servers can run side by side. Binding here, before
    // the thread starts, makes m_port known to baseUrl() at once.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    check(m_port > 0, "bind");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() does nothing to a server whose accept loop has not begun yet.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

TestHttpsServer::~TestHttpsServer() {
    // Set before the join, because a handler still waiting in answerHeld would keep the server
    // thread from finishing.
    m_released = true;
    m_server->stop();
    m_thread.join();
    QFile::remove(m_caFile);
}

QUrl TestHttpsServer::baseUrl() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port)); }
QString TestHttpsServer::caFile() const { return m_caFile; }

void TestHttpsServer::answer(Handler handler) {
    // Applies from the next request on; one already dispatched keeps its own copy of the handler.
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void TestHttpsServer::answerJson(int status, const std::string& body) {
    answer([status, body](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/json");
    });
}

void TestHttpsServer::answerOversized(size_t bytes) {
    answer([bytes](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(bytes, ' '), "application/json");
    });
}

void TestHttpsServer::answerTrickle() {
    answer([this](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [this](size_t, httplib::DataSink& sink) {
            // One space every 200 ms is about five bytes a second: the connection never falls
            // silent, yet the body does not complete. After release the provider returns false,
            // which ends the response within one more sleep.
            std::this_thread::sleep_for(200ms);
            return !m_released && sink.write(" ", 1);
        });
    });
}

void TestHttpsServer::answerRedirectToHttp() {
    answer([this](const httplib::Request& req, httplib::Response& res) {
        res.status = 302;
        // Points at this same port, which speaks only TLS, so a client that follows the redirect
        // gets no plain HTTP answer and adds no record.
        res.set_header("Location", "http://127.0.0.1:" + std::to_string(m_port) + req.path);
        res.set_content("moved", "text/plain");
    });
}

void TestHttpsServer::answerHeld(const std::string& body) {
    answer([this, body](const httplib::Request&, httplib::Response& res) {
        // Looks at the flag every 5 ms. Nothing here clears it again, so after release() later
        // held answers go out at once.
        while (!m_released)
            std::this_thread::sleep_for(5ms);
        res.set_content(body, "application/json");
    });
}

void TestHttpsServer::release() { m_released = true; }

std::vector<TestHttpsServer::RecordedRequest> TestHttpsServer::requests() const {
    // The copy is made under the lock, so the caller can walk it while more requests arrive.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t TestHttpsServer::requestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

} // namespace vesk::test

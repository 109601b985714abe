#pragma once

#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
} // namespace httplib

namespace vesk::test {

// An HTTPS server on 127.0.0.1 (a free port) for the clients that talk to our services.
// Its certificate is issued for 127.0.0.1 by a CA made for this process (no key in the
// repository, no expiry); clients trust that CA through caFile(). Every request is
// recorded; the answer is whatever the test set last, the hostile ones ready-made.
// The test thread sets answers and reads the record; the server answers on its own threads.
class TestHttpsServer {
public:
    struct RecordedRequest {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // The first header of that name (case-insensitive), empty when there is none.
        std::string header(const std::string& name) const;
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    TestHttpsServer();
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    // "https://127.0.0.1:<port>".
    QUrl baseUrl() const;
    // The PEM file of the CA that issued the server's certificate.
    QString caFile() const;

    // Every later request gets this answer.
    void answer(Handler handler);
    // `status` with a JSON body.
    void answerJson(int status, const std::string& body);
    // 200 with a body of `bytes` bytes (announced).
    void answerOversized(size_t bytes);
    // 200 whose body arrives one byte every 200 ms, without end.
    void answerTrickle();
    // 302 to the same path over plain http.
    void answerRedirectToHttp();
    // Holds every request until release(), then answers 200 with the JSON `body`.
    void answerHeld(const std::string& body);
    void release();
    // Requests that have reached the handler (a held one counts once it arrived).
    std::vector<RecordedRequest> requests() const;
    size_t requestCount() const;

private:
    struct Tls;
    std::unique_ptr<Tls> m_tls;
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    QString m_caFile;
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<RecordedRequest> m_requests;
    std::atomic<bool> m_released{false};
};

} // namespace vesk::test

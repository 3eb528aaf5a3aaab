#include "http_transport.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <utility>

namespace qlkb::appserver {

namespace {

constexpr char kRestPrefix[] = "/datasnap/rest/";
constexpr char kCloseSessionPath[] = "/datasnap/closesession";
constexpr char kJsonType[] = "application/json";

std::string json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

void fail(httplib::Response &response, int status, const std::string &message)
{
    response.status = status;
    response.set_content(json(QJsonObject{{QStringLiteral("error"), QString::fromUtf8(message.c_str())}}),
                         kJsonType);
}

std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

} // namespace

std::string sessionIdFromPragma(const std::string &pragma)
{
    std::size_t start = 0;
    while (start <= pragma.size()) {
        const std::size_t comma = pragma.find(',', start);
        const std::string item =
            trimmed(pragma.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        constexpr char kKey[] = "dssession=";
        if (item.size() > sizeof kKey - 1 && strncasecmp(item.c_str(), kKey, sizeof kKey - 1) == 0)
            return trimmed(item.substr(sizeof kKey - 1));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return {};
}

HttpTransport::HttpTransport(SessionManager &sessions)
    : m_sessions(sessions), m_server(std::make_unique<httplib::Server>())
{
    // The library makes its task queue on the listening thread once its loop runs.
    m_server->new_task_queue = [this] {
        loopStarted();
        return new httplib::ThreadPool(kThreads);
    };
    // The library's own options share the port with any other process that asks (SO_REUSEPORT), so a
    // second server would take half of the clients: allow only the quick restart.
    m_server->set_socket_options([this](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        m_listenSocket = socket;
    });
    m_server->set_payload_max_length(kMaxBodyBytes);
    m_server->set_tcp_nodelay(true); // an answer goes out at once, not after the peer's delayed ack
    m_server->set_keep_alive_max_count(1000);
    m_server->set_keep_alive_timeout(5);
    m_server->set_read_timeout(30);
    m_server->set_write_timeout(30);
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        handle(request, response);
    };
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->set_error_handler([](const httplib::Request &, httplib::Response &response) {
        if (response.body.empty()) {
            const std::string text = response.status == 413
                                         ? "request body longer than 16777216 bytes"
                                         : "HTTP status " + std::to_string(response.status);
            response.set_content(json(QJsonObject{{QStringLiteral("error"), QString::fromStdString(text)}}),
                                 kJsonType);
        }
    });
}

HttpTransport::~HttpTransport()
{
    stop();
}

bool HttpTransport::listen(std::uint16_t port, std::string *error)
{
    if (!m_server->bind_to_port("0.0.0.0", port)) {
        *error = "cannot listen on HTTP port " + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    // The library listens with a backlog of 5, which drops connections of clients arriving together.
    ::listen(m_listenSocket, kListenBacklog);
    m_port = port;
    return true;
}

// The library's stop() does nothing before its listening loop runs; a stop right after the start would then
// leave the loop waiting in accept for ever. The start returns once the loop runs (or has already ended).
void HttpTransport::start()
{
    m_loopStarted = std::promise<void>();
    m_loopStartTold = false;
    std::future<void> started = m_loopStarted.get_future();
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        loopStarted(); // when the loop failed before it ran
    });
    started.wait();
}

void HttpTransport::loopStarted()
{
    if (std::exchange(m_loopStartTold, true))
        return;
    m_loopStarted.set_value();
}

void HttpTransport::stop()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

void HttpTransport::handle(const httplib::Request &request, httplib::Response &response)
{
    std::string path = request.target;
    if (const auto query = path.find('?'); query != std::string::npos)
        path.resize(query);

    // Only HTTP sessions are reached over HTTP: a TCP session's id must not lead past its throttle.
    const std::string pragmaId = sessionIdFromPragma(request.get_header_value("Pragma"));
    std::shared_ptr<Session> session = pragmaId.empty() ? nullptr : m_sessions.find(pragmaId);
    if (session && session->transport() != Transport::Http)
        session.reset();
    if (path == kCloseSessionPath) {
        const bool closed = session && m_sessions.close(session->id());
        response.set_content(json(QJsonObject{{QStringLiteral("result"), QJsonArray{closed}}}), kJsonType);
        return;
    }
    if (path.rfind(kRestPrefix, 0) != 0) {
        fail(response, 404, "Not found: " + path);
        return;
    }
    QList<QByteArray> segments = QByteArray::fromStdString(path.substr(sizeof kRestPrefix - 1)).split('/');
    if (segments.size() < 2 || segments.first() != kServerClassName) {
        fail(response, 404, "Unknown server class: " + segments.first().toStdString());
        return;
    }
    segments.removeFirst();
    MobileRequest call;
    try {
        call = parseHttpRequest(segments, QByteArray::fromStdString(request.body));
    } catch (const RequestError &e) {
        fail(response, 400, e.what());
        return;
    }
    if (!ServerMethods::hasCall(call.call)) {
        fail(response, 404, "Unknown call: " + call.call.toStdString());
        return;
    }
    if (!session)
        session = m_sessions.open(Transport::Http, kMaxSessions);
    if (!session) {
        fail(response, 503, "Too many sessions");
        return;
    }
    response.set_header("Pragma", "dssession=" + session->id());
    try {
        response.set_content("{\"result\":" + session->call(call) + '}', kJsonType);
    } catch (const RequestError &e) {
        fail(response, 400, e.what());
    } catch (const std::exception &e) {
        fail(response, 500, e.what());
    }
}

} // namespace qlkb::appserver

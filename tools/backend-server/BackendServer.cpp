/*
 * Runs a loopback TCP test server that reads one XML request per connection and sends back an XML
 * envelope, either built from its configured data or scripted by the test. Start binds the
 * listener and starts a thread running Serve, which polls the listener and a stop pipe and hands
 * each accepted connection to HandleConnection. HandleConnection reads until the client closes its
 * sending side, records the request in a bounded history, calls the observer, and then answers
 * through AnswerFor or plays the scripted fault. The setters, the history and the fault lookup all
 * share m_lock, so tests can change answers while the server thread serves. Stop writes to the
 * stop pipe, which wakes every poll on the server thread, and then joins the thread; the
 * destructor calls Stop.
 */
#include "BackendServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "seedkey/SeedKey.h"

namespace backend {

namespace {

// A client that never closes its sending side is given up after this long.
constexpr int kRequestTimeoutMs = 10000;
// A request larger than this is no request of the protocol; reading stops there.
constexpr std::size_t kMaxRequestBytes = 2000000;
// Number of 'A' bytes the Oversize fault sends in place of an answer.
constexpr std::size_t kOversizeBytes = 1000000;
// A stalled answer lasts until the server stops, or this long at most (the client's end of
// the connection cannot be told from its closed sending side).
constexpr std::chrono::milliseconds kStall{60000};
// Pause between the single bytes of a Trickle answer.
constexpr std::chrono::milliseconds kTrickleGap{500};

// Closes only a valid descriptor and then marks it -1, so calling it again on the same member, as
// Stop does after an earlier Stop, closes nothing twice.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// send may write only part of the bytes, so the loop sends the rest. MSG_NOSIGNAL turns a closed
// peer into an error instead of SIGPIPE. EINTR is retried, and any other failure ends the send
// without a report.
void SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;   // the client has gone
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// The text of the first element <data ... id="name"> up to the next "<"; nothing without it.
std::optional<std::string> DataValue(std::string_view request, std::string_view id) {
    // The marker must end with `">` right after the id, so the id has to be the element's last
    // attribute. For example, `<data id="seed">1A2B</data>` gives "1A2B". Without a later "<", the
    // value runs to the end of the request.
    const std::string marker = "id=\"" + std::string(id) + "\">";
    const std::size_t at = request.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + marker.size();
    const std::size_t end = request.find('<', start);
    return std::string(request.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string Data(std::string_view id, std::string_view value) {
    return "<data type=\"string\" id=\"" + std::string(id) + "\">" + std::string(value) + "</data>";
}

std::string Envelope(std::string_view root, std::string_view header, std::string_view response) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + std::string(root) + ">\n<header>" + std::string(header) +
           "</header>\n<response>\n" + std::string(response) + "\n</response>\n</" + std::string(root) + ">\n";
}

// A reply that is not well-formed XML. It holds a NUL byte, added with push_back because a string
// literal would end there, and then fragments shaped like a status and a key element.
std::string Garbage() {
    std::string bytes = "\x7F\xFE garbage <<< >>> &&& ";
    bytes.push_back('\0');
    bytes += "<status>0</status> id=\"key\">ABCD";
    return bytes;
}

}  // namespace

const char* RequestKindName(RequestKind kind) {
    switch (kind) {
    case RequestKind::ReleaseInfo: return "getReleaseInfo";
    case RequestKind::MaintenanceData: return "getMaintenanceData";
    case RequestKind::UserData: return "getUserData";
    case RequestKind::KeyCalculation: return "KeyCalculation";
    case RequestKind::Unknown: break;
    }
    return "unknown";
}

// The markers are tested in this order and the first match decides, so a request that holds
// several markers takes the kind tested first.
RequestKind KindOfRequest(std::string_view request) {
    if (request.find("<command>getReleaseInfo</command>") != std::string_view::npos) return RequestKind::ReleaseInfo;
    if (request.find("<businesscase>getMaintenanceData</businesscase>") != std::string_view::npos) {
        return RequestKind::MaintenanceData;
    }
    if (request.find("<businesscase>getUserData</businesscase>") != std::string_view::npos) return RequestKind::UserData;
    if (request.find("<businesscase>KeyCalculation</businesscase>") != std::string_view::npos) {
        return RequestKind::KeyCalculation;
    }
    return RequestKind::Unknown;
}

// The defaults give one release block and a user record, so the built answers carry data until a
// test changes them.
BackendServer::BackendServer()
    : m_releases{{"1.10", "1.0", "fennik_v10.xsd"}},
      m_user(UserRecord{"U4711", "Mustermann", "Erika", "+49 711 0000", "+49 711 0001", "erika@werkstatt.example"}) {}

BackendServer::~BackendServer() { Stop(); }

// Stop comes first, so Start can restart a running server. Port 0 lets the system pick a port, and
// getsockname reads the one actually bound. A result of 0 means the start failed.
std::uint16_t BackendServer::Start(std::uint16_t port) {
    Stop();
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) return 0;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) return 0;
    const int reuse = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        CloseFd(m_listener);
        return 0;
    }
    m_port = ntohs(address.sin_port);
    // m_port is set before the thread starts, and the return value does not depend on the thread.
    m_thread = std::thread([this] { Serve(); });
    return m_port;
}

// The stop byte is never read, so the pipe stays readable and wakes every later poll on it. The
// join comes before the close, so the thread never polls a closed descriptor.
void BackendServer::Stop() {
    if (m_stopPipe[1] >= 0) {
        const char stop = 's';
        [[maybe_unused]] const ssize_t written = ::write(m_stopPipe[1], &stop, 1);
    }
    if (m_thread.joinable()) m_thread.join();
    CloseFd(m_listener);
    CloseFd(m_stopPipe[0]);
    CloseFd(m_stopPipe[1]);
}

void BackendServer::SetReleaseBlocks(std::vector<ReleaseBlock> blocks) {
    std::lock_guard lock(m_lock);
    m_releases = std::move(blocks);
}

void BackendServer::SetMaintenanceStatus(std::string status) {
    std::lock_guard lock(m_lock);
    m_maintenanceStatus = std::move(status);
}

void BackendServer::SetUserData(std::optional<UserRecord> user) {
    std::lock_guard lock(m_lock);
    m_user = std::move(user);
}

void BackendServer::SetKeyOverride(std::optional<std::string> key) {
    std::lock_guard lock(m_lock);
    m_keyOverride = std::move(key);
}

void BackendServer::SetAnswer(RequestKind kind, std::optional<std::string> answer) {
    std::lock_guard lock(m_lock);
    // Any earlier answer for the kind is removed first, so at most one is kept per kind; an empty
    // answer brings back the built answer.
    std::erase_if(m_answers, [kind](const auto& scripted) { return scripted.first == kind; });
    if (answer) m_answers.emplace_back(kind, std::move(*answer));
}

// Faults accumulate. An nth of 0 matches every request of the kind, and any other value matches
// only that request, counted from 1.
void BackendServer::ScriptFault(RequestKind kind, int nth, Fault fault) {
    std::lock_guard lock(m_lock);
    m_faults.push_back({kind, nth, fault});
}

void BackendServer::OnRequest(std::function<void(const ReceivedRequest&)> observer) {
    std::lock_guard lock(m_lock);
    m_observer = std::move(observer);
}

std::vector<ReceivedRequest> BackendServer::Received() const {
    std::lock_guard lock(m_lock);
    return {m_received.begin(), m_received.end()};
}

// Filters a copy taken from Received, so the lock is not held while filtering.
std::vector<std::string> BackendServer::ReceivedOf(RequestKind kind) const {
    std::vector<std::string> texts;
    for (const ReceivedRequest& request : Received()) {
        if (request.kind == kind) texts.push_back(request.text);
    }
    return texts;
}

// The first matching entry in scripting order wins. For example, after scripting (UserData, 0,
// Stall) and then (UserData, 2, Garbage), the second request still stalls.
Fault BackendServer::FaultFor(RequestKind kind, int count) const {
    std::lock_guard lock(m_lock);
    for (const ScriptedFault& scripted : m_faults) {
        if (scripted.kind == kind && (scripted.nth == 0 || scripted.nth == count)) return scripted.fault;
    }
    return Fault::None;
}

// A scripted answer for the kind always wins; otherwise the answer is built from the current data
// while the lock is held.
std::string BackendServer::AnswerFor(std::string_view request) const {
    std::lock_guard lock(m_lock);
    const RequestKind kind = KindOfRequest(request);
    for (const auto& [scriptedKind, answer] : m_answers) {
        if (scriptedKind == kind) return answer;
    }
    switch (kind) {
    case RequestKind::ReleaseInfo: {
        std::string blocks = "<status>0</status>\n";
        // The responseData ids count from 1 in the order of the release blocks.
        int id = 0;
        for (const ReleaseBlock& block : m_releases) {
            blocks += "<responseData id=\"" + std::to_string(++id) + "\" type=\"releaseMetaData\">" +
                      Data("ascReleaseVersion", block.ascReleaseVersion) + Data("xmlSchemaVersion", block.xmlSchemaVersion) +
                      Data("xmlSchemaName", block.xmlSchemaName) + "</responseData>\n";
        }
        return Envelope("fennikMetaDbl", "<command>getReleaseInfo</command>", blocks);
    }
    case RequestKind::MaintenanceData:
        return Envelope("fennik", "<businesscase>getMaintenanceData</businesscase>",
                        "<status>" + m_maintenanceStatus + "</status>");
    case RequestKind::UserData: {
        std::string response = "<status>0</status>\n";
        if (m_user) {
            response += "<responseData id=\"1\" type=\"userData\">" + Data("userId", m_user->userId) +
                        Data("userName", m_user->userName) + Data("firstName", m_user->firstName) +
                        Data("phone", m_user->phone) + Data("fax", m_user->fax) + Data("email", m_user->email) +
                        "</responseData>";
        }
        return Envelope("fennik", "<businesscase>getUserData</businesscase>", response);
    }
    case RequestKind::KeyCalculation: {
        // The key comes from the request's seed through seedkey. An override replaces it even when
        // there is no seed. With neither, the answer carries status 1 and a message.
        const std::optional<std::string> seed = DataValue(request, "seed");
        std::optional<std::string> key = seed ? seedkey::KeyTextForSeedText(*seed) : std::nullopt;
        if (m_keyOverride) key = m_keyOverride;
        if (!key) {
            return Envelope("fennik", "<businesscase>KeyCalculation</businesscase>",
                            "<status>1</status>\n<message>Der Seed ist kein Hexadezimaltext.</message>");
        }
        return Envelope("fennik", "<businesscase>KeyCalculation</businesscase>",
                        "<status>0</status>\n<responseData id=\"1\" type=\"zkbData\">" + Data("key", *key) +
                            "</responseData>");
    }
    case RequestKind::Unknown: break;
    }
    // Unknown requests get status 9 and an empty header.
    return Envelope("fennik", "", "<status>9</status>");
}

// Connections are handled one at a time on this thread, so a stalled or trickling answer holds off
// every other client. The stop pipe is checked before the listener, so a stop wins over a waiting
// connection. Once m_listener is closed, only the pipe is polled.
void BackendServer::Serve() {
    for (;;) {
        pollfd entries[2] = {{m_stopPipe[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
        const nfds_t watched = m_listener >= 0 ? 2 : 1;
        if (::poll(entries, watched, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (entries[0].revents != 0) return;
        if (watched < 2 || (entries[1].revents & POLLIN) == 0) continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        HandleConnection(connection);
    }
}

// Returns true when the whole time has passed, and false when a stop arrives or poll fails. After
// EINTR the remaining time is computed again from the fixed deadline.
bool BackendServer::Pause(std::chrono::milliseconds time) const {
    pollfd entry{m_stopPipe[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        const int result = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (result > 0 || (result < 0 && errno != EINTR)) return false;
    }
}

// Sends one byte at a time with a pause after each, and gives up when a send fails or a stop
// arrives.
void BackendServer::Trickle(int connection, std::string_view answer) const {
    for (const char byte : answer) {
        if (::send(connection, &byte, 1, MSG_NOSIGNAL) != 1 || !Pause(kTrickleGap)) return;
    }
}

// Reading ends at end of stream, a receive error, the stop pipe, the size limit, or the deadline
// of kRequestTimeoutMs from the start of the whole connection. A request cut short this way is
// still recorded and answered.
void BackendServer::HandleConnection(int connection) {
    std::string request;
    char chunk[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entries[2] = {{connection, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (left.count() <= 0 || ::poll(entries, 2, static_cast<int>(left.count())) <= 0 || entries[1].revents != 0) break;
        const ssize_t count = ::recv(connection, chunk, sizeof chunk, 0);
        if (count <= 0) break;
        request.append(chunk, static_cast<std::size_t>(count));
        if (request.size() > kMaxRequestBytes) break;
    }

    const ReceivedRequest received{KindOfRequest(request), request};
    std::function<void(const ReceivedRequest&)> observer;
    int count = 0;
    {
        std::lock_guard lock(m_lock);
        m_received.push_back(received);
        // The history keeps at most kKeptRequests entries and drops the oldest.
        if (m_received.size() > kKeptRequests) m_received.pop_front();
        // The count is raised before the fault lookup, so the first request of a kind has count 1.
        count = ++m_counts[received.kind];
        // The observer is copied and called after the lock is released, so it may call the setters
        // without deadlocking.
        observer = m_observer;
    }
    if (observer) observer(received);

    switch (FaultFor(received.kind, count)) {
    case Fault::None:
        SendAll(connection, AnswerFor(request));
        break;
    case Fault::RefuseAfterwards:
        SendAll(connection, AnswerFor(request));
        // Closing the listener from the serving thread makes later connections fail; Serve then
        // watches only the stop pipe.
        CloseFd(m_listener);
        break;
    case Fault::Stall:
        // No answer is sent, and the connection stays open for kStall or until Stop.
        Pause(kStall);
        break;
    case Fault::CloseEarly: {
        // A reset, not an orderly end: the client's receive fails.
        const linger reset{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        break;
    }
    case Fault::Garbage:
        SendAll(connection, Garbage());
        break;
    case Fault::Oversize:
        // The client gets a long run of 'A' bytes instead of an answer.
        SendAll(connection, std::string(kOversizeBytes, 'A'));
        break;
    case Fault::Trickle:
        Trickle(connection, AnswerFor(request));
        break;
    }
    ::close(connection);
}

}  // namespace backend

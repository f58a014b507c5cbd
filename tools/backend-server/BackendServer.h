#pragma once
// A loopback back-end: speaks the XML protocol of the key calculation, the release
// information, the maintenance data and the user data over TCP on 127.0.0.1, one request
// per connection, and answers from the request. Tests start it in-process on port 0; the
// demo runs it as a program. It serves on a thread of its own.
//
// Scripted faults, per request kind and count, show how the client copes with a back-end
// that misbehaves. What the server received is recorded.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace backend {

enum class RequestKind { ReleaseInfo, MaintenanceData, UserData, KeyCalculation, Unknown };

const char* RequestKindName(RequestKind kind);
// The kind of a request, told by its business case or command.
RequestKind KindOfRequest(std::string_view request);

enum class Fault {
    None,
    RefuseAfterwards,   // the request is answered; every later connection is refused
    Stall,              // the request is read, and nothing comes back until the server stops
    CloseEarly,         // the request is read, and the connection is reset without an answer
    Garbage,            // bytes that are no answer of the protocol, zero bytes among them
    Oversize,           // an answer of more than 999,999 bytes
    Trickle,            // the answer comes one byte every half second, until the client goes
};

struct ReleaseBlock {
    std::string ascReleaseVersion;
    std::string xmlSchemaVersion;
    std::string xmlSchemaName;
};

struct UserRecord {
    std::string userId;
    std::string userName;
    std::string firstName;
    std::string phone;
    std::string fax;
    std::string email;
};

struct ReceivedRequest {
    RequestKind kind;
    std::string text;   // the bytes as received
};

class BackendServer {
public:
    BackendServer();
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    // Listens on 127.0.0.1 at the port (0: a free one) and serves on its own thread. The port
    // it listens on; 0 when it cannot listen.
    std::uint16_t Start(std::uint16_t port = 0);
    // Stops serving, ends any stalled answer and joins the thread.
    void Stop();
    std::uint16_t Port() const { return m_port; }

    // What the answers carry. Set before the requests they are meant for.
    void SetReleaseBlocks(std::vector<ReleaseBlock> blocks);
    void SetMaintenanceStatus(std::string status);
    void SetUserData(std::optional<UserRecord> user);   // nothing: an answer without user data
    // Replaces the key element's text of every key answer (an empty text for an empty element).
    void SetKeyOverride(std::optional<std::string> key);
    // Replaces the whole answer to every request of the kind (nothing: the answer made from
    // the request again).
    void SetAnswer(RequestKind kind, std::optional<std::string> answer);
    // The n-th request of the kind (1 the first; 0 every one) meets the fault.
    void ScriptFault(RequestKind kind, int nth, Fault fault);
    // Called with every request received, on the server's thread (the program's request log).
    void OnRequest(std::function<void(const ReceivedRequest&)> observer);

    // The requests kept, in the order received: the last kKeptRequests, so that a server
    // that runs for days holds no more than a test looks at.
    static constexpr std::size_t kKeptRequests = 256;
    std::vector<ReceivedRequest> Received() const;
    // The requests of one kind kept, in the order received.
    std::vector<std::string> ReceivedOf(RequestKind kind) const;

    // The answer to a request, as the server would send it without a fault.
    std::string AnswerFor(std::string_view request) const;

private:
    struct ScriptedFault {
        RequestKind kind;
        int nth;
        Fault fault;
    };

    void Serve();
    void HandleConnection(int connection);
    Fault FaultFor(RequestKind kind, int count) const;
    // Waits this long; false when the server stops meanwhile.
    bool Pause(std::chrono::milliseconds time) const;
    // Sends the answer a byte at a time with a pause behind each, until it is sent, the
    // client has gone or the server stops.
    void Trickle(int connection, std::string_view answer) const;

    mutable std::mutex m_lock;
    std::vector<ReleaseBlock> m_releases;
    std::string m_maintenanceStatus = "0";
    std::optional<UserRecord> m_user;
    std::optional<std::string> m_keyOverride;
    std::vector<std::pair<RequestKind, std::string>> m_answers;
    std::vector<ScriptedFault> m_faults;
    std::deque<ReceivedRequest> m_received;
    std::map<RequestKind, int> m_counts;   // every request received, by kind: the faults count them
    std::function<void(const ReceivedRequest&)> m_observer;

    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};
    std::atomic<std::uint16_t> m_port{0};
    std::thread m_thread;
};

}  // namespace backend

// One request, one TCP connection: connect, send the whole request, close the sending side,
// read until the server closes. The configured time-out bounds the whole exchange, from the
// connect to the end of the answer, so that neither a silent server nor one that trickles its
// answer can hold the run longer.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "plinth/LogMasking.h"
#include "plinth/PlinthApp.h"
#include "win32/Clock.h"
#include "win32/CodePage.h"
#include "win32/Stop.h"

namespace {

constexpr LPCWSTR kMethod = L"SendData()";
constexpr int kDefaultTimeoutSeconds = 30;
// The longest time-out: its milliseconds still fit the int that a poll waits for.
constexpr int kMaxTimeoutSeconds = std::numeric_limits<int>::max() / 1000;
constexpr std::size_t kFirstRequestLine = 232;
constexpr std::size_t kRequestLine = 231;
constexpr int kAnswerFrame = 126;

class Socket {
public:
    Socket() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Stopped: the job was stopped while it waited; the exchange is given up without a word, as
// the job's end says why.
enum class Wait { Ready, TimedOut, Failed, Stopped };

using Deadline = std::chrono::steady_clock::time_point;

// Waits until the socket is ready for `events`, the deadline has passed or the job is stopped.
Wait WaitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Wait::TimedOut;
        pollfd entry{fd, events, 0};
        const int result =
            win32::PollOrStop(&entry, 1, static_cast<int>(std::min<long long>(left.count(), std::numeric_limits<int>::max())));
        if (result > 0) return Wait::Ready;
        if (result == 0) continue;   // the deadline decides, also when one poll could not wait for all of it
        return errno == ECANCELED ? Wait::Stopped : Wait::Failed;
    }
}

// 0 connected, else the outcome of the wait that failed (Failed also for a refused connect).
Wait Connect(int fd, const sockaddr_in& address, Deadline deadline) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return Wait::Ready;
    if (errno != EINPROGRESS) return Wait::Failed;
    const Wait wait = WaitFor(fd, POLLOUT, deadline);
    if (wait != Wait::Ready) return wait;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return Wait::Failed;
    return Wait::Ready;
}

// Sends every byte; a peer that has gone ends it without a signal.
Wait SendAll(int fd, const char* bytes, std::size_t count, Deadline deadline) {
    while (count > 0) {
        const ssize_t sent = ::send(fd, bytes, count, MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            count -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Wait::Failed;
        const Wait wait = WaitFor(fd, POLLOUT, deadline);
        if (wait != Wait::Ready) return wait;
    }
    return Wait::Ready;
}

}  // namespace

bool CPlinthApp::AppendReceived(const char* bytes, int count, bool closingZero) {
    const long long limit = closingZero ? kBufferBytes : kBufferBytes - 1;
    if (count < 0 || static_cast<long long>(m_nReceivedLength) + count > limit) return false;
    TakeBuffers();
    std::memcpy(m_ReceiveBuffer.get() + m_nReceivedLength, bytes, static_cast<std::size_t>(count));
    // The closing zero changes nothing of the answer that was read.
    if (closingZero && count == 1 && bytes[0] == '\0' && !m_bZeroClosed) {
        m_bZeroClosed = true;
    } else if (count > 0) {
        // Bytes behind a closing zero make it part of the answer.
        m_bZeroClosed = false;
        m_Reading.reset();
    }
    m_nReceivedLength += count;
    return true;
}

void CPlinthApp::LogRequestLines(const std::string& copy) {
    std::size_t at = 0;
    std::size_t lineLength = kFirstRequestLine;
    while (copy.size() - at >= lineLength) {
        WriteLog(1, kMethod, CString(win32::AnsiToWide(std::string_view(copy).substr(at, lineLength))));
        at += lineLength;
        lineLength = kRequestLine;
    }
    WriteLog(1, kMethod, CString(win32::AnsiToWide(std::string_view(copy).substr(at))));
}

void CPlinthApp::LogAnswer() {
    const CString frame(L'~', kAnswerFrame);
    WriteLog(1, kMethod, frame);
    WriteLog(1, kMethod, CString(AnswerLogCopy(Reading())));
    WriteLog(1, kMethod, frame);
}

int CPlinthApp::SendData() {
    TakeBuffers();
    const int seconds = m_Dbl.timeout > 0 ? std::min(m_Dbl.timeout, kMaxTimeoutSeconds) : kDefaultTimeoutSeconds;
    Deadline deadline = std::chrono::steady_clock::now() + win32::PeerTimeout(std::chrono::seconds(seconds));
    const CString timeoutText = FormatText(L"%d", seconds);

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(m_Dbl.port & 0xFFFF));
    const std::string host = win32::WideToAnsi(m_Dbl.serverAddress.str());
    const bool addressValid = ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1 && m_Dbl.port != 0;

    Socket socket;
    const Wait connected = addressValid && socket.fd() >= 0 ? Connect(socket.fd(), address, deadline) : Wait::Failed;
    if (connected == Wait::Stopped) return -2;
    if (connected != Wait::Ready) {
        LogRow(kMethod, 106, {FormatText(L"%s:%d", m_Dbl.serverAddress.GetString(), m_Dbl.port)});
        if (connected == Wait::TimedOut) LogRow(kMethod, 910, {timeoutText});
        return -2;
    }

    const auto logging = std::chrono::steady_clock::now();
    LogRequestLines(MaskBase64ForLog(std::string_view(m_SendBuffer.get(), static_cast<std::size_t>(m_nRequestLength))));
    // Writing the log is the client's own time, not the server's: it does not count.
    deadline += std::chrono::steady_clock::now() - logging;

    const Wait sent = SendAll(socket.fd(), m_SendBuffer.get(), static_cast<std::size_t>(m_nRequestLength), deadline);
    if (sent == Wait::Stopped) return -3;
    if (sent != Wait::Ready) {
        LogRow(kMethod, 107);
        if (sent == Wait::TimedOut) LogRow(kMethod, 910, {timeoutText});
        return -3;
    }
    if (::shutdown(socket.fd(), SHUT_WR) != 0) {
        LogRow(kMethod, 108);
        return -4;
    }

    std::unique_ptr<char[]>& chunk = m_WorkBuffer;
    Wait received = Wait::Ready;
    // Every chunk is awaited against the same deadline: a byte now and then does not extend it.
    while ((received = WaitFor(socket.fd(), POLLIN, deadline)) == Wait::Ready) {
        const ssize_t count = ::recv(socket.fd(), chunk.get(), kBufferBytes, 0);
        if (count > 0) {
            if (!AppendReceived(chunk.get(), static_cast<int>(count))) {
                LogRow(kMethod, 109);
                return -6;
            }
            continue;
        }
        if (count == 0) break;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            received = Wait::Failed;
            break;
        }
    }
    m_ReceiveBuffer[m_nReceivedLength] = '\0';
    if (received == Wait::Stopped) return -5;
    LogAnswer();
    if (received != Wait::Ready) {
        LogRow(kMethod, 110);
        if (received == Wait::TimedOut) LogRow(kMethod, 910, {timeoutText});
        return -5;
    }
    if (!AppendReceived("", 1, true)) {
        LogRow(kMethod, 112);
        return -6;
    }
    return 0;
}

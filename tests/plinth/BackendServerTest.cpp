// The loopback back-end itself: what it keeps of the requests it served.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "BackendServer.h"

namespace {

using backend::BackendServer;
using backend::Fault;
using backend::RequestKind;

// One request on a connection of its own; the answer as far as the server sends it.
std::string Exchange(std::uint16_t port, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        ::shutdown(fd, SHUT_WR);
        char chunk[4096];
        for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

std::string KeyRequest(int number) {
    return "<request><businesscase>KeyCalculation</businesscase><n>" + std::to_string(number) + "</n></request>";
}

// A server that runs for many jobs keeps the last requests only, yet counts every one: a fault
// scripted for a request far beyond what it keeps still meets that request.
TEST(BackendServerRequests, OnlyTheLastRequestsAreKeptAndEveryOneCounts) {
    BackendServer server;
    const std::uint16_t port = server.Start();
    ASSERT_NE(port, 0);
    const int total = static_cast<int>(BackendServer::kKeptRequests) + 44;
    server.ScriptFault(RequestKind::KeyCalculation, total, Fault::CloseEarly);
    for (int number = 1; number < total; ++number) {
        ASSERT_FALSE(Exchange(port, KeyRequest(number)).empty()) << number;
    }
    EXPECT_TRUE(Exchange(port, KeyRequest(total)).empty());
    const auto kept = server.ReceivedOf(RequestKind::KeyCalculation);
    ASSERT_EQ(kept.size(), BackendServer::kKeptRequests);
    EXPECT_EQ(kept.front(), KeyRequest(total - static_cast<int>(BackendServer::kKeptRequests) + 1));
    EXPECT_EQ(kept.back(), KeyRequest(total));
    server.Stop();
}

}  // namespace

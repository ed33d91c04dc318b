/*
 * Builds one fixed HTTP response in the constructor, an XML release list, and serves it from a
 * loopback listener on a thread of its own. The serve loop polls the listener so that it sees the
 * stopping flag, takes one connection at a time, reads the request headers, writes the whole
 * response and closes. A failed bind or listen leaves the listener at -1 and starts no thread. The
 * destructor stops and joins the thread before it closes the listener.
 */
#include "releaseserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {
// Every tenth revision is a beta: 10, 20 and 30 of 30 releases.
constexpr int BetaEvery = 10;
constexpr int AcceptPollMs = 100;
constexpr size_t MaxRequestBytes = 16384;
const char EndOfHeaders[] = "\r\n\r\n";

void readRequest(int connection)
{
    std::string request;
    char buffer[4096];
    // The request is read only to drain it, and any body is ignored. Reading stops at the end of
    // the headers, at end of stream or error, or once 16384 bytes have come.
    while (request.find(EndOfHeaders) == std::string::npos && request.size() < MaxRequestBytes) {
        const ssize_t n = read(connection, buffer, sizeof buffer);
        if (n <= 0)
            return;
        request.append(buffer, size_t(n));
    }
}

void writeAll(int connection, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = write(connection, bytes.data() + sent, bytes.size() - sent);
        // A failed write ends the reply silently, and the connection is still closed and counted.
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}
} // namespace

std::string releaseListDocument(int releases)
{
    std::string document = "<?xml version=\"1.0\"?>\n<releases>\n";
    for (int i = 1; i <= releases; ++i) {
        const std::string number = std::to_string(i);
        document += "<firmware beta=\"" + std::string(i % BetaEvery == 0 ? "1" : "0")
            + "\" revision=\"" + number + "\"><published>2012-07-01 10:30:00</published>"
            + "<summary>Release " + number + ": a steadier clock.</summary>"
            + "<releaseNotes>Everything that changed since the last release.</releaseNotes>"
            + "</firmware>\n";
    }
    return document + "</releases>\n";
}

ReleaseServer::ReleaseServer(unsigned short port, int releases)
{
    const std::string body = releaseListDocument(releases);
    response = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    // Lets a rerun bind the port while sockets of an earlier run still linger in TIME_WAIT.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(listener, SOMAXCONN) != 0) {
        close(listener);
        listener = -1;
        return;
    }
    // Started last, because serve() reads both response and listener.
    thread = std::thread([this] { serve(); });
}

ReleaseServer::~ReleaseServer()
{
    // Set before the join, so serve() leaves its loop within one 100 ms poll.
    stopping = true;
    if (thread.joinable())
        thread.join();
    if (listener >= 0)
        close(listener);
}

void ReleaseServer::serve()
{
    while (!stopping) {
        pollfd waiting { listener, POLLIN, 0 };
        // A timeout or error loops back to check stopping.
        if (poll(&waiting, 1, AcceptPollMs) <= 0)
            continue;
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        readRequest(connection);
        writeAll(connection, response);
        close(connection);
        ++answered;
    }
}

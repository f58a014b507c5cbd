// The loopback back-end as a program, for the demo workshop:
//
//   kestrin-backend-server [--port N] [--port-file FILE] [--log FILE]
//
// Listens on 127.0.0.1 (port 0 or none: a free port), writes the port it took into the port
// file, appends every request it receives to the log (its kind, then its text) and serves
// until SIGTERM or SIGINT.
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "BackendServer.h"

namespace {

int Usage() {
    std::cerr << "usage: kestrin-backend-server [--port N] [--port-file FILE] [--log FILE]\n";
    return 2;
}

int CannotWrite(const char* what, const std::string& name, int error) {
    std::cerr << "kestrin-backend-server: cannot write the " << what << " " << name << ": " << std::strerror(error)
              << "\n";
    return 1;
}

// A port is decimal digits alone, from 0 to 65535: an empty text, a blank, a sign or a number
// out of range would otherwise have the server listen on a port nobody asked for.
bool ReadPort(const std::string& text, long* port) {
    if (text.empty()) return false;
    long value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + (ch - '0');
        if (value > 65535) return false;
    }
    *port = value;
    return true;
}

// The port goes in under a temporary name and is renamed into place whole, so that a reader
// never sees half a number. errno of the failure; 0 when the file is in place.
int WritePortFile(const std::string& name, std::uint16_t port) {
    const std::string temporary = name + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return errno;
    int error = std::fprintf(file, "%u\n", static_cast<unsigned>(port)) > 0 ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error != 0) {
        std::remove(temporary.c_str());
        return error;
    }
    if (std::rename(temporary.c_str(), name.c_str()) != 0) {
        error = errno;
        std::remove(temporary.c_str());
        return error;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    long port = 0;
    std::string portFile;
    std::string logFile;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (option == "--port") {
            if (!ReadPort(value, &port)) {
                std::cerr << "kestrin-backend-server: the port '" << value << "' is no number from 0 to 65535\n";
                return Usage();
            }
        } else if (option == "--port-file" || option == "--log") {
            // An empty name names no file: taken, it would leave the caller waiting for a port
            // or a request log that is never written.
            if (value.empty()) {
                std::cerr << "kestrin-backend-server: " << option << " needs a file name; an empty one names no file\n";
                return Usage();
            }
            (option == "--port-file" ? portFile : logFile) = value;
        } else {
            return Usage();
        }
    }

    // The signals that end the server are taken by sigwait below, on this thread only.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    backend::BackendServer server;
    std::mutex logLock;
    server.OnRequest([&](const backend::ReceivedRequest& request) {
        if (logFile.empty()) return;
        std::lock_guard lock(logLock);
        std::ofstream log(logFile, std::ios::app | std::ios::binary);
        const std::time_t now = std::time(nullptr);
        char stamp[32] = {};
        std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&now));
        log << stamp << " " << backend::RequestKindName(request.kind) << " (" << request.text.size() << " bytes)\n"
            << request.text << "\n";
    });
    const std::uint16_t listening = server.Start(static_cast<std::uint16_t>(port));
    if (listening == 0) {
        std::cerr << "kestrin-backend-server: cannot listen on 127.0.0.1:" << port << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    // A file that cannot be written ends the server at once: whoever waits for the port, or
    // reads the requests, would otherwise wait for nothing.
    if (!logFile.empty()) {
        std::FILE* log = std::fopen(logFile.c_str(), "a");
        if (!log) return CannotWrite("request log", logFile, errno);
        std::fclose(log);
    }
    if (!portFile.empty()) {
        if (const int error = WritePortFile(portFile, listening)) return CannotWrite("port file", portFile, error);
    }
    std::cout << "kestrin-backend-server: listening on 127.0.0.1:" << listening << std::endl;

    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}

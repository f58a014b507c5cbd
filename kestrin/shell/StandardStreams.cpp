/*
 * Keeps descriptors 0 to 2 taken by /dev/null, and writes a last stderr line when the job's end
 * cannot be done.
 */
#include "kestrin/shell/StandardStreams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void KeepStandardStreamsOpen() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        // Only a descriptor that fcntl reports as EBADF is filled; an open one, or one whose check
        // fails otherwise, is left alone.
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor: the closed stream itself, as the lower ones are open.
        const int opened = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // Normally opened is the stream itself and nothing moves; if open fails, the stream stays
        // closed.
        if (opened >= 0 && opened != stream) {
            ::dup2(opened, stream);
            ::close(opened);
        }
    }
}

namespace {
void WriteAll(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        // An interrupted write is tried again; any other failure or a zero write gives up and
        // leaves the line cut short.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}
}  // namespace

void SayLastWord(bool firstReportSent, bool secondReportSent) {
    // Prepared text and plain writes: nothing here allocates.
    WriteAll("Das Ende des Auftrags konnte nicht ausgef\xc3\xbchrt werden (kein Speicher mehr): ");
    // Without the first report both are told as missing.
    if (!firstReportSent) {
        WriteAll("der Auftrag ist fehlgeschlagen; der erste und der zweite Bericht der R\xc3\xbc"
                 "ckdokumentation fehlen.\n");
    } else if (!secondReportSent) {
        WriteAll("der Auftrag ist fehlgeschlagen; der zweite Bericht der R\xc3\xbc" "ckdokumentation fehlt.\n");
    } else {
        WriteAll("der tempor\xc3\xa4re Ordner ist vielleicht nicht geleert.\n");
    }
}

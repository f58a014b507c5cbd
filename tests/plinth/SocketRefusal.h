#pragma once
// The operating system refusing one socket call of the calling thread, as it refuses it once
// the peer has reset the connection: a loopback peer cannot time its reset into the moment
// between the client's last send and its shutdown, so the test asks the system directly. The
// loopback back-end serves on a thread of its own and is never touched.
namespace socketrefusal {

enum class Call { Send, Shutdown };

// The next call of the kind on this thread fails (send with ECONNRESET, shutdown with
// ENOTCONN); every other call goes to the system unchanged.
void RefuseNext(Call call);
// Takes back a refusal that no call has met.
void Clear();

}  // namespace socketrefusal

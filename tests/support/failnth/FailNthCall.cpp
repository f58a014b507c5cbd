// Preloaded into the program under test: fails the n-th call of one kind, once (or every call
// from it on), in the program's own process, as a full disk, a lost file, exhausted memory or
// a file system that never does it would.
//
//   KESTRIN_FAIL_KIND   malloc | open | write | rename | fsync | link | execve | noreplace | mkdir
//                       | fork | opendir (a folder the system will not list: EMFILE)
//                       (a rename that must replace nothing, which some file systems do not
//                       offer: EINVAL), or several joined by commas ("link,noreplace"), each
//                       counted on its own
//   KESTRIN_FAIL_AT     the call that fails, counted from 1 from main's start on; 0 or unset:
//                       none fails
//   KESTRIN_FAIL_EVERY  set: every call of the kind from that one on fails, as on a file
//                       system or a system that never does it (links on FAT, a noexec mount)
//   KESTRIN_FAIL_ERRNO  the error number the failing calls give, in place of the kind's own
//                       (link and execve: EPERM and EACCES, fork: EAGAIN); execve fails in the forked child
//                       that would run the program
//   KESTRIN_FAIL_SPARE  calls on a file whose path holds this text neither count nor fail (the
//                       simulated ECU's own state file, which is no file of the program)
//   KESTRIN_FAIL_ONLY   only calls on a file whose path holds this text count and fail (of the
//                       kinds that name a file: open, write, rename, fsync, link, mkdir), as a
//                       full disk under one folder
//   KESTRIN_FAIL_TRACE  set: the failing call writes its stack to stderr, for the one who
//                       looks for where it failed, and so does an exception that nothing
//                       catches where it ends the process
//   KESTRIN_FAIL_FORKED set: in a child the program forks and that runs on without exec,
//                       every malloc fails, as in a child that finds no memory left
//   KESTRIN_FAIL_COUNTS a file that receives, at the process's exit, one line "<kind> <calls>"
//                       per kind (a counting run)
//   KESTRIN_FAIL_SITES  a file that receives, at the process's exit, one line per counted call
//                       of the kinds of KESTRIN_FAIL_KIND, in their order: a key of the stack
//                       that made it (its return addresses), alike for calls made at the same
//                       place by the same callers (a loop's), so that a sweep can take a few
//                       of each; the stacks' own look-ups count no call
//   KESTRIN_SIGNAL_AT_LOAD  a signal number that the process sends itself as this library is
//                       set up: a stop that comes while the program's libraries are still being
//                       set up, long before its main
//   KESTRIN_PAUSE_OPEN  "<text>:<n>": the n-th open of a path that holds the text stops the
//                       process (SIGSTOP) before it opens, so that a test can change what stands
//                       there between two looks of the program; counted as KESTRIN_FAIL_AT
//
// Programs the process starts run without it: the preload is dropped from the environment
// at start, and a forked child that runs on without exec counts nothing.
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
}

namespace {

enum Kind { kMalloc, kOpen, kWrite, kRename, kFsync, kLink, kExecve, kNoReplace, kMkdir, kFork, kOpendir, kKinds };
const char* const kNames[kKinds] = {"malloc", "open",      "write", "rename", "fsync", "link",
                                    "execve", "noreplace", "mkdir", "fork",   "opendir"};

std::atomic<unsigned long> g_calls[kKinds];
unsigned g_kinds = 0;  // a bit per kind that fails
unsigned long g_at = 0;
pid_t g_pid = 0;
std::atomic<bool> g_ready{false};
char g_countsPath[4096];
char g_spare[256];
char g_only[256];
bool g_trace = false;
bool g_every = false;
bool g_failForked = false;
int g_errno = 0;
char g_pauseText[256];
unsigned long g_pauseAt = 0;
std::atomic<unsigned long> g_pauseCalls{0};
char g_sitesPath[4096];
// The keys of the counted calls, kept without allocating until the process's exit.
constexpr unsigned long kSitesKept = 1ul << 16;
unsigned long long g_sites[kSitesKept];
std::atomic<unsigned long> g_sitesNoted{0};
// Static TLS: a look-up of a dynamic one may allocate, inside malloc.
__attribute__((tls_model("initial-exec"))) thread_local bool t_inStack = false;

pid_t Pid() { return static_cast<pid_t>(syscall(SYS_getpid)); }

__attribute__((constructor)) void Start() {
    g_pid = Pid();
    const char* kind = std::getenv("KESTRIN_FAIL_KIND");
    const char* at = std::getenv("KESTRIN_FAIL_AT");
    const char* counts = std::getenv("KESTRIN_FAIL_COUNTS");
    while (kind != nullptr && *kind != '\0') {
        const char* comma = std::strchr(kind, ',');
        const size_t length = comma ? static_cast<size_t>(comma - kind) : std::strlen(kind);
        for (int i = 0; i < kKinds; ++i) {
            if (std::strlen(kNames[i]) == length && std::strncmp(kind, kNames[i], length) == 0) g_kinds |= 1u << i;
        }
        kind = comma ? comma + 1 : nullptr;
    }
    g_at = at ? std::strtoul(at, nullptr, 10) : 0;
    if (counts && std::strlen(counts) < sizeof g_countsPath) std::strcpy(g_countsPath, counts);
    if (const char* sites = std::getenv("KESTRIN_FAIL_SITES"); sites && std::strlen(sites) < sizeof g_sitesPath) {
        std::strcpy(g_sitesPath, sites);
        void* frames[4];
        backtrace(frames, 4);   // loads what the stacks need before any call counts
    }
    const char* spare = std::getenv("KESTRIN_FAIL_SPARE");
    if (spare && std::strlen(spare) < sizeof g_spare) std::strcpy(g_spare, spare);
    const char* only = std::getenv("KESTRIN_FAIL_ONLY");
    if (only && std::strlen(only) < sizeof g_only) std::strcpy(g_only, only);
    g_trace = std::getenv("KESTRIN_FAIL_TRACE") != nullptr;
    g_every = std::getenv("KESTRIN_FAIL_EVERY") != nullptr;
    g_failForked = std::getenv("KESTRIN_FAIL_FORKED") != nullptr;
    const char* code = std::getenv("KESTRIN_FAIL_ERRNO");
    g_errno = code ? std::atoi(code) : 0;
    if (const char* pause = std::getenv("KESTRIN_PAUSE_OPEN"); pause != nullptr) {
        const char* colon = std::strrchr(pause, ':');
        const size_t length = colon ? static_cast<size_t>(colon - pause) : 0;
        if (colon && length > 0 && length < sizeof g_pauseText) {
            std::memcpy(g_pauseText, pause, length);
            g_pauseAt = std::strtoul(colon + 1, nullptr, 10);
        }
    }
    if (g_trace) {
        // The first backtrace loads what it needs; the one at the failing call must not.
        void* frames[4];
        backtrace(frames, 4);
        // An exception that nothing catches: where it ended the process.
        std::set_terminate([] {
            static const char kSays[] = "terminate called at:\n";
            syscall(SYS_write, 2, kSays, sizeof kSays - 1);
            void* stack[64];
            backtrace_symbols_fd(stack, backtrace(stack, 64), 2);
            std::abort();
        });
    }
    unsetenv("LD_PRELOAD");
    if (const char* signal = std::getenv("KESTRIN_SIGNAL_AT_LOAD"); signal != nullptr && std::atoi(signal) > 0) {
        kill(Pid(), std::atoi(signal));
    }
}

using MainFunction = int (*)(int, char**, char**);
MainFunction g_main = nullptr;

// The program's main, from whose start on the calls count: what the loader and the static
// initialisers do before it is no step of a job.
int CountingMain(int argc, char** argv, char** envp) {
    g_ready = true;
    return g_main(argc, argv, envp);
}

// The keys of the counted calls, one line each.
void WriteSites() {
    const int fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, g_sitesPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd < 0) return;
    const unsigned long noted = std::min(g_sitesNoted.load(), kSitesKept);
    for (unsigned long i = 0; i < noted; ++i) {
        char line[32];
        const int length = std::snprintf(line, sizeof line, "%016llx\n", g_sites[i]);
        syscall(SYS_write, fd, line, static_cast<size_t>(length));
    }
    syscall(SYS_close, fd);
}

__attribute__((destructor)) void Stop() {
    if (Pid() != g_pid) return;
    if (g_sitesPath[0]) WriteSites();
    if (!g_countsPath[0]) return;
    const int fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, g_countsPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd < 0) return;
    char text[512];
    int length = 0;
    for (int i = 0; i < kKinds; ++i) {
        length += std::snprintf(text + length, sizeof text - static_cast<size_t>(length), "%s %lu\n", kNames[i],
                                g_calls[i].load());
    }
    syscall(SYS_write, fd, text, static_cast<size_t>(length));
    syscall(SYS_close, fd);
}

// Notes the key of the calling stack (its return addresses, FNV-1a); this library's own frames
// are alike in every key.
void NoteSite(unsigned long call) {
    t_inStack = true;
    void* frames[24];
    const int depth = backtrace(frames, 24);
    t_inStack = false;
    unsigned long long key = 14695981039346656037ull;
    for (int i = 1; i < depth; ++i) {
        key ^= reinterpret_cast<unsigned long long>(frames[i]);
        key *= 1099511628211ull;
    }
    if (call <= kSitesKept) g_sites[call - 1] = key;
    unsigned long noted = g_sitesNoted.load();
    while (call > noted && !g_sitesNoted.compare_exchange_weak(noted, call)) {}
}

// Whether this call fails: counted only in the program's own process, once it has started.
bool Fails(Kind kind, int code) {
    if (g_ready && g_failForked && kind == kMalloc && Pid() != g_pid) {
        errno = code;
        return true;
    }
    // The program's own execve runs in the child it forked for it.
    if (!g_ready || (Pid() != g_pid && kind != kExecve) || t_inStack) return false;
    const unsigned long call = g_calls[kind].fetch_add(1) + 1;
    if (g_sitesPath[0] && (g_kinds & (1u << kind)) != 0) NoteSite(call);
    if ((g_kinds & (1u << kind)) == 0 || g_at == 0 || (g_every ? call < g_at : call != g_at)) return false;
    if (g_errno != 0) code = g_errno;
    if (g_trace && call == g_at) {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    }
    errno = code;
    return true;
}

// Stops the process before the n-th open of a path that holds the pause's text.
void PauseBeforeOpen(const char* path) {
    if (g_pauseAt == 0 || !g_ready || Pid() != g_pid || !path || std::strstr(path, g_pauseText) == nullptr) return;
    if (g_pauseCalls.fetch_add(1) + 1 == g_pauseAt) kill(g_pid, SIGSTOP);
}

// Whether the call is on a spared file: by its path, or by the path its descriptor was opened
// with. Without allocating: the calls come from inside malloc's callers too.
bool Spared(const char* path) {
    if (g_spare[0] && path && std::strstr(path, g_spare) != nullptr) return true;
    return g_only[0] && (!path || std::strstr(path, g_only) == nullptr);
}

bool SparedDescriptor(int fd) {
    if ((!g_spare[0] && !g_only[0]) || fd < 0) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const long length = syscall(SYS_readlinkat, AT_FDCWD, link, path, sizeof path - 1);
    if (length <= 0) return g_only[0] != 0;
    path[length] = 0;
    return Spared(path);
}

// The next definition of the call, looked up once.
template <typename Function>
Function Next(Function& cached, const char* name) {
    if (!cached) cached = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    return cached;
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);
using FopenCall = FILE* (*)(const char*, const char*);
using WriteCall = ssize_t (*)(int, const void*, size_t);
using PwriteCall = ssize_t (*)(int, const void*, size_t, off_t);
using WritevCall = ssize_t (*)(int, const iovec*, int);
using FwriteCall = size_t (*)(const void*, size_t, size_t, FILE*);
using RenameCall = int (*)(const char*, const char*);
using RenameAtCall = int (*)(int, const char*, int, const char*);
using RenameAt2Call = int (*)(int, const char*, int, const char*, unsigned);
using SyncCall = int (*)(int);
using LinkCall = int (*)(const char*, const char*);
using LinkAtCall = int (*)(int, const char*, int, const char*, int);
using ExecveCall = int (*)(const char*, char* const[], char* const[]);
using MkdirCall = int (*)(const char*, mode_t);
using MkdirAtCall = int (*)(int, const char*, mode_t);
using OpendirCall = DIR* (*)(const char*);
// Looked up before main: the forked child that calls it may not look anything up.
ExecveCall g_nextExecve = reinterpret_cast<ExecveCall>(dlsym(RTLD_NEXT, "execve"));
using ForkCall = pid_t (*)();
ForkCall g_nextFork = reinterpret_cast<ForkCall>(dlsym(RTLD_NEXT, "fork"));

}  // namespace

extern "C" {

using StartMain = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);

int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtldFini)(),
                      void* stackEnd) {
    static StartMain next = nullptr;
    g_main = main;
    return Next(next, "__libc_start_main")(CountingMain, argc, argv, init, fini, rtldFini, stackEnd);
}

void* malloc(size_t size) { return Fails(kMalloc, ENOMEM) ? nullptr : __libc_malloc(size); }
void* calloc(size_t count, size_t size) { return Fails(kMalloc, ENOMEM) ? nullptr : __libc_calloc(count, size); }
void* realloc(void* block, size_t size) { return Fails(kMalloc, ENOMEM) ? nullptr : __libc_realloc(block, size); }

#define KESTRIN_OPEN_LIKE(name, Call, ...)                                                        \
    {                                                                                             \
        va_list args;                                                                             \
        va_start(args, flags);                                                                    \
        const mode_t mode = ModeOf(flags, args);                                                  \
        va_end(args);                                                                             \
        PauseBeforeOpen(path);                                                                    \
        if (!Spared(path) && Fails(kOpen, EIO)) return -1;                                        \
        static Call next = nullptr;                                                               \
        return Next(next, #name)(__VA_ARGS__, mode);                                              \
    }

int open(const char* path, int flags, ...) KESTRIN_OPEN_LIKE(open, OpenCall, path, flags)
int open64(const char* path, int flags, ...) KESTRIN_OPEN_LIKE(open64, OpenCall, path, flags)
int openat(int folder, const char* path, int flags, ...) KESTRIN_OPEN_LIKE(openat, OpenAtCall, folder, path, flags)
int openat64(int folder, const char* path, int flags, ...)
    KESTRIN_OPEN_LIKE(openat64, OpenAtCall, folder, path, flags)

FILE* fopen(const char* path, const char* mode) {
    static FopenCall next = nullptr;
    return !Spared(path) && Fails(kOpen, EIO) ? nullptr : Next(next, "fopen")(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
    static FopenCall next = nullptr;
    return !Spared(path) && Fails(kOpen, EIO) ? nullptr : Next(next, "fopen64")(path, mode);
}

ssize_t write(int fd, const void* data, size_t count) {
    static WriteCall next = nullptr;
    return !SparedDescriptor(fd) && Fails(kWrite, ENOSPC) ? -1 : Next(next, "write")(fd, data, count);
}
ssize_t pwrite(int fd, const void* data, size_t count, off_t at) {
    static PwriteCall next = nullptr;
    return !SparedDescriptor(fd) && Fails(kWrite, ENOSPC) ? -1 : Next(next, "pwrite")(fd, data, count, at);
}
ssize_t pwrite64(int fd, const void* data, size_t count, off_t at) {
    static PwriteCall next = nullptr;
    return !SparedDescriptor(fd) && Fails(kWrite, ENOSPC) ? -1 : Next(next, "pwrite64")(fd, data, count, at);
}
ssize_t writev(int fd, const iovec* parts, int count) {
    static WritevCall next = nullptr;
    return !SparedDescriptor(fd) && Fails(kWrite, ENOSPC) ? -1 : Next(next, "writev")(fd, parts, count);
}
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    static FwriteCall next = nullptr;
    return !SparedDescriptor(fileno(stream)) && Fails(kWrite, ENOSPC) ? 0 : Next(next, "fwrite")(data, size, count, stream);
}

int rename(const char* from, const char* to) {
    static RenameCall next = nullptr;
    return !Spared(to) && Fails(kRename, EIO) ? -1 : Next(next, "rename")(from, to);
}
int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static RenameAtCall next = nullptr;
    return !Spared(to) && Fails(kRename, EIO) ? -1 : Next(next, "renameat")(fromFolder, from, toFolder, to);
}
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    static RenameAt2Call next = nullptr;
    if ((flags & RENAME_NOREPLACE) != 0 && !Spared(to) && Fails(kNoReplace, EINVAL)) return -1;
    return !Spared(to) && Fails(kRename, EIO) ? -1 : Next(next, "renameat2")(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to) {
    static LinkCall next = nullptr;
    return !Spared(to) && Fails(kLink, EPERM) ? -1 : Next(next, "link")(from, to);
}
int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    static LinkAtCall next = nullptr;
    return !Spared(to) && Fails(kLink, EPERM) ? -1 : Next(next, "linkat")(fromFolder, from, toFolder, to, flags);
}

pid_t fork() { return Fails(kFork, EAGAIN) ? -1 : g_nextFork(); }

int execve(const char* path, char* const argv[], char* const envp[]) {
    return Fails(kExecve, EACCES) ? -1 : g_nextExecve(path, argv, envp);
}

// A folder that cannot be made: on a full disk (ENOSPC), without the right (EACCES).
int mkdir(const char* path, mode_t mode) {
    static MkdirCall next = nullptr;
    return !Spared(path) && Fails(kMkdir, ENOSPC) ? -1 : Next(next, "mkdir")(path, mode);
}
int mkdirat(int folder, const char* path, mode_t mode) {
    static MkdirAtCall next = nullptr;
    return !Spared(path) && Fails(kMkdir, ENOSPC) ? -1 : Next(next, "mkdirat")(folder, path, mode);
}

// A folder the system will not list: no descriptor left (EMFILE), no right (EACCES).
DIR* opendir(const char* path) {
    static OpendirCall next = nullptr;
    return !Spared(path) && Fails(kOpendir, EMFILE) ? nullptr : Next(next, "opendir")(path);
}

int fsync(int fd) {
    static SyncCall next = nullptr;
    return !SparedDescriptor(fd) && Fails(kFsync, EIO) ? -1 : Next(next, "fsync")(fd);
}
int fdatasync(int fd) {
    static SyncCall next = nullptr;
    return !SparedDescriptor(fd) && Fails(kFsync, EIO) ? -1 : Next(next, "fdatasync")(fd);
}

}  // extern "C"

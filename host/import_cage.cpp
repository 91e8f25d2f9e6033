// import_cage.cpp: one child process per model file. The importer is a large body of
// code that meets the file first; whatever the file makes it do (crash, loop, allocate
// without end) it does in the child, and the program hears one plain answer or none.
#include "host/import_cage.h"

#include "host/file_text.h"
#include "host/mesh_wire.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace voxira::host {

namespace {

// Under the sanitizers the child reserves terabytes of address space for shadow memory
// at start, so an address-space limit would stop every child: there the program watches
// the child's resident memory instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kInstrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif
#else
constexpr bool kInstrumented = false;
#endif

// The child's exit statuses besides 0 (an answer was written).
constexpr int kOutOfMemory = 90;
constexpr int kNotConfined = 91;

constexpr int kAnswerFd = 3;
constexpr std::size_t kPipeBytes = 1u << 20;

using Clock = std::chrono::steady_clock;

[[noreturn]] void outOfMemory() { _exit(kOutOfMemory); }

void setLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

// No core file (the limit, and for a pipe in core_pattern, which ignores the limit, not
// dumpable), processor time (SIGXCPU, then SIGKILL a second later) and, uninstrumented,
// address space.
void limitResources(const ReaderLimits &limits) {
    setLimit(RLIMIT_CORE, 0, 0);
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    setLimit(RLIMIT_CPU, limits.seconds, limits.seconds + 1);
    if (!kInstrumented) {
        const rlim_t bytes = static_cast<rlim_t>(limits.memoryMiB) << 20;
        setLimit(RLIMIT_AS, bytes, bytes);
    }
}

// The answer's pipe becomes descriptor 3 and every other descriptor is closed; standard
// input, output and error are /dev/null opened for reading, so that nothing written there
// goes anywhere (a sanitizer's report too: its child ends as "crashed", and the file
// replays in process through loadModel to show it).
bool keepOnlyTheAnswer(int answer) {
    if (answer != kAnswerFd && dup2(answer, kAnswerFd) != kAnswerFd) return false;
    if (close_range(kAnswerFd + 1, ~0u, 0) != 0) return false;
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null < 0) return false;
    for (int fd = 0; fd <= 2; ++fd)
        if (dup2(null, fd) != fd) return false;
    if (null > kAnswerFd) close(null);
    return true;
}

// From here on the child may read files (the model, and the files a model names) but
// neither open one for writing nor make, rename, remove, link or change one, nor start
// another program or open a socket: such calls fail with EACCES.
bool forbidWrites() {
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
    if (!ctx) return false;
    const std::uint32_t refuse = SCMP_ACT_ERRNO(EACCES);
    bool ok = true;
    auto rule = [&](int call, unsigned count = 0, scmp_arg_cmp cmp = {}) {
        const int r = count ? seccomp_rule_add(ctx, refuse, call, 1, cmp) : seccomp_rule_add(ctx, refuse, call, 0);
        // A call this machine does not have needs no rule.
        ok = ok && (r == 0 || r == -EDOM || r == -EOPNOTSUPP);
    };
    for (scmp_datum_t bit : {scmp_datum_t(O_WRONLY), scmp_datum_t(O_RDWR)}) {
        rule(SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, O_ACCMODE, bit));
        rule(SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, O_ACCMODE, bit));
    }
    for (scmp_datum_t bit : {scmp_datum_t(O_CREAT), scmp_datum_t(O_TRUNC)}) {
        rule(SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, bit, bit));
        rule(SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, bit, bit));
    }
    // Its flags are behind a pointer, out of the filter's reach.
    rule(SCMP_SYS(openat2));
    for (int call : {SCMP_SYS(creat), SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(rename), SCMP_SYS(renameat),
                     SCMP_SYS(renameat2), SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(rmdir), SCMP_SYS(link),
                     SCMP_SYS(linkat), SCMP_SYS(symlink), SCMP_SYS(symlinkat), SCMP_SYS(mknod), SCMP_SYS(mknodat),
                     SCMP_SYS(truncate), SCMP_SYS(chmod), SCMP_SYS(fchmodat), SCMP_SYS(chown), SCMP_SYS(lchown),
                     SCMP_SYS(fchownat), SCMP_SYS(utime), SCMP_SYS(utimes), SCMP_SYS(utimensat),
                     SCMP_SYS(futimesat), SCMP_SYS(setxattr), SCMP_SYS(lsetxattr), SCMP_SYS(removexattr),
                     SCMP_SYS(lremovexattr), SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(socket),
                     SCMP_SYS(socketpair)})
        rule(call);
    ok = ok && seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    return ok;
}

// A fresh child finds none of the program's freed memory mapped: every 4 KB it writes
// is a page fault of its own, and the importer's first buffers (16 MB zeroed for any OBJ
// file) would cost it more than the reading. So before the importer runs the heap is
// grown once, in huge pages where the system gives them on request, and kept for the
// buffers. The plain PLY reader writes little more than the mesh: zeroing huge pages
// for it would take most of its time.
void growHeapInHugePages() {
    constexpr std::size_t kHeap = 24u << 20;
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    void *block = std::malloc(kHeap);
    if (!block) return;
    const std::uintptr_t huge = 2u << 20;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + kHeap) & ~(huge - 1);
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    std::free(block);
}

bool writeAll(int fd, std::vector<iovec> parts) {
    std::size_t next = 0;
    while (next < parts.size()) {
        const int count = static_cast<int>(std::min<std::size_t>(parts.size() - next, IOV_MAX));
        ssize_t n = writev(fd, parts.data() + next, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (auto done = static_cast<std::size_t>(n); done > 0;) {
            iovec &p = parts[next];
            const std::size_t taken = std::min(done, p.iov_len);
            p.iov_base = static_cast<char *>(p.iov_base) + taken;
            p.iov_len -= taken;
            done -= taken;
            if (p.iov_len == 0) ++next;
        }
        while (next < parts.size() && parts[next].iov_len == 0) ++next;
    }
    return true;
}

// The answer's length, then the answer, written from where the mesh lies: the program
// takes it in one piece of memory, and this process copies nothing.
bool sendAnswer(int fd, const LoadResult &result) {
    const WireAnswer answer = encodeLoadResultInPlace(result);
    std::uint64_t length = answer.size();
    std::vector<iovec> parts = answer.iovecs();
    parts.insert(parts.begin(), iovec{&length, sizeof length});
    return writeAll(fd, std::move(parts));
}

[[noreturn]] void runReader(int answer, const std::string &path, const ReaderLimits &limits) {
    if (!confineReader(answer, limits)) _exit(kNotConfined);
    std::set_new_handler(outOfMemory);
    LoadResult result;
    if (!loadModelWithoutImporter(path, result)) {
        if (!kInstrumented) growHeapInHugePages();
        result = loadModelByImporter(path);
    }
    // Closed at once, the answer is read while this process's memory is let go.
    _exit(sendAnswer(kAnswerFd, result) && close(kAnswerFd) == 0 ? 0 : kNotConfined);
}

// Resident memory of a process in bytes, 0 when it cannot be told.
std::uint64_t residentBytes(pid_t pid) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/statm", static_cast<int>(pid));
    std::FILE *f = std::fopen(name, "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const bool read = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
    std::fclose(f);
    return read ? resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

enum class Stopped { No, Time, Memory };

struct ChildRun {
    std::unique_ptr<char[]> answer;  // as long as the child said, once it said so
    std::uint64_t answerBytes = 0, received = 0;
    bool overlong = false;           // more came than the child said
    Stopped stopped = Stopped::No;
    int status = 0;
    rusage usage{};
    bool decoded = false;  // the answer read as one
    LoadResult result;
};

// The child's time and, instrumented, its memory, against its limits.
class Watch {
public:
    Watch(pid_t pid, const ReaderLimits &limits)
        : pid_(pid), deadline_(Clock::now() + std::chrono::seconds(limits.seconds)),
          memoryBytes_(limits.memoryMiB << 20) {}
    bool overstayed(ChildRun &run) const {
        if (Clock::now() >= deadline_) return run.stopped = Stopped::Time, true;
        if (kInstrumented && residentBytes(pid_) > memoryBytes_) return run.stopped = Stopped::Memory, true;
        return false;
    }
    long long millisecondsLeft() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    }
    std::uint64_t memoryBytes() const { return memoryBytes_; }

private:
    pid_t pid_;
    Clock::time_point deadline_;
    std::uint64_t memoryBytes_;
};

// Until the reader starts to answer, the program has nothing to do but wait, and what it
// does next (preparing the mesh) writes many times the file's size of fresh memory, each
// page of which costs a fault the first time. So the wait is spent writing such pages:
// handed back to the heap, which keeps them, they are ready when the answer and then
// preparation ask.
class PagesAhead {
public:
    explicit PagesAhead(std::uintmax_t fileBytes)
        : most_(kInstrumented ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(fileBytes * 12, kMost))) {}
    ~PagesAhead() { release(); }
    PagesAhead(const PagesAhead &) = delete;
    PagesAhead &operator=(const PagesAhead &) = delete;

    bool done() const { return blocks_.size() * kBlock >= most_ || stopped_; }
    // One block's worth, a fraction of a millisecond.
    void writeSome() {
        auto *block = static_cast<volatile char *>(std::malloc(kBlock));
        if (!block) {
            stopped_ = true;
            return;
        }
        for (std::size_t at = 0; at < kBlock; at += 4096) block[at] = 0;
        blocks_.push_back(const_cast<char *>(block));
    }
    // The pages to the heap, written: the blocks lie one after another there, and freed
    // they make one run the answer's memory is taken from.
    void release() {
        for (void *b : blocks_) std::free(b);
        blocks_.clear();
        stopped_ = true;
    }

private:
    static constexpr std::size_t kBlock = 256u << 10;  // below the heap's mapping threshold
    static constexpr std::uintmax_t kMost = 128u << 20;
    std::size_t most_;
    std::vector<void *> blocks_;
    bool stopped_ = false;  // no block more: none could be had, or they were handed back
};

// Reads the answer's length, then the answer into memory of that size, until the child
// closes its end, watching the clock and memory.
void readAnswer(int answer, const Watch &watch, ChildRun &run, PagesAhead &ahead) {
    std::uint64_t length = 0;
    std::size_t lengthBytes = 0;
    char spare = 0;
    bool open = true;
    while (open && !watch.overstayed(run)) {
        pollfd p{answer, POLLIN, 0};
        const bool waitAhead = lengthBytes == 0 && !ahead.done();
        const int ready = poll(&p, 1,
                               waitAhead ? 0
                                         : static_cast<int>(std::clamp<long long>(watch.millisecondsLeft(), 0,
                                                                                 kInstrumented ? 50 : 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready == 0 && waitAhead) ahead.writeSome();
        if (ready <= 0) continue;
        // Past the length the child said, one byte more would show an answer overlong.
        char *into = lengthBytes < sizeof length ? reinterpret_cast<char *>(&length) + lengthBytes
                     : run.received < run.answerBytes ? run.answer.get() + run.received
                                                      : &spare;
        const std::size_t room = lengthBytes < sizeof length ? sizeof length - lengthBytes
                                 : run.received < run.answerBytes
                                     ? static_cast<std::size_t>(std::min<std::uint64_t>(run.answerBytes - run.received,
                                                                                         kPipeBytes))
                                     : 1;
        const ssize_t n = read(answer, into, room);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            open = false;
        } else if (lengthBytes < sizeof length) {
            lengthBytes += static_cast<std::size_t>(n);
            if (lengthBytes < sizeof length) continue;
            ahead.release();
            // No answer of a reader within its memory is so long.
            if (length <= watch.memoryBytes()) run.answer.reset(new (std::nothrow) char[length ? length : 1]);
            if (!run.answer) {
                run.stopped = Stopped::Memory;
                return;
            }
            run.answerBytes = length;
        } else if (into == &spare) {
            run.overlong = true;
            return;
        } else {
            run.received += static_cast<std::uint64_t>(n);
        }
    }
}

// Reaps the child, killed if it overstays. The child ends as soon as it has written.
void reap(pid_t pid, const Watch &watch, ChildRun &run) {
    for (;;) {
        const pid_t done = wait4(pid, &run.status, WNOHANG, &run.usage);
        if (done == pid) return;
        if (done < 0 && errno != EINTR) {
            run.status = -1;
            return;
        }
        if (run.stopped != Stopped::No || watch.overstayed(run)) break;
        poll(nullptr, 0, 1);
    }
    kill(pid, SIGKILL);
    while (wait4(pid, &run.status, 0, &run.usage) < 0 && errno == EINTR) {
    }
}

double processorSeconds(const rusage &u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

LoadResult failed(const std::string &why) {
    LoadResult r;
    r.error = "the model reader failed (" + why + ")";
    return r;
}

// What the child's end and answer mean, in the program's words.
LoadResult judge(ChildRun &run, const ReaderLimits &limits) {
    const std::string tooLong = "took longer than " + std::to_string(limits.seconds) + " s";
    if (run.stopped == Stopped::Time) return failed(tooLong);
    if (run.stopped == Stopped::Memory) return failed("ran out of memory");
    if (run.status == -1) return failed("crashed");
    if (WIFSIGNALED(run.status)) {
        const int signal = WTERMSIG(run.status);
        // SIGXCPU at the processor limit, SIGKILL a second past it; a SIGKILL before
        // then is the kernel's, out of memory.
        if (signal == SIGXCPU) return failed(tooLong);
        if (signal == SIGKILL)
            return failed(processorSeconds(run.usage) >= limits.seconds ? tooLong : "ran out of memory");
        return failed("crashed");
    }
    if (WEXITSTATUS(run.status) == kOutOfMemory) return failed("ran out of memory");
    if (WEXITSTATUS(run.status) == kNotConfined) return failed("could not be confined");
    if (WEXITSTATUS(run.status) != 0) return failed("crashed");
    if (!run.decoded) return failed("crashed");
    LoadResult result = std::move(run.result);
    // Its words come from a process that read a hostile file.
    if (!result.ok) result.error = printable(result.error, 400);
    return result;
}

}  // namespace

bool confineReader(int answer, const ReaderLimits &limits) {
    limitResources(limits);
    return keepOnlyTheAnswer(answer) && forbidWrites();
}

ReaderLimits limitsFor(const ReaderLimits &asked, std::uintmax_t fileBytes) {
    ReaderLimits l = asked;
    const std::uintmax_t mib = (fileBytes + (1u << 20) - 1) >> 20;
    if (!l.memoryMiB) l.memoryMiB = 4096 + 16 * mib;
    if (!l.seconds) l.seconds = static_cast<unsigned>(std::min<std::uintmax_t>(10 + mib, 86400));
    return l;
}

LoadResult loadModelCaged(const std::string &path, const ReaderLimits &asked) {
    struct stat info {};
    const std::uintmax_t fileBytes = stat(path.c_str(), &info) == 0 ? static_cast<std::uintmax_t>(info.st_size) : 0;
    const ReaderLimits limits = limitsFor(asked, fileBytes);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return failed("could not be started");
    // A large mesh crosses in a few turns, not hundreds; the system's default holds where
    // it allows no more.
    fcntl(pipeEnds[0], F_SETPIPE_SZ, static_cast<int>(kPipeBytes));
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return failed("could not be started");
    }
    if (pid == 0) {
        close(pipeEnds[0]);
        runReader(pipeEnds[1], path, limits);
    }
    close(pipeEnds[1]);
    ChildRun run;
    const Watch watch(pid, limits);
    PagesAhead ahead(fileBytes);
    readAnswer(pipeEnds[0], watch, run, ahead);
    close(pipeEnds[0]);
    // The answer is read while the child lets go of its memory; it counts only once the
    // child has ended well.
    std::string why;
    if (run.stopped == Stopped::No && !run.overlong && run.answer && run.received == run.answerBytes)
        run.decoded = decodeLoadResult({run.answer.get(), run.answerBytes}, run.result, why);
    run.answer.reset();
    reap(pid, watch, run);
    return judge(run, limits);
}

}  // namespace voxira::host

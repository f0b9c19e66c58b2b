// The floor under the cost of a countdown tick: a process that does nothing but wake once a
// second and write a line, as a counting Lumora's probe does, with as much memory resident as
// the process it stands beside. On a virtual machine whose wake-ups cost more the more pages a
// process maps, this tells the machine's share of a tick from the program's.
//
//   wake_floor MIB    maps and touches MIB MiB in 4 KiB pages, then writes "tick <t> <n>"
//                     each second (CLOCK_MONOTONIC nanoseconds, ticks so far) until it reads
//                     "quit" or its input ends
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr std::int64_t second = 1'000'000'000;

std::int64_t now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * second + t.tv_nsec;
}

} // namespace

int main(int argc, char **argv) {
    char *end = nullptr;
    const long mib = argc == 2 ? std::strtol(argv[1], &end, 10) : -1;
    if (argc != 2 || *end != '\0' || mib < 0 || mib > 65536) {
        std::fprintf(stderr, "usage: wake_floor MIB (0 to 65536)\n");
        return 2;
    }
    const std::size_t bytes = std::size_t(mib) << 20;
    if (bytes > 0) {
        void *pages =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            std::perror("wake_floor: mmap");
            return 1;
        }
        // Small pages, as a program's libraries and heap mostly are.
        madvise(pages, bytes, MADV_NOHUGEPAGE);
        std::memset(pages, 1, bytes);
    }

    std::string input;
    std::int64_t ticks = 0;
    std::int64_t next = now() + second;
    for (;;) {
        const std::int64_t wait = next - now();
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (wait > 0 && poll(&in, 1, int((wait + 999'999) / 1'000'000)) > 0) {
            char buffer[256];
            const ssize_t length = read(STDIN_FILENO, buffer, sizeof buffer);
            if (length <= 0)
                return 0;
            input.append(buffer, std::size_t(length));
            if (input.find("quit\n") != std::string::npos)
                return 0;
            continue;
        }
        if (now() < next)
            continue;
        char line[64];
        const int length = std::snprintf(line, sizeof line, "tick %lld %lld\n", (long long)now(),
                                         (long long)++ticks);
        if (length > 0 && write(STDOUT_FILENO, line, std::size_t(length)) < 0)
            return 1;
        next += second;
    }
}

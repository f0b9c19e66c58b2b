#include "idle_memory.h"

#ifdef __linux__
#include <QByteArray>
#include <QFile>

#include <sys/mman.h>
#elif defined(_WIN32)
#include <windows.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#if defined(__linux__) && !defined(MADV_PAGEOUT)
#define MADV_PAGEOUT 21 // Linux 5.4; older kernels refuse it with EINVAL
#endif

namespace IdleMemory {

namespace {

#ifdef __linux__
// Asks the kernel to reclaim the pages of every mapping of a file. It reclaims only the pages
// no other process maps, and writes nothing back that it cannot read again: clean pages are
// dropped, and changed private pages (relocated data) are anonymous and stay without swap.
std::size_t pageOutMappedFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    std::size_t kib = 0;
    // Each line: "start-end perms offset dev inode path"; a file has an inode other than 0.
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[4] == "0" || !fields[5].startsWith('/'))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        bool startOk = false;
        bool endOk = false;
        const auto start = range.value(0).toULongLong(&startOk, 16);
        const auto end = range.value(1).toULongLong(&endOk, 16);
        if (!startOk || !endOk || end <= start)
            continue;
        if (madvise(reinterpret_cast<void *>(start), end - start, MADV_PAGEOUT) == 0)
            kib += (end - start) / 1024;
    }
    return kib;
}
#endif

} // namespace

std::size_t release() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
#ifdef __linux__
    return pageOutMappedFiles();
#elif defined(_WIN32)
    // Windows' own idiom for a program gone to the notification area: empty its working set.
    SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1));
    return 0;
#else
    return 0;
#endif
}

} // namespace IdleMemory

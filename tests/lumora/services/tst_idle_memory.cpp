// Handing memory back while Lumora sits idle: the pages of a mapped file leave the resident set,
// and nothing the process holds changes, not even pages it changed in a private copy of a file.
#include "idle_memory.h"
#include "resident_pages.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t pageSize = 4096;
constexpr std::size_t pages = 1024; // 4 MiB
volatile char readBack;

// The resident KiB of the mapping that starts at `start`.
qint64 residentKib(const void *start) {
    const QByteArray begin = QByteArray::number(quintptr(start), 16) + '-';
    return residentKib(QStringLiteral("self"),
                       [&begin](const QByteArray &heading) { return heading.startsWith(begin); });
}

} // namespace

class TestIdleMemory : public QObject {
    Q_OBJECT

private slots:
    void filePagesLeaveAndEveryByteStays();
};

void TestIdleMemory::filePagesLeaveAndEveryByteStays() {
    // Beside the test program, on the build's disk: the pages of a file in memory (tmpfs) have
    // nowhere to go, and the folder the test was started from may be the source tree.
    QTemporaryDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/idle-XXXXXX"));
    QVERIFY(dir.isValid());
    const QByteArray path = dir.filePath(QStringLiteral("pages")).toLocal8Bit();
    QByteArray contents(qsizetype(pages * pageSize), Qt::Uninitialized);
    for (qsizetype i = 0; i < contents.size(); ++i)
        contents[i] = char(i * 7 / pageSize + i);
    {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, contents.constData(), contents.size()), ssize_t(contents.size()));
        // Written back, the file's pages are clean, as a library's are.
        QCOMPARE(::fsync(fd), 0);
        ::close(fd);
    }

    const int fd = ::open(path.constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    void *const mapped =
        ::mmap(nullptr, pages * pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    QVERIFY(mapped != MAP_FAILED);
    auto *const bytes = static_cast<char *>(mapped);
    // Every 16th page changed, which makes it the process's own copy; then every page read.
    QByteArray expected = contents;
    for (std::size_t page = 0; page < pages; page += 16) {
        std::memset(bytes + page * pageSize, 0x5a, 100);
        std::memset(expected.data() + page * pageSize, 0x5a, 100);
    }
    for (std::size_t page = 0; page < pages; ++page)
        readBack = bytes[page * pageSize];
    const qint64 before = residentKib(mapped);
    QCOMPARE(before, qint64(pages * pageSize / 1024));

    const std::size_t asked = IdleMemory::release();
    if (asked == 0)
        QSKIP("this kernel takes no advice to page out (before Linux 5.4)");
    QVERIFY2(asked >= pages * pageSize / 1024, "the mapping was left out");
    const qint64 after = residentKib(mapped);
    // What stays: at most the changed pages, which are the process's own memory now.
    QVERIFY2(after >= 0 && after <= qint64(pages / 16 * pageSize / 1024),
             qPrintable(QStringLiteral("%1 KiB still resident of %2").arg(after).arg(before)));

    QVERIFY(std::memcmp(bytes, expected.constData(), expected.size()) == 0);
    ::munmap(mapped, pages * pageSize);
}

QTEST_GUILESS_MAIN(TestIdleMemory)
#include "tst_idle_memory.moc"

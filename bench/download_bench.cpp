// The installer download against curl: one file served from this computer, fetched in
// alternating rounds by the path performUpdate takes (NativeUpdater, as UpdateService::_download
// calls it) and by curl, each round in a new process. Prints the median throughput of both, their
// ratio and the largest growth of the app's peak resident memory during a download.
//
//   download_bench [--rounds N] [--size-mib N] [--verbose] [--figures]
//
// --figures prints one line "figures <rounds> <app MiB/s> <curl MiB/s> <growth MiB>" in place of
// the table, for a program that gathers it into a larger one.
//
// Each app round runs this program again as "download_bench --fetch URL DIRECTORY SHA256".

#include "native_updater.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

constexpr qint64 mebibyte = 1024 * 1024;
const QString installerName = QStringLiteral("lumora-setup.exe");

// A field of /proc/self/status in KiB, -1 when it cannot be read.
qint64 statusKiB(const char *field) {
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    qint64 value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0) {
            value = std::strtoll(line + length, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

// Sets the peak resident size (VmHWM) back to the current one.
bool resetPeakMemory() {
    FILE *refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void fail(const QString &message) {
    std::fprintf(stderr, "download_bench: %s\n", qPrintable(message));
}

// One app round, in its own process: the download as performUpdate starts it, with a shell that
// accepts the file and an exit that only takes note. Prints
// "FETCHED <bytes> <nanoseconds> <peak growth in KiB>".
int fetch(const QString &url, const QString &directory, const QString &sha256) {
    QNetworkAccessManager network;
    NativePlatform platform;
    platform.temporaryDirectory = [directory] { return std::optional<QString>(directory); };
    QString opened;
    platform.openFile = [&opened](const QString &path) {
        opened = path;
        return NativePlatform::OpenResult::fromShellCode(0, path);
    };
    std::optional<int> exitCode;
    platform.exitProcess = [&exitCode](int code) { exitCode = code; };
    platform.exitDelay = std::chrono::milliseconds(0);
    NativeUpdater updater(&network, platform);
    double fraction = -1;

    // Without the reset the peak may still be start-up's, and the growth is then an upper bound.
    (void)resetPeakMemory();
    const qint64 residentBefore = statusKiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    auto launch = updater.nativeLaunchInstallerAndExit(
        url, installerName, [&fraction](double received) { fraction = received; }, sha256);
    const std::optional<UpdateFailure> failure = QCoro::waitFor(launch);
    const qint64 nanoseconds = clock.nsecsElapsed();
    const qint64 peakAfter = statusKiB("VmHWM:");

    if (failure) {
        fail(QStringLiteral("the app's download failed: ") + failure->description);
        return 1;
    }
    const qint64 bytes = QFileInfo(opened).size();
    QFile::remove(opened);
    if (exitCode != 0 || fraction != 1.0 || residentBefore < 0 || peakAfter < 0) {
        fail(QStringLiteral("the app's download did not end as performUpdate's does"));
        return 1;
    }
    std::printf("FETCHED %lld %lld %lld\n", bytes, nanoseconds, peakAfter - residentBefore);
    return 0;
}

// Each side's own time for the transfer, from the request until the file is written, both on a
// monotonic clock; and, for comparison, its whole process from start to exit, start-up included.
struct AppRound {
    double seconds = 0;
    double processSeconds = 0;
    qint64 growthKiB = 0;
};

struct CurlRound {
    double seconds = 0;
    double processSeconds = 0;
};

class Bench {
public:
    Bench(int rounds, qint64 size, bool verbose, bool figuresOnly)
        : m_rounds(rounds), m_size(size), m_verbose(verbose), m_figuresOnly(figuresOnly) {}

    ~Bench() {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.closeWriteChannel();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }

    int run() {
        if (!m_dir.isValid()) {
            fail(QStringLiteral("no temporary directory"));
            return 1;
        }
        if (!writeSource() || !startServer())
            return 1;
        const QString url = QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(installerName);

        // One untimed fetch each, so that the first timed round meets no cold start.
        if (!appRound(url) || !curlRound(url))
            return 1;

        std::vector<double> app;
        std::vector<double> curl;
        qint64 growthKiB = 0;
        for (int round = 0; round < m_rounds; ++round) {
            std::optional<AppRound> a;
            std::optional<CurlRound> c;
            if (round % 2 == 0) {
                a = appRound(url);
                c = a ? curlRound(url) : std::nullopt;
            } else {
                c = curlRound(url);
                a = c ? appRound(url) : std::nullopt;
            }
            if (!a || !c)
                return 1;
            app.push_back(mibPerSecond(a->seconds));
            curl.push_back(mibPerSecond(c->seconds));
            growthKiB = std::max(growthKiB, a->growthKiB);
            if (m_verbose)
                std::fprintf(stderr,
                             "round %d (%s first): app %.1f MiB/s, curl %.1f MiB/s, growth %.1f "
                             "MiB; start to exit: app %.1f MiB/s, curl %.1f MiB/s\n",
                             round + 1, round % 2 == 0 ? "app" : "curl", app.back(), curl.back(),
                             a->growthKiB / 1024.0, mibPerSecond(a->processSeconds),
                             mibPerSecond(c->processSeconds));
        }

        const double appMedian = median(app);
        const double curlMedian = median(curl);
        if (m_figuresOnly) {
            std::printf("figures %d %.1f %.1f %.1f\n", m_rounds, appMedian, curlMedian,
                        growthKiB / 1024.0);
            return 0;
        }
        std::printf("Download of a %lld MiB file from 127.0.0.1: performUpdate's path against "
                    "curl, alternating rounds, medians\n\n",
                    m_size / mebibyte);
        std::printf("| rounds | app MiB/s | curl MiB/s | ratio | peak memory growth MiB |\n");
        std::printf("|-------:|----------:|-----------:|------:|-----------------------:|\n");
        std::printf("| %6d | %9.1f | %10.1f | %5.2f | %22.1f |\n", m_rounds, appMedian, curlMedian,
                    appMedian / curlMedian, growthKiB / 1024.0);
        std::printf("\nthroughput: each side's own transfer time, process start-up left out; "
                    "ratio: median app / median curl (goal >= 0.90)\ngrowth: largest rise of the "
                    "app's VmHWM over its resident size before the download (goal < 16)\n");
        return 0;
    }

private:
    [[nodiscard]] QString path(const QString &name) const { return m_dir.filePath(name); }

    [[nodiscard]] double mibPerSecond(double seconds) const {
        return double(m_size) / double(mebibyte) / seconds;
    }

    // The served file: bytes without a pattern, so that nothing on the way can shorten them.
    bool writeSource() {
        QFile file(path(QStringLiteral("served/") + installerName));
        if (!QDir(m_dir.path()).mkpath(QStringLiteral("served")) ||
            !file.open(QIODevice::WriteOnly)) {
            fail(QStringLiteral("cannot create the served file: ") + file.errorString());
            return false;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QByteArray block(4 * mebibyte, Qt::Uninitialized);
        quint64 state = 0x9e3779b97f4a7c15ULL;
        for (qint64 written = 0; written < m_size; written += block.size()) {
            const qint64 length = std::min<qint64>(block.size(), m_size - written);
            auto *words = reinterpret_cast<quint64 *>(block.data());
            for (qsizetype i = 0; i < block.size() / qsizetype(sizeof(quint64)); ++i) {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                words[i] = state;
            }
            const QByteArrayView part(block.constData(), length);
            if (file.write(part.data(), part.size()) != part.size()) {
                fail(QStringLiteral("cannot write the served file: ") + file.errorString());
                return false;
            }
            hash.addData(part);
        }
        file.flush();
        // On disk before the first round, so that no write-back of it lands in a timed one.
        ::fsync(file.handle());
        m_sha256 = QString::fromLatin1(hash.result().toHex());
        return true;
    }

    bool startServer() {
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral(PYTHON3_EXECUTABLE),
                       {QStringLiteral(FILE_SERVER_SCRIPT), QStringLiteral("--file"),
                        path(QStringLiteral("served/") + installerName)});
        while (m_port == 0 && m_server.waitForReadyRead(15000)) {
            while (m_server.canReadLine()) {
                const QByteArray line = m_server.readLine().trimmed();
                if (line.startsWith("PORT "))
                    m_port = line.mid(5).toInt();
            }
        }
        if (m_port == 0)
            fail(QStringLiteral("the file server did not start"));
        return m_port != 0;
    }

    std::optional<AppRound> appRound(const QString &url) {
        const QString directory = path(QStringLiteral("app"));
        QDir().mkpath(directory);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--fetch"), url, directory, m_sha256});
        const bool finished = child.waitForFinished(120'000);
        const qint64 processNanoseconds = clock.nsecsElapsed();
        if (!finished) {
            child.kill();
            child.waitForFinished();
            fail(QStringLiteral("the app's download did not finish within two minutes"));
            return std::nullopt;
        }
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
            fields.size() != 4 || fields[0] != "FETCHED")
            return std::nullopt;
        if (fields[1].toLongLong() != m_size) {
            fail(QStringLiteral("the app fetched %1 bytes instead of %2")
                     .arg(fields[1].toLongLong())
                     .arg(m_size));
            return std::nullopt;
        }
        return AppRound{fields[2].toLongLong() / 1e9, processNanoseconds / 1e9,
                        fields[3].toLongLong()};
    }

    std::optional<CurlRound> curlRound(const QString &url) {
        const QString target = path(QStringLiteral("curl.out"));
        QProcess curl;
        curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-s"), QStringLiteral("-o"), target, QStringLiteral("-w"),
                    QStringLiteral("%{time_total}"), url});
        const bool finished = curl.waitForFinished(120'000);
        const qint64 processNanoseconds = clock.nsecsElapsed();
        if (!finished) {
            curl.kill();
            curl.waitForFinished();
        }
        const qint64 bytes = QFileInfo(target).size();
        QFile::remove(target);
        if (!finished || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0 ||
            bytes != m_size) {
            fail(QStringLiteral("curl failed (exit code %1, %2 bytes): %3")
                     .arg(curl.exitCode())
                     .arg(bytes)
                     .arg(curl.errorString()));
            return std::nullopt;
        }
        bool parsed = false;
        const double seconds = curl.readAllStandardOutput().trimmed().toDouble(&parsed);
        if (!parsed || seconds <= 0) {
            fail(QStringLiteral("curl did not report its transfer time"));
            return std::nullopt;
        }
        return CurlRound{seconds, processNanoseconds / 1e9};
    }

    int m_rounds;
    qint64 m_size;
    bool m_verbose;
    bool m_figuresOnly;
    QTemporaryDir m_dir;
    QString m_sha256;
    QProcess m_server;
    int m_port = 0;
};

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    if (arguments.value(0) == u"--fetch" && arguments.size() == 4)
        return fetch(arguments[1], arguments[2], arguments[3]);

    int rounds = 9;
    qint64 sizeMiB = 256;
    bool verbose = false;
    bool figuresOnly = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        bool ok = true;
        if (arguments[i] == u"--rounds" && i + 1 < arguments.size())
            rounds = arguments[++i].toInt(&ok);
        else if (arguments[i] == u"--size-mib" && i + 1 < arguments.size())
            sizeMiB = arguments[++i].toLongLong(&ok);
        else if (arguments[i] == u"--verbose")
            verbose = true;
        else if (arguments[i] == u"--figures")
            figuresOnly = true;
        else
            ok = false;
        if (!ok || rounds < 1 || rounds > 50 || sizeMiB < 1 || sizeMiB > 4096) {
            std::fprintf(stderr, "usage: download_bench [--rounds 1..50] [--size-mib 1..4096] "
                                 "[--verbose] [--figures]\n");
            return 2;
        }
    }
    return Bench(rounds, sizeMiB * mebibyte, verbose, figuresOnly).run();
}

#include "debug_log.h"
#include "keep_awake_service.h"

#include <QObject>
#include <QTest>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TestKeepAwakeService : public QObject {
    Q_OBJECT

public:
    enum class Request { AcquireWithDisplay, AcquireSystemOnly, Release };
    Q_ENUM(Request)

private slots:
    void init();
    void cleanup();

    void failedBindingWritesOneLineAndRefusesEveryRequest();
    void sendsTheRequestedWordAndAnswersTheResult_data();
    void sendsTheRequestedWordAndAnswersTheResult();
    void everyRequestReachesWindowsEvenWhenRepeated();
    void emptySubstituteIsUnavailableAndCallsNothing();

private:
    std::vector<std::string> m_debugLines;
};

namespace {

bool perform(KeepAwakeService &service, TestKeepAwakeService::Request request) {
    switch (request) {
    case TestKeepAwakeService::Request::AcquireWithDisplay:
        return service.acquire(true);
    case TestKeepAwakeService::Request::AcquireSystemOnly:
        return service.acquire(false);
    case TestKeepAwakeService::Request::Release:
        return service.release();
    }
    return false;
}

// Stands in for SetThreadExecutionState: keeps every word it is sent and answers `result`.
struct RecordingExecutionState {
    std::vector<std::uint32_t> words;
    std::uint32_t result = 1;

    KeepAwakeService::SetExecutionState function() {
        return [this](std::uint32_t word) {
            words.push_back(word);
            return result;
        };
    }
};

} // namespace

void TestKeepAwakeService::init() {
    m_debugLines.clear();
    debug_log::setSink([this](std::string_view line) { m_debugLines.emplace_back(line); });
}

void TestKeepAwakeService::cleanup() {
    debug_log::setSink({});
}

void TestKeepAwakeService::failedBindingWritesOneLineAndRefusesEveryRequest() {
#ifdef Q_OS_WIN
    QSKIP("kernel32.dll binds on Windows");
#endif
    KeepAwakeService service;

    QCOMPARE(m_debugLines.size(), std::size_t{1});
    const std::string_view line = m_debugLines.front();
    const std::string_view prefix = "KeepAwakeService: kernel32 binding failed: ";
    QVERIFY2(line.starts_with(prefix), line.data());
    // The rest is the loader's own report, which names the library it could not open.
    const std::string_view reason = line.substr(prefix.size());
    QVERIFY2(reason.find("kernel32.dll") != std::string_view::npos, line.data());

    QVERIFY(!service.isAvailable());
    QVERIFY(!service.acquire(true));
    QVERIFY(!service.acquire(false));
    QVERIFY(!service.release());
    QCOMPARE(m_debugLines.size(), std::size_t{1});
}

void TestKeepAwakeService::sendsTheRequestedWordAndAnswersTheResult_data() {
    QTest::addColumn<Request>("request");
    QTest::addColumn<quint32>("word");
    QTest::addColumn<quint32>("result");
    QTest::addColumn<bool>("accepted");

    const struct {
        Request request;
        const char *name;
        quint32 word;
    } requests[] = {
        {Request::AcquireWithDisplay, "acquire(true)", 0x80000003},
        {Request::AcquireSystemOnly, "acquire(false)", 0x80000001},
        {Request::Release, "release()", 0x80000000},
    };
    // Windows answers the previous state, or zero on failure; a previous state may be any word,
    // including one with only the top bit set.
    const quint32 results[] = {0x00000000, 0x00000001, 0x80000000, 0xFFFFFFFF};

    for (const auto &r : requests)
        for (const quint32 result : results)
            QTest::addRow("%s answered 0x%08X", r.name, result)
                << r.request << r.word << result << (result != 0);
}

void TestKeepAwakeService::sendsTheRequestedWordAndAnswersTheResult() {
    QFETCH(Request, request);
    QFETCH(quint32, word);
    QFETCH(quint32, result);
    QFETCH(bool, accepted);

    RecordingExecutionState windows;
    windows.result = result;
    KeepAwakeService service(windows.function());
    QVERIFY(service.isAvailable());

    QCOMPARE(perform(service, request), accepted);
    QCOMPARE(windows.words, std::vector<std::uint32_t>{word});
}

void TestKeepAwakeService::everyRequestReachesWindowsEvenWhenRepeated() {
    // Windows holds the state, not the service: a release with nothing acquired and a request
    // identical to the one in force are still sent.
    RecordingExecutionState windows;
    KeepAwakeService service(windows.function());

    QVERIFY(service.release());
    QVERIFY(service.acquire(true));
    QVERIFY(service.acquire(true));
    QVERIFY(service.acquire(false));
    QVERIFY(service.release());
    QVERIFY(service.release());

    const std::vector<std::uint32_t> expected{0x80000000, 0x80000003, 0x80000003,
                                              0x80000001, 0x80000000, 0x80000000};
    QCOMPARE(windows.words, expected);
}

void TestKeepAwakeService::emptySubstituteIsUnavailableAndCallsNothing() {
    // Calling an empty std::function would throw std::bad_function_call.
    KeepAwakeService service(KeepAwakeService::SetExecutionState{});

    QVERIFY(!service.isAvailable());
    QVERIFY(!service.acquire(true));
    QVERIFY(!service.acquire(false));
    QVERIFY(!service.release());
}

QTEST_GUILESS_MAIN(TestKeepAwakeService)
#include "tst_keep_awake_service.moc"

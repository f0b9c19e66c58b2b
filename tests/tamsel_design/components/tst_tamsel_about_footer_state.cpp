#include "tamsel_about_footer_state.h"
#include "tamsel_package_info.h"
#include "tamsel_url_launcher.h"

#include <QCoro/QCoroTimer>
#include <QDate>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A package-info query that answers `info` after `delay`.
TamselPackageInfo::Query answerAfter(std::chrono::milliseconds delay,
                                     std::optional<TamselPackageInfo> info) {
    return [delay, info]() -> QCoro::Task<std::optional<TamselPackageInfo>> {
        auto wait = QCoro::sleepFor(delay);
        co_await wait;
        co_return info;
    };
}

} // namespace

// The footer's version line, rights line and support link.
class TestTamselAboutFooterState : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void supportUriIsFormEncoded_data();
    void supportUriIsFormEncoded();
    void versionLineFollowsTheAnswer_data();
    void versionLineFollowsTheAnswer();
    void registeredIdentityAnswersEveryQuery();
    void lateAnswerIsIgnored();
    void answerAfterTheFooterIsGoneChangesNothing();
    void rightsLineHasThisYearAndTheCompany();
    void launcherAnswerDecidesTheMessage_data();
    void launcherAnswerDecidesTheMessage();
    void launcherAnswerAfterTheFooterIsGoneShowsNothing();
};

void TestTamselAboutFooterState::cleanup() {
    TamselPackageInfo::setQuery({});
    TamselUrlLauncher::setLauncher({});
}

void TestTamselAboutFooterState::supportUriIsFormEncoded_data() {
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("uri");

    QTest::newRow("this application")
        << "support@tamsel.app"
        << "Lumora"
        << "mailto:support@tamsel.app?subject=Lumora+%E2%80%94+Support";
    QTest::newRow("unreserved characters stay")
        << "a@b.c"
        << "A-z.0_9~"
        << "mailto:a@b.c?subject=A-z.0_9~+%E2%80%94+Support";
    QTest::newRow("reserved characters are escaped")
        << "a@b.c"
        << "R&D+1/2?"
        << "mailto:a@b.c?subject=R%26D%2B1%2F2%3F+%E2%80%94+Support";
    QTest::newRow("multi-byte UTF-8")
        << "a@b.c" << QStringLiteral(u"Café") << "mailto:a@b.c?subject=Caf%C3%A9+%E2%80%94+Support";
}

void TestTamselAboutFooterState::supportUriIsFormEncoded() {
    QFETCH(QString, email);
    QFETCH(QString, product);
    QFETCH(QString, uri);
    QCOMPARE(TamselAboutFooterState::supportUri(email, product), uri);
}

void TestTamselAboutFooterState::versionLineFollowsTheAnswer_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("buildNumber");
    QTest::addColumn<QString>("line");

    QTest::newRow("version and build") << "1.4.2"
                                       << "37" << QStringLiteral(u"Version 1.4.2  •  Build 37");
    QTest::newRow("no build number") << "1.4.2"
                                     << ""
                                     << "Version 1.4.2";
    QTest::newRow("empty version") << ""
                                   << "37"
                                   << "";
}

void TestTamselAboutFooterState::versionLineFollowsTheAnswer() {
    QFETCH(QString, version);
    QFETCH(QString, buildNumber);
    QFETCH(QString, line);
    TamselPackageInfo::setQuery(answerAfter(0ms, TamselPackageInfo{version, buildNumber}));

    TamselAboutFooterState state;
    QSignalSpy changed(&state, &TamselAboutFooterState::changed);
    state.loadVersion();
    QCOMPARE(state.versionText(), QString());
    QTRY_COMPARE(state.versionText(), line);
    if (!line.isEmpty())
        QCOMPARE(changed.count(), 1);

    // Loaded once: a second request asks nothing more.
    bool askedAgain = false;
    TamselPackageInfo::setQuery([&askedAgain]() -> QCoro::Task<std::optional<TamselPackageInfo>> {
        askedAgain = true;
        co_return std::nullopt;
    });
    state.loadVersion();
    QVERIFY(!askedAgain);
}

void TestTamselAboutFooterState::registeredIdentityAnswersEveryQuery() {
    // The update check asks first; a footer asking later still gets the whole identity.
    TamselPackageInfo::registerRunning({QStringLiteral("1.4.2"), QStringLiteral("37")});
    auto first = TamselPackageInfo::query();
    const auto earlier = QCoro::waitFor(first);
    QVERIFY(earlier);
    QCOMPARE(earlier->version, QStringLiteral("1.4.2"));

    TamselAboutFooterState state;
    state.loadVersion();
    QTRY_COMPARE(state.versionText(), QStringLiteral(u"Version 1.4.2  •  Build 37"));
}

void TestTamselAboutFooterState::lateAnswerIsIgnored() {
    bool answered = false;
    TamselPackageInfo::setQuery([&answered]() -> QCoro::Task<std::optional<TamselPackageInfo>> {
        auto wait = QCoro::sleepFor(100ms);
        co_await wait;
        answered = true;
        co_return TamselPackageInfo{"1.0.0", "1"};
    });
    TamselAboutFooterState state;
    state.setProperty("versionTimeout", 10);
    QSignalSpy changed(&state, &TamselAboutFooterState::changed);
    changed.clear();
    state.loadVersion();
    QTRY_VERIFY(answered);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(state.versionText(), QString());
}

void TestTamselAboutFooterState::answerAfterTheFooterIsGoneChangesNothing() {
    bool answered = false;
    TamselPackageInfo::setQuery([&answered]() -> QCoro::Task<std::optional<TamselPackageInfo>> {
        auto wait = QCoro::sleepFor(20ms);
        co_await wait;
        answered = true;
        co_return TamselPackageInfo{"1.0.0", "1"};
    });
    auto state = std::make_unique<TamselAboutFooterState>();
    state->loadVersion();
    state.reset();
    QTRY_VERIFY(answered);
}

void TestTamselAboutFooterState::rightsLineHasThisYearAndTheCompany() {
    TamselAboutFooterState state;
    state.setProperty("companyName", QStringLiteral("Tamsel App Development"));
    QCOMPARE(state.rightsLine(),
             QStringLiteral(u"© %1 Tamsel App Development. All rights reserved.")
                 .arg(QDate::currentDate().year()));
}

void TestTamselAboutFooterState::launcherAnswerDecidesTheMessage_data() {
    QTest::addColumn<bool>("opened");
    QTest::newRow("handler took it") << true;
    QTest::newRow("no e-mail program") << false;
}

void TestTamselAboutFooterState::launcherAnswerDecidesTheMessage() {
    QFETCH(bool, opened);
    QUrl launched;
    TamselUrlLauncher::setLauncher([&launched, opened](const QUrl &url) {
        launched = url;
        return opened;
    });
    TamselAboutFooterState state;
    state.setProperty("productName", QStringLiteral("Lumora"));
    state.setProperty("supportEmail", QStringLiteral("support@tamsel.app"));
    QSignalSpy unavailable(&state, &TamselAboutFooterState::emailClientUnavailable);

    state.emailSupport();
    QTRY_VERIFY(!launched.isEmpty());
    QCOMPARE(launched.toString(QUrl::FullyEncoded),
             QStringLiteral("mailto:support@tamsel.app?subject=Lumora+%E2%80%94+Support"));
    QCOMPARE(unavailable.count(), opened ? 0 : 1);
}

void TestTamselAboutFooterState::launcherAnswerAfterTheFooterIsGoneShowsNothing() {
    bool asked = false;
    TamselUrlLauncher::setLauncher([&asked](const QUrl &) {
        asked = true;
        return false;
    });
    auto state = std::make_unique<TamselAboutFooterState>();
    QSignalSpy unavailable(state.get(), &TamselAboutFooterState::emailClientUnavailable);
    state->emailSupport();
    state.reset();
    QTRY_VERIFY(asked);
    QCOMPARE(unavailable.count(), 0);
}

QTEST_GUILESS_MAIN(TestTamselAboutFooterState)
#include "tst_tamsel_about_footer_state.moc"

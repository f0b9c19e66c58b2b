/*
 * Checks ProgramRule in four steps: which names it accepts, which program names a rule matches,
 * what survives reading a stored list, and whether a written list reads back equal. The first
 * three are table tests: Qt Test runs the method ending in _data first, then calls its partner
 * once per row. The partner fetches the columns by name, so names and types must agree on both
 * sides. The tests share no state, so they may run in any order.
 */
#include "program_rule.h"

#include <QRegularExpression>
#include <QTest>

// The chosen programs as the user names them and as the preference store keeps them.
class TestProgramRule : public QObject {
    Q_OBJECT

private slots:
    void namesAreChecked_data();
    void namesAreChecked();
    void namesMatchAsTheSystemNamesPrograms_data();
    void namesMatchAsTheSystemNamesPrograms();
    void aStoredListKeepsItsValidRules_data();
    void aStoredListKeepsItsValidRules();
    void aListReadsBackAsWritten();
};

void TestProgramRule::namesAreChecked_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");

    QTest::newRow("plain") << QStringLiteral("firefox") << true;
    QTest::newRow("spaces and dots") << QStringLiteral("My Game 2.exe") << true;
    QTest::newRow("not Latin") << QStringLiteral("программа") << true;
    QTest::newRow("255 bytes") << QString(255, u'a') << true;
    // The limit counts UTF-8 bytes, not letters: 127 letters of two bytes plus one of a single
    // byte give 255, the longest name accepted.
    QTest::newRow("255 bytes of two-byte letters") << QString(127, u'é') + u'a' << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("folder") << QStringLiteral("/usr/bin/firefox") << false;
    QTest::newRow("Windows folder") << QStringLiteral("C:\\Games\\game.exe") << false;
    QTest::newRow("new line") << QStringLiteral("fire\nfox") << false;
    QTest::newRow("tab") << QStringLiteral("\tfirefox") << false;
    QTest::newRow("delete") << QStringLiteral("firefox\x7f") << false;
    QTest::newRow("C1 control") << QStringLiteral("fire\u0085fox") << false;
    QTest::newRow("256 bytes") << QString(256, u'a') << false;
    // With 128 letters this is well below 255 as a letter count, yet 128 times 2 is 256 bytes, one
    // too many.
    QTest::newRow("256 bytes in 128 letters") << QString(128, u'é') << false;
}

void TestProgramRule::namesAreChecked() {
    QFETCH(QString, name);
    QFETCH(bool, valid);
    const std::optional<QString> problem = ProgramRule::problemWith(name);
    // No value means the name is valid; otherwise the value is the problem's text, which must not
    // be empty.
    QCOMPARE(!problem.has_value(), valid);
    if (problem)
        QVERIFY(!problem->isEmpty());
}

void TestProgramRule::namesMatchAsTheSystemNamesPrograms_data() {
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("program");
    QTest::addColumn<ProgramRule::Naming>("naming");
    QTest::addColumn<bool>("matches");

    // The naming is passed in as a column, so the rules of both systems are tested whichever one
    // runs the test.
    const auto exact = ProgramRule::Naming::exact;
    const auto windows = ProgramRule::Naming::windows;
    QTest::newRow("Linux: same") << "firefox"
                                 << "firefox" << exact << true;
    QTest::newRow("Linux: case") << "Firefox"
                                 << "firefox" << exact << false;
    QTest::newRow("Linux: .exe") << "firefox"
                                 << "firefox.exe" << exact << false;
    QTest::newRow("Linux: prefix") << "fire"
                                   << "firefox" << exact << false;
    QTest::newRow("Windows: without .exe") << "firefox"
                                           << "firefox.exe" << windows << true;
    QTest::newRow("Windows: case") << "FireFox.EXE"
                                   << "firefox.exe" << windows << true;
    QTest::newRow("Windows: not Latin case") << "ИГРА"
                                             << "игра.exe" << windows << true;
    QTest::newRow("Windows: prefix") << "fire"
                                     << "firefox.exe" << windows << false;
    QTest::newRow("Windows: other suffix") << "firefox"
                                           << "firefox.com" << windows << false;
    // Guards against matching by the ending alone: x.exe ends in .exe, but the rule names no
    // program.
    QTest::newRow("Windows: .exe alone") << ".exe"
                                         << "x.exe" << windows << false;
    // Plain equality would call these two a match; an empty rule must match nothing, not even an
    // empty name.
    QTest::newRow("empty rule") << ""
                                << "" << exact << false;
}

void TestProgramRule::namesMatchAsTheSystemNamesPrograms() {
    QFETCH(QString, rule);
    QFETCH(QString, program);
    QFETCH(ProgramRule::Naming, naming);
    QFETCH(bool, matches);
    QCOMPARE(ProgramRule::matches(rule, program, naming), matches);
}

void TestProgramRule::aStoredListKeepsItsValidRules_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<ProgramRule>>("rules");
    // How many warnings tell of what was left out.
    QTest::addColumn<int>("rejected");

    const ProgramRule a{QStringLiteral("a"), false};
    const ProgramRule b{QStringLiteral("b"), true};
    // A preference that was never stored is normal, so it gives an empty list without a warning,
    // unlike text that fails to parse.
    QTest::newRow("never stored") << QString() << QList<ProgramRule>{} << 0;
    QTest::newRow("empty list") << "[]" << QList<ProgramRule>{} << 0;
    QTest::newRow("not JSON") << "[{\"name\": \"a\"" << QList<ProgramRule>{} << 1;
    QTest::newRow("not a list") << "{\"name\": \"a\"}" << QList<ProgramRule>{} << 1;
    QTest::newRow("screen left out")
        << "[{\"name\": \"a\"}, {\"name\": \"b\", \"keepDisplayOn\": true}]"
        << QList<ProgramRule>{a, b} << 0;
    // Seven entries go, with one warning for each: the number 7, the bare string, the one without
    // a name, the name 3, the path, the empty name, and the 1 where a boolean belongs. A bad entry
    // doesn't stop the reading: b comes last and is kept.
    QTest::newRow("damaged entries")
        << "[7, {\"name\": \"a\"}, \"b\", {\"keepDisplayOn\": true}, {\"name\": 3},"
           " {\"name\": \"/bin/x\"}, {\"name\": \"\"}, {\"name\": \"x\", \"keepDisplayOn\": 1},"
           " {\"name\": \"b\", \"keepDisplayOn\": true}]"
        << QList<ProgramRule>{a, b} << 7;
    // The first entry of a name wins: a keeps its false, and the later true is dropped with a
    // warning rather than merged.
    QTest::newRow("repeated") << "[{\"name\": \"a\"}, {\"name\": \"b\", \"keepDisplayOn\": true},"
                                 " {\"name\": \"a\", \"keepDisplayOn\": true}]"
                              << QList<ProgramRule>{a, b} << 1;

    QString many = QStringLiteral("[");
    QList<ProgramRule> first;
    // Two entries more than the list may hold, both valid, so only the limit can drop them. The
    // first maxRules stay, in their order.
    for (int i = 0; i < ProgramRule::maxRules + 2; ++i) {
        many += QStringLiteral("%1{\"name\": \"p%2\"}").arg(i ? "," : "").arg(i);
        if (i < ProgramRule::maxRules)
            first.append({QStringLiteral("p%1").arg(i), false});
    }
    // Those beyond the list's length, in one line.
    QTest::newRow("too many") << many + u']' << first << 1;

    // A damaged list of thousands: a few are told, the rest counted in one more line.
    QString flood = QStringLiteral("[{\"name\": \"a\"}");
    for (int i = 0; i < 5000; ++i)
        flood += QStringLiteral(", 7");
    // Nine warnings for 5000 bad entries: eight told one by one, and one line for the other 4992.
    QTest::newRow("a flood of damaged entries") << flood + u']' << QList<ProgramRule>{a} << 9;
    // Far longer than any list Lumora writes: refused whole, before it is parsed.
    QTest::newRow("far too long") << QStringLiteral("[{\"name\": \"a\"}") + QString(300000, u' ') +
                                         u']'
                                  << QList<ProgramRule>{} << 1;
}

void TestProgramRule::aStoredListKeepsItsValidRules() {
    QFETCH(QString, text);
    QFETCH(QList<ProgramRule>, rules);
    QFETCH(int, rejected);
    // Each call expects one warning, and one that never comes fails the test. With failOnWarning
    // below, which fails on a warning beyond those expected, the number must be exact. Both must
    // be set before fromText runs.
    for (int i = 0; i < rejected; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".")));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QCOMPARE(ProgramRule::fromText(text), rules);
}

void TestProgramRule::aListReadsBackAsWritten() {
    // Quotes inside a name must be escaped in the JSON, and letters beyond Latin must survive. The
    // names are not in sorted order, so a list that came back sorted would fail.
    const QList<ProgramRule> rules{{QStringLiteral("Game \"2\".exe"), true},
                                   {QStringLiteral("программа"), false},
                                   {QStringLiteral("ok"), true}};
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    QCOMPARE(ProgramRule::fromText(ProgramRule::toText(rules)), rules);
}

QTEST_GUILESS_MAIN(TestProgramRule)
#include "tst_program_rule.moc"

/*
 * Checks a colour scheme built from one seed colour, first as a whole and then by the parts it
 * rests on. A JSON fixture, loaded once before any test, supplies the expected colour of every
 * role for each seed in light and dark, and its raw text supplies the order of the roles. The
 * other tests need no fixture: they compare the hue, chroma and tone of known colours, turn such
 * triples back into colours, walk a palette's tones and measure the contrast of text on its
 * background. Colours travel as 32-bit ARGB words and are compared as hex text, so a failure shows
 * both values readably.
 */
#include "tamsel_color_space.h"
#include "tamsel_contrast.h"
#include "tamsel_dynamic_scheme.h"
#include "tamsel_hct.h"
#include "tamsel_tonal_palette.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <utility>

using Role = TamselDynamicScheme::Role;

namespace {

// The prefix is added after upper-casing, so its x stays small as in the fixture's values, and
// padding keeps leading zeros: 1 becomes "0x00000001".
QString hex(std::uint32_t argb) {
    return "0x" + QString::number(argb, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString nameOf(Role role) {
    const std::string_view name = TamselDynamicScheme::roleName(role);
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

double hueDistance(double a, double b) {
    const double d = std::abs(a - b);
    return std::min(d, 360.0 - d);
}

constexpr std::uint32_t black = 0xFF000000;
constexpr std::uint32_t white = 0xFFFFFFFF;

} // namespace

// The tonal-spot scheme against the Material reference, and the colour model beneath it.
class TestTamselDynamicScheme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void rolesMatchReference_data();
    void rolesMatchReference();
    void rolesAreInReferenceOrder();

    void knownColors_data();
    void knownColors();
    void solvingAColorsHctGivesItBack_data();
    void solvingAColorsHctGivesItBack();
    void paletteTonesKeepHueAndTone_data();
    void paletteTonesKeepHueAndTone();
    void greysHaveLittleChroma();
    void textContrastMeetsTheLevel_data();
    void textContrastMeetsTheLevel();

private:
    // Kept beside the parsed form because only the text still has the order of the roles.
    QByteArray m_fixtureText;
    // Seed colour in hex to an object with a "light" and a "dark" scheme, each mapping role names
    // to colours.
    QJsonObject m_seeds;
};

// Qt Test runs this before the first data function, so the rows can be built from m_seeds. If a
// check here fails, no test runs.
void TestTamselDynamicScheme::initTestCase() {
    QFile file(QStringLiteral(TAMSEL_FIXTURE));
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    m_fixtureText = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_fixtureText, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    m_seeds = document.object().value("seeds").toObject();
    QVERIFY(!m_seeds.isEmpty());
}

void TestTamselDynamicScheme::rolesMatchReference_data() {
    QTest::addColumn<std::uint32_t>("seed");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QJsonObject>("expected");

    for (auto it = m_seeds.begin(); it != m_seeds.end(); ++it) {
        bool ok = false;
        // Base 16 accepts the key with or without a 0x prefix; `ok` turns false for text that is
        // no number or does not fit.
        const auto seed = std::uint32_t(it.key().toUInt(&ok, 16));
        QVERIFY2(ok, qPrintable(it.key()));
        for (const bool dark : {false, true}) {
            const QString brightness = dark ? "dark" : "light";
            // A brightness the fixture lacks yields an empty object, and its row then fails with
            // every role missing.
            QTest::addRow("%s %s", qPrintable(it.key()), qPrintable(brightness))
                << seed << dark << it.value().toObject().value(brightness).toObject();
        }
    }
}

void TestTamselDynamicScheme::rolesMatchReference() {
    QFETCH(std::uint32_t, seed);
    QFETCH(bool, dark);
    QFETCH(QJsonObject, expected);

    const TamselDynamicScheme scheme = TamselDynamicScheme::tonalSpot(seed, dark);
    // Differences are gathered instead of stopping at the first, so one run names every role that
    // is off.
    QStringList differences;
    for (int i = 0; i < TamselDynamicScheme::roleCount; ++i) {
        const auto role = Role(i);
        // The fallback can never equal a hex colour, so a role absent from the fixture counts as a
        // difference.
        const QString want = expected.value(nameOf(role)).toString("(missing)");
        const QString got = hex(scheme.color(role));
        if (got != want)
            differences << QStringLiteral("%1: got %2, expected %3").arg(nameOf(role), got, want);
    }
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join("; ")));
    // The loop only asks for roles the scheme knows; the count also catches a role that only the
    // fixture has.
    QCOMPARE(expected.size(), TamselDynamicScheme::roleCount);
}

void TestTamselDynamicScheme::rolesAreInReferenceOrder() {
    // The fixture lists the roles in the Material order; JSON objects forget it, the text keeps it.
    static const QRegularExpression roleLine(QStringLiteral("\"(\\w+)\": \"0x"));
    QStringList fixtureOrder;
    // The names repeat for every further scheme, so reading stops after the first full set. Seed
    // and brightness keys do not match, since an object follows them and not a "0x value.
    for (auto it = roleLine.globalMatch(QString::fromUtf8(m_fixtureText));
         it.hasNext() && fixtureOrder.size() < TamselDynamicScheme::roleCount;)
        fixtureOrder << it.next().captured(1);

    QStringList ours;
    for (int i = 0; i < TamselDynamicScheme::roleCount; ++i)
        ours << nameOf(Role(i));
    QCOMPARE(ours, fixtureOrder);
}

void TestTamselDynamicScheme::knownColors_data() {
    QTest::addColumn<std::uint32_t>("argb");
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");
    QTest::addColumn<double>("tone");

    // Tones are CIELAB L* from Y = 0.2126 R + 0.7152 G + 0.0722 B. White keeps some chroma: the
    // standard viewing conditions adapt to the illuminant only partly (D about 0.85).
    QTest::newRow("black") << black << 0.0 << 0.0 << 0.0;
    QTest::newRow("white") << white << 209.492 << 2.869 << 100.0;
    // Red alone has Y = 0.2126, whose cube root is about 0.5968, and 116 * 0.5968 - 16 gives the
    // tone 53.23.
    QTest::newRow("red") << 0xFFFF0000u << 27.408 << 113.358 << 53.233;
    QTest::newRow("green") << 0xFF00FF00u << 142.140 << 108.410 << 87.737;
    QTest::newRow("blue") << 0xFF0000FFu << 282.788 << 87.231 << 32.303;
}

void TestTamselDynamicScheme::knownColors() {
    QFETCH(std::uint32_t, argb);
    QFETCH(double, hue);
    QFETCH(double, chroma);
    QFETCH(double, tone);

    const TamselHct hct = TamselHct::fromArgb(argb);
    QVERIFY2(std::abs(hct.hue() - hue) < 0.001, qPrintable(QString::number(hct.hue())));
    QVERIFY2(std::abs(hct.chroma() - chroma) < 0.001, qPrintable(QString::number(hct.chroma())));
    QVERIFY2(std::abs(hct.tone() - tone) < 0.001, qPrintable(QString::number(hct.tone())));
}

void TestTamselDynamicScheme::solvingAColorsHctGivesItBack_data() {
    QTest::addColumn<std::uint32_t>("argb");

    // Corners of the sRGB cube, where the solver runs into the gamut walls, colours next to
    // black and white, and everyday ones.
    for (const std::uint32_t argb :
         {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu,
          0xFF000001u, 0xFF010000u, 0xFF000100u, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFF7F7F80u,
          0xFF001A4Du, 0xFF6750A4u, 0xFFB3261Eu, 0xFFFFDE3Fu, 0xFF2E8B57u, 0xFFF0E68Cu,
          0xFF4B0082u, 0xFFFF7F50u, 0xFF123456u, 0xFFC0FFEEu})
        QTest::newRow(qPrintable(hex(argb))) << argb;
}

void TestTamselDynamicScheme::solvingAColorsHctGivesItBack() {
    QFETCH(std::uint32_t, argb);

    const TamselHct hct = TamselHct::fromArgb(argb);
    // The round trip must be exact to the bit, with no tolerance for a channel that is off by one.
    QCOMPARE(hex(TamselHct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb()), hex(argb));
}

void TestTamselDynamicScheme::paletteTonesKeepHueAndTone_data() {
    QTest::addColumn<double>("hue");
    QTest::addColumn<double>("chroma");

    QTest::newRow("grey") << 120.0 << 0.0;
    QTest::newRow("muted blue") << 265.0 << 24.0;
    QTest::newRow("accent red") << 25.0 << 84.0;
    QTest::newRow("yellow beyond sRGB") << 100.0 << 120.0;
    QTest::newRow("cyan beyond sRGB") << 200.0 << 200.0;
    // A measured hue may land just past 0 here, which is why the check goes through hueDistance.
    QTest::newRow("just below 360") << 359.9 << 48.0;
}

void TestTamselDynamicScheme::paletteTonesKeepHueAndTone() {
    QFETCH(double, hue);
    QFETCH(double, chroma);

    const TamselTonalPalette palette(hue, chroma);
    // The two ends ignore hue and chroma, so they are compared exactly and left out of the loop:
    // white measures a hue of 209.492 whatever the palette's own.
    QCOMPARE(hex(palette.tone(0)), hex(black));
    QCOMPARE(hex(palette.tone(100)), hex(white));
    for (int tone = 10; tone <= 90; tone += 10) {
        const std::uint32_t argb = palette.tone(tone);
        const TamselHct hct = TamselHct::fromArgb(argb);
        const QByteArray where = QByteArray::number(tone) + ": " + hex(argb).toLatin1();
        // Within the rounding of 8-bit channels.
        QVERIFY2(std::abs(hct.tone() - tone) < 0.5, where.constData());
        // A grey has no meaningful hue, so equal channels are checked instead.
        if (chroma == 0) {
            QVERIFY2(TamselColorSpace::red(argb) == TamselColorSpace::green(argb) &&
                         TamselColorSpace::green(argb) == TamselColorSpace::blue(argb),
                     where.constData());
        } else {
            QVERIFY2(hueDistance(hct.hue(), hue) < 3.0, where.constData());
            // Only an upper bound: where sRGB cannot reach the requested chroma, the colour may
            // have less, but hue and tone must still hold.
            QVERIFY2(hct.chroma() < chroma + 1.0, where.constData());
        }
    }
}

void TestTamselDynamicScheme::greysHaveLittleChroma() {
    // Below the tone of black, so that level 0 passes the rising check too.
    double previousTone = -1;
    for (int level = 0; level < 256; ++level) {
        const TamselHct hct =
            TamselHct::fromArgb(TamselColorSpace::argbFromRgb(level, level, level));
        // The limit leaves room for white, which measures 2.869.
        QVERIFY2(hct.chroma() < 3.0, qPrintable(QString::number(level)));
        QVERIFY2(hct.tone() > previousTone, qPrintable(QString::number(level)));
        previousTone = hct.tone();
    }
}

void TestTamselDynamicScheme::textContrastMeetsTheLevel_data() {
    QTest::addColumn<double>("contrastLevel");
    QTest::addColumn<double>("minimumRatio");

    // WCAG: 3:1 for large text, 4.5:1 for body text (AA), 7:1 for enhanced contrast (AAA).
    QTest::newRow("reduced") << -1.0 << 3.0;
    QTest::newRow("standard") << 0.0 << 4.5;
    QTest::newRow("medium") << 0.5 << 4.5;
    QTest::newRow("high") << 1.0 << 7.0;
}

void TestTamselDynamicScheme::textContrastMeetsTheLevel() {
    QFETCH(double, contrastLevel);
    QFETCH(double, minimumRatio);

    const std::pair<Role, Role> textOnBackground[] = {
        {Role::onSurface, Role::surface},
        {Role::onSurfaceVariant, Role::surfaceContainerHighest},
        {Role::onPrimary, Role::primary},
        {Role::onPrimaryContainer, Role::primaryContainer},
        {Role::onSecondaryContainer, Role::secondaryContainer},
        {Role::onTertiaryContainer, Role::tertiaryContainer},
        {Role::onErrorContainer, Role::errorContainer},
        {Role::inverseOnSurface, Role::inverseSurface},
        {Role::onPrimaryFixedVariant, Role::primaryFixed},
    };
    // Four seeds in two brightnesses with nine pairs make 72 ratios for each contrast level.
    for (const std::uint32_t seed : {0xFF001A4Du, 0xFF00FF00u, 0xFFFFDE3Fu, 0xFF4285F4u}) {
        for (const bool dark : {false, true}) {
            const auto scheme = TamselDynamicScheme::tonalSpot(seed, dark, contrastLevel);
            for (const auto &[text, background] : textOnBackground) {
                // Contrast depends on luminance alone, which the tone encodes. Reading tones back
                // from the finished colours includes their 8-bit rounding in the ratio.
                const double ratio = TamselContrast::ratioOfTones(
                    TamselColorSpace::lstarFromArgb(scheme.color(text)),
                    TamselColorSpace::lstarFromArgb(scheme.color(background)));
                QVERIFY2(ratio >= minimumRatio,
                         qPrintable(QStringLiteral("%1 %2 %3: %4")
                                        .arg(hex(seed), dark ? "dark" : "light", nameOf(text),
                                             QString::number(ratio))));
            }
        }
    }
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestTamselDynamicScheme)
#include "tst_tamsel_dynamic_scheme.moc"

/*
 * Checks program names, compares them with those of running processes, and turns the list of rules
 * into JSON and back. Comparison goes through one key function, used by matches() for a rule and a
 * process and by fromText() to find repeats, so both agree on what counts as the same program.
 * Reading is forgiving: a bad entry is skipped while the rest are kept, and text that is no JSON
 * array gives an empty list.
 */
#include "program_rule.h"

#include "program_log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>

namespace {

const QString nameKey = QStringLiteral("name");
const QString displayKey = QStringLiteral("keepDisplayOn");
const QString windowsSuffix = QStringLiteral(".exe");

// What two names of one program have in common.
QString programKey(const QString &name, ProgramRule::Naming naming) {
    if (naming == ProgramRule::Naming::exact)
        return name;
    // Folding comes first so that the lower-case suffix also fits "Firefox.EXE", which becomes
    // "firefox". The size check leaves a name that is just ".exe" whole, as its key would
    // otherwise be empty.
    QString key = name.toCaseFolded();
    if (key.endsWith(windowsSuffix) && key.size() > windowsSuffix.size())
        key.chop(windowsSuffix.size());
    return key;
}

} // namespace

std::optional<QString> ProgramRule::problemWith(const QString &name) {
    // Lower case: the command line writes them after "rules add: ", the window under the field.
    if (name.isEmpty())
        return QStringLiteral("a program name cannot be empty");
    if (name.contains(u'/') || name.contains(u'\\'))
        return QStringLiteral("a program name has no path separator");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("a program name has no control character");
    // The limit counts bytes, not characters: 127 letters "ü" take 254 and pass, 128 take 256 and
    // do not.
    if (name.toUtf8().size() > ProgramRule::maxNameBytes)
        return QStringLiteral("a program name is at most %1 bytes long")
            .arg(ProgramRule::maxNameBytes);
    return std::nullopt;
}

bool ProgramRule::matches(const QString &rule, const QString &programName, Naming naming) {
    return !rule.isEmpty() && programKey(rule, naming) == programKey(programName, naming);
}

bool ProgramRule::anyMatches(const QList<ProgramRule> &rules, const QString &programName) {
    return std::any_of(rules.cbegin(), rules.cend(),
                       [&](const ProgramRule &rule) { return matches(rule.name, programName); });
}

QJsonArray ProgramRule::toJson(const QList<ProgramRule> &rules) {
    QJsonArray array;
    for (const ProgramRule &rule : rules)
        array.append(QJsonObject{{nameKey, rule.name}, {displayKey, rule.keepDisplayOn}});
    return array;
}

QString ProgramRule::toText(const QList<ProgramRule> &rules) {
    return QString::fromUtf8(QJsonDocument(toJson(rules)).toJson(QJsonDocument::Compact));
}

QList<ProgramRule> ProgramRule::fromText(const QString &text) {
    // Blank text returns before the parser, which would report it as an error.
    if (text.trimmed().isEmpty())
        return {};
    // Lumora writes at most some 36,000 characters (every rule at its longest, every character
    // escaped); text far beyond that was not written by it, and is not worth reading.
    constexpr qsizetype longestText = 256 * 1024;
    if (text.size() > longestText) {
        qCWarning(programLog).noquote()
            << QStringLiteral("The stored programs are %1 characters long, far more than any list "
                              "Lumora writes; none is read")
                   .arg(text.size());
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qCWarning(programLog).noquote()
            << "The stored programs are not a list, none is read:"
            << (document.isNull() ? error.errorString() : QStringLiteral("not an array"));
        return {};
    }
    QList<ProgramRule> rules;
    QSet<QString> seen;
    const QJsonArray array = document.array();
    // Each entry left out is told, up to a few: a damaged list of thousands would otherwise
    // flood the log; the rest are counted in one line.
    constexpr int entriesTold = 8;
    int leftOut = 0;
    for (qsizetype i = 0; i < array.size(); ++i) {
        // The limit counts rules kept, not entries read. With 70 entries, 3 of them rejected
        // before the 64th rule is kept, this reports 68 to 70; they do not add to leftOut.
        if (rules.size() == maxRules) {
            qCWarning(programLog).noquote()
                << QStringLiteral("Stored programs %1 to %2 are left out: the list holds %3 "
                                  "programs at most")
                       .arg(i + 1)
                       .arg(array.size())
                       .arg(maxRules);
            break;
        }
        const QJsonValue entry = array.at(i);
        const auto reject = [&](const QString &why) {
            if (++leftOut > entriesTold)
                return;
            // A QJsonDocument holds an array or an object, so an entry that may be a bare number
            // or string is wrapped in an array and the two brackets are cut off again.
            qCWarning(programLog).noquote()
                << QStringLiteral("Stored program %1 is left out: %2").arg(i + 1).arg(why)
                << QString::fromUtf8(
                       QJsonDocument(QJsonArray{entry}).toJson(QJsonDocument::Compact))
                       .mid(1)
                       .chopped(1)
                       .left(200);
        };
        if (!entry.isObject()) {
            reject(QStringLiteral("not an object"));
            continue;
        }
        const QJsonObject object = entry.toObject();
        const QJsonValue name = object.value(nameKey);
        const QJsonValue display = object.value(displayKey);
        if (!name.isString()) {
            reject(QStringLiteral("no name"));
            continue;
        }
        if (const auto problem = problemWith(name.toString())) {
            reject(*problem);
            continue;
        }
        // A missing key is fine and reads as false below; null is rejected, since only an absent
        // value is undefined.
        if (!display.isUndefined() && !display.isBool()) {
            reject(QStringLiteral("keepDisplayOn is not true or false"));
            continue;
        }
        const QString key = programKey(name.toString(), systemNaming);
        if (seen.contains(key)) {
            reject(QStringLiteral("the program is already in the list"));
            continue;
        }
        // Only accepted names are remembered, so an entry rejected for its keepDisplayOn does not
        // block a later valid one of the same name. Under Windows naming "firefox" after
        // "Firefox.exe" is a repeat, and the first entry stays.
        seen.insert(key);
        rules.append({name.toString(), display.toBool(false)});
    }
    // With 12 entries left out, 8 are told above and "4 more" here.
    if (leftOut > entriesTold)
        qCWarning(programLog).noquote()
            << QStringLiteral("%1 more stored programs are left out").arg(leftOut - entriesTold);
    return rules;
}

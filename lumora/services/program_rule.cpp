#include "program_rule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

std::optional<QString> ProgramRule::problemWith(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("a program name cannot be empty");
    if (name.contains(u'/') || name.contains(u'\\'))
        return QStringLiteral("a program name has no path separator");
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("a program name has no control character");
    if (name.toUtf8().size() > 255)
        return QStringLiteral("a program name is at most 255 bytes long");
    return std::nullopt;
}

QString ProgramRule::toText(const QList<ProgramRule> &rules) {
    QJsonArray list;
    for (const ProgramRule &rule : rules)
        list.append(QJsonObject{{QStringLiteral("name"), rule.name},
                                {QStringLiteral("keepDisplayOn"), rule.keepDisplayOn}});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

QList<ProgramRule> ProgramRule::fromText(const QString &text) {
    QList<ProgramRule> rules;
    for (const auto entry : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QString name = entry[QLatin1String("name")].toString();
        if (problemWith(name) || rules.size() >= maxRules)
            continue;
        rules.append({name, entry[QLatin1String("keepDisplayOn")].toBool()});
    }
    return rules;
}

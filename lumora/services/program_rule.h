#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

// A program that keeps the computer awake while it runs, named as the user wrote it: the file
// name of its program, without a folder ("firefox", on Windows "firefox.exe" or "firefox").
struct ProgramRule {
    QString name;
    // Whether the screen stays on too while the program runs.
    bool keepDisplayOn = false;

    friend bool operator==(const ProgramRule &, const ProgramRule &) = default;

    // How many rules the list holds at most.
    static constexpr int maxRules = 64;
    // The longest name, in bytes of UTF-8: the longest file name the systems' file systems take.
    static constexpr qsizetype maxNameBytes = 255;

    // How program names compare: Linux's are exact; Windows' ignore case, and a rule may leave
    // out the ".exe" of its program.
    enum class Naming { exact, windows };
    static constexpr Naming systemNaming =
#if defined(Q_OS_WIN)
        Naming::windows;
#else
        Naming::exact;
#endif

    // Why `name` cannot name a program, or nothing where it can.
    [[nodiscard]] static std::optional<QString> problemWith(const QString &name);

    // Whether a rule for `rule` covers a process whose program is called `programName`.
    [[nodiscard]] static bool matches(const QString &rule, const QString &programName,
                                      Naming naming = systemNaming);
    // Whether any of `rules` covers a process whose program is called `programName`.
    [[nodiscard]] static bool anyMatches(const QList<ProgramRule> &rules,
                                         const QString &programName);

    // The list as the preference store keeps it: a JSON array of
    // {"name": ..., "keepDisplayOn": ...}.
    [[nodiscard]] static QString toText(const QList<ProgramRule> &rules);
    // The list as JSON: {"name": ..., "keepDisplayOn": ...} for each rule, as stored, sent to
    // another Lumora process and handed to the window.
    [[nodiscard]] static QJsonArray toJson(const QList<ProgramRule> &rules);
    // The valid rules of a stored list, in order; a rule that cannot be read, repeats an earlier
    // one or lies beyond `maxRules` is left out and logged. Empty text is an empty list.
    [[nodiscard]] static QList<ProgramRule> fromText(const QString &text);
};

#include "keep_awake_rules.h"

#include "rules_message.h"
#include "wake_lock_log.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <algorithm>
#include <array>

namespace {

QString notStored() {
    return QStringLiteral("the rules could not be saved; the change holds until Lumora ends");
}

} // namespace

KeepAwakeRules::KeepAwakeRules(QObject *parent) : QObject(parent) {}

KeepAwakeRules::~KeepAwakeRules() = default;

QVariantList KeepAwakeRules::batteryFloors() {
    QVariantList list;
    for (const int value : instance_message::batteryFloors)
        list.append(value);
    return list;
}

bool KeepAwakeRules::fullScreenApplies() const {
    return m_fullScreenWatch && m_fullScreenWatch->reading().applies;
}

bool KeepAwakeRules::batteryApplies() const {
    return m_batteryWatch && m_batteryWatch->reading().applies;
}

void KeepAwakeRules::followApplies(AwakeWatch *fullScreenWatch, AwakeWatch *batteryWatch) {
    for (AwakeWatch *watch : {fullScreenWatch, batteryWatch}) {
        if (!watch)
            continue;
        // Only a change of what applies concerns the rules.
        connect(watch, &AwakeWatch::readingChanged, this,
                [this, watch, applied = watch->reading().applies]() mutable {
                    if (watch->reading().applies == applied)
                        return;
                    applied = !applied;
                    emit changed();
                });
    }
    m_fullScreenWatch = fullScreenWatch;
    m_batteryWatch = batteryWatch;
    emit changed();
}

QCoro::Task<> KeepAwakeRules::init() {
    auto obtain = TamselPreferenceStore::obtainFor(this);
    auto prefs = co_await obtain;
    // Null when this object was destroyed meanwhile.
    if (!prefs)
        co_return;
    m_prefs = std::move(prefs);
    if (const auto text = m_prefs->readText(QString::fromLatin1(programsKey)))
        m_programs = ProgramRule::fromText(*text);
    m_fullScreen = m_prefs->readBool(QString::fromLatin1(fullScreenKey)).value_or(false);
    m_onlyPluggedIn = m_prefs->readBool(QString::fromLatin1(onlyPluggedInKey)).value_or(false);
    if (const auto floor = m_prefs->readText(QString::fromLatin1(batteryFloorKey))) {
        bool number = false;
        const int percent = floor->toInt(&number);
        if (number && instance_message::isBatteryFloor(percent))
            m_batteryFloor = percent;
        else
            qCWarning(wakeLockLog).noquote() << "stored battery limit left out:" << *floor;
    }
    emit changed();
}

qsizetype KeepAwakeRules::indexOf(const QString &name) const {
    for (qsizetype i = 0; i < m_programs.size(); ++i)
        if (m_programs.at(i).name == name)
            return i;
    return -1;
}

std::optional<QString> KeepAwakeRules::problemAdding(const QString &name) const {
    if (auto problem = ProgramRule::problemWith(name))
        return problem;
    if (indexOf(name) >= 0)
        return QStringLiteral("%1 is on the list already").arg(name);
    if (m_programs.size() >= ProgramRule::maxRules)
        return QStringLiteral("the list holds at most %1 programs").arg(ProgramRule::maxRules);
    return std::nullopt;
}

QVariantList KeepAwakeRules::programList() const {
    return ProgramRule::toJson(m_programs).toVariantList();
}

QCoro::Task<std::optional<QString>> KeepAwakeRules::store(QString key, QVariant value) {
    emit changed();
    if (!m_prefs)
        co_return std::nullopt;
    auto write = value.typeId() == QMetaType::Bool ? m_prefs->writeBool(key, value.toBool())
                                                   : m_prefs->writeText(key, value.toString());
    const bool stored = co_await write;
    if (!stored)
        co_return notStored();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> KeepAwakeRules::storePrograms() {
    auto stored = store(QString::fromLatin1(programsKey), ProgramRule::toText(m_programs));
    co_return co_await stored;
}

QCoro::Task<std::optional<QString>> KeepAwakeRules::addProgram(QString name, bool keepDisplayOn) {
    if (auto problem = problemAdding(name))
        co_return problem;
    m_programs.append({name, keepDisplayOn});
    auto stored = storePrograms();
    co_return co_await stored;
}

QCoro::Task<std::optional<QString>> KeepAwakeRules::removeProgram(QString name) {
    const qsizetype index = indexOf(name);
    if (index < 0)
        co_return QStringLiteral("%1 is not on the list").arg(name);
    m_programs.removeAt(index);
    auto stored = storePrograms();
    co_return co_await stored;
}

QCoro::Task<std::optional<QString>> KeepAwakeRules::setProgramKeepsDisplayOn(QString name,
                                                                             bool value) {
    const qsizetype index = indexOf(name);
    if (index < 0)
        co_return QStringLiteral("%1 is not on the list").arg(name);
    if (m_programs.at(index).keepDisplayOn == value)
        co_return std::nullopt;
    m_programs[index].keepDisplayOn = value;
    auto stored = storePrograms();
    co_return co_await stored;
}

QCoro::Task<std::optional<QString>> KeepAwakeRules::setFullScreen(bool value) {
    if (value && !fullScreenApplies())
        co_return QStringLiteral("this desktop does not let Lumora see full-screen windows");
    if (value == m_fullScreen)
        co_return std::nullopt;
    m_fullScreen = value;
    auto stored = store(QString::fromLatin1(fullScreenKey), value);
    co_return co_await stored;
}

QCoro::Task<std::optional<QString>> KeepAwakeRules::setBatteryFloor(int percent) {
    if (!instance_message::isBatteryFloor(percent))
        co_return QStringLiteral("the battery limit is one of never, 10, 20, 30 or 50 %");
    if (percent == m_batteryFloor)
        co_return std::nullopt;
    m_batteryFloor = percent;
    auto stored = store(QString::fromLatin1(batteryFloorKey), QString::number(percent));
    co_return co_await stored;
}

QCoro::Task<std::optional<QString>> KeepAwakeRules::setOnlyPluggedIn(bool value) {
    if (value == m_onlyPluggedIn)
        co_return std::nullopt;
    m_onlyPluggedIn = value;
    auto stored = store(QString::fromLatin1(onlyPluggedInKey), value);
    co_return co_await stored;
}

QString KeepAwakeRules::chooseAddProgram(const QString &name, bool keepDisplayOn) {
    const QString trimmed = name.trimmed();
    if (auto problem = problemAdding(trimmed))
        return *problem;
    addProgram(trimmed, keepDisplayOn);
    return {};
}

void KeepAwakeRules::chooseRemoveProgram(const QString &name) {
    removeProgram(name);
}

void KeepAwakeRules::chooseProgramKeepsDisplayOn(const QString &name, bool value) {
    setProgramKeepsDisplayOn(name, value);
}

void KeepAwakeRules::chooseFullScreen(bool value) {
    setFullScreen(value);
}

void KeepAwakeRules::chooseBatteryFloor(int percent) {
    setBatteryFloor(percent);
}

void KeepAwakeRules::chooseOnlyPluggedIn(bool value) {
    setOnlyPluggedIn(value);
}

void KeepAwakeRules::findRunningPrograms() {
    listRunningPrograms();
}

QCoro::Task<> KeepAwakeRules::listRunningPrograms() {
    if (!m_lister)
        co_return;
    QPointer guard(this);
    auto listed = m_lister();
    QStringList names = co_await listed;
    if (!guard)
        co_return;
    // The names show at once; their icons, which take reading many files, come after.
    m_runningPrograms = std::move(names);
    m_runningProgramIcons.clear();
    m_desktopProgramCount = 0;
    emit runningProgramsChanged();
    if (!m_iconFinder || m_runningPrograms.isEmpty())
        co_return;
    const QStringList asked = m_runningPrograms;
    auto found = m_iconFinder(asked);
    const QHash<QString, QString> icons = co_await found;
    // A later look may have answered meanwhile: its names have icons of their own to come.
    if (!guard || m_runningPrograms != asked)
        co_return;
    for (auto icon = icons.cbegin(); icon != icons.cend(); ++icon)
        m_runningProgramIcons.insert(icon.key(), QUrl::fromLocalFile(icon.value()).toString());
    // The programs a person starts from the desktop first, each part in its order: helpers,
    // compilers and services follow them.
    const auto others =
        std::stable_partition(m_runningPrograms.begin(), m_runningPrograms.end(),
                              [&icons](const QString &name) { return icons.contains(name); });
    m_desktopProgramCount = int(others - m_runningPrograms.begin());
    emit runningProgramsChanged();
}

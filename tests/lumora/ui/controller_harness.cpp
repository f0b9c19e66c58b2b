/*
 * Gives tests a real KeepAwakeController whose surroundings they set by hand: the system's
 * answers, the three watches and the rules' programs. Some setters change a watch's reading, which
 * the watch then signals; others change a flag, and those that decide how the controller is built
 * call rebuild() to replace it. Requests to the system either reach receive(), which records them
 * and answers at once, or go to a LateLock, which waits for the answered signal. The watches and
 * rules are kept across rebuilds, so their state carries over to the next controller.
 */
#include "controller_harness.h"

#include "settings_sandbox.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

// A system that answers each request only when the test says so.
class LateLock final : public WakeLock {
public:
    explicit LateLock(ControllerHarness *harness) : m_harness(harness) {}

    [[nodiscard]] bool isAvailable() const override { return true; }
    QCoro::Task<Answer> acquire(Scope) override {
        // Held as a QPointer because the harness may be destroyed during the wait. accepts() is
        // read after the answer, so a setAccepts made while the request is pending still decides
        // it.
        QPointer<ControllerHarness> harness = m_harness;
        Answered answered{harness};
        co_await answered;
        co_return harness && harness->accepts() ? Answer::held : Answer::refused;
    }
    QCoro::Task<> release() override {
        Answered answered{m_harness};
        co_await answered;
    }

private:
    // Suspends until the harness answers, and resumes on the turn after.
    struct Answered {
        QPointer<ControllerHarness> harness;
        // With the harness gone nobody could answer, so the coroutine goes on without suspending,
        // and acquire then gives refused.
        [[nodiscard]] bool await_ready() const noexcept { return !harness; }
        void await_suspend(std::coroutine_handle<> waiting) {
            // On the heap so that the slot can reach its own connection and undo it: one answered
            // signal resumes each waiting request once.
            auto *const connection = new QMetaObject::Connection;
            *connection = QObject::connect(harness, &ControllerHarness::answered, harness,
                                           [connection, waiting, harness = harness] {
                                               QObject::disconnect(*connection);
                                               delete connection;
                                               // The resumed code may change the harness or its
                                               // controller, so it runs after the signal's emission
                                               // has finished. With the harness as context, the
                                               // timer does nothing once the harness is destroyed.
                                               QTimer::singleShot(0, harness,
                                                                  [waiting] { waiting.resume(); });
                                           });
        }
        void await_resume() const noexcept {}
    };

    ControllerHarness *m_harness;
};

QCoro::Task<QStringList> listPrograms() {
    co_return QStringList{QStringLiteral("blender"), QStringLiteral("ffmpeg"),
                          QStringLiteral("obs")};
}

} // namespace

// A watch the test sets by hand.
class HarnessWatch : public AwakeWatch {
public:
    explicit HarnessWatch(Kind kind) : m_kind(kind) {}

    [[nodiscard]] Kind kind() const override { return m_kind; }
    [[nodiscard]] Reading reading() const override { return m_reading; }
    void set(const Reading &reading) {
        // Setting an equal reading emits nothing, so readingChanged means a real change.
        if (reading == m_reading)
            return;
        m_reading = reading;
        emit readingChanged();
    }

private:
    Kind m_kind;
    Reading m_reading;
};

// The program and full-screen watches can keep the computer awake; the battery watch can only
// forbid it. The rules are initialised before the first controller is built.
ControllerHarness::ControllerHarness(QObject *parent)
    : QObject(parent), m_settings(std::make_unique<SettingsSandbox>()),
      m_programWatch(std::make_unique<HarnessWatch>(AwakeWatch::Kind::keeps)),
      m_fullScreenWatch(std::make_unique<HarnessWatch>(AwakeWatch::Kind::keeps)),
      m_batteryWatch(std::make_unique<HarnessWatch>(AwakeWatch::Kind::forbids)),
      m_rules(std::make_unique<KeepAwakeRules>()) {
    m_rules->setProgramLister(&listPrograms);
    // blender's icon, drawn here: a square of one colour.
    const QString icon = m_icons.filePath(QStringLiteral("blender.png"));
    QImage square(24, 24, QImage::Format_RGB32);
    square.fill(QColor(0xE8, 0x7D, 0x0D));
    if (m_icons.isValid() && square.save(icon)) {
        // Set only when the picture was really saved, so blender's icon path always named a
        // written file when the finder was installed.
        m_rules->setIconFinder(
            [icon](QStringList programs) -> QCoro::Task<QHash<QString, QString>> {
                QHash<QString, QString> icons;
                if (programs.contains(QStringLiteral("blender")))
                    icons.insert(QStringLiteral("blender"), icon);
                co_return icons;
            });
    }
    m_rules->followApplies(m_fullScreenWatch.get(), m_batteryWatch.get());
    // Blocks until the rules are ready, since a constructor cannot await.
    QCoro::waitFor(m_rules->init());
    rebuild();
}

ControllerHarness::~ControllerHarness() = default;

// A length or process id of zero or less leaves that limit unset. The result is true only if the
// request has already finished and the controller is active, so one still waiting for its answer
// gives false.
bool ControllerHarness::holdOnce(int seconds, qint64 pid) {
    OneOffHold hold;
    if (seconds > 0)
        hold.length = std::chrono::seconds(seconds);
    if (pid > 0)
        hold.whilePid = pid;
    // The stand-in for Windows answers at once, so the hold has settled on return.
    auto held = m_controller->holdOnce(hold);
    return held.isReady() && m_controller->isActive();
}

qint64 ControllerHarness::ownPid() {
    return QCoreApplication::applicationPid();
}

bool ControllerHarness::fullScreenApplies() const {
    return m_fullScreenWatch->reading().applies;
}

// Changes one field in a copy of the reading and keeps the rest, so a full-screen match set
// earlier stays. appliesChanged is emitted even when the value is the same.
void ControllerHarness::setFullScreenApplies(bool applies) {
    auto reading = m_fullScreenWatch->reading();
    reading.applies = applies;
    m_fullScreenWatch->set(reading);
    emit appliesChanged();
}

bool ControllerHarness::batteryApplies() const {
    return m_batteryWatch->reading().applies;
}

void ControllerHarness::setBatteryApplies(bool applies) {
    auto reading = m_batteryWatch->reading();
    reading.applies = applies;
    m_batteryWatch->set(reading);
    emit appliesChanged();
}

// Sets a whole new reading, where the other setters edit the current one. An empty name makes its
// first field false.
void ControllerHarness::runProgram(const QString &name, bool keepDisplayOn) {
    m_programWatch->set({!name.isEmpty(), name, keepDisplayOn, {}, true});
}

void ControllerHarness::endProgram() {
    // The rest of the reading stays, so the watch still names the program that ended.
    auto reading = m_programWatch->reading();
    reading.ended = true;
    m_programWatch->set(reading);
}

// An empty reason lifts the ban: matches becomes false along with it.
void ControllerHarness::forbid(const QString &why) {
    auto reading = m_batteryWatch->reading();
    reading.matches = !why.isEmpty();
    reading.why = why;
    m_batteryWatch->set(reading);
}

void ControllerHarness::showFullScreen(bool shown) {
    auto reading = m_fullScreenWatch->reading();
    reading.matches = shown;
    reading.keepDisplayOn = shown;
    m_fullScreenWatch->set(reading);
}

// No rebuild is needed: receive() and LateLock both read the flag when they answer, so the present
// controller follows it from its next answer.
void ControllerHarness::setAccepts(bool accepts) {
    if (accepts == m_accepts)
        return;
    m_accepts = accepts;
    emit acceptsChanged();
}

// Whether a system function exists is fixed when the controller is built, so a change needs a new
// one.
void ControllerHarness::setAvailable(bool available) {
    if (available == m_available)
        return;
    m_available = available;
    rebuild();
}

void ControllerHarness::setAnswersLater(bool later) {
    if (later == m_answersLater)
        return;
    m_answersLater = later;
    rebuild();
}

void ControllerHarness::rebuild() {
    // Stays empty when the system is to be unavailable. With late answers on it is not used at
    // all, and LateLock always reports itself available.
    KeepAwakeService::SetExecutionState function;
    if (m_available)
        function = [this](std::uint32_t word) { return receive(word); };
    // Keeps the old controller alive while its successor is built and announced. On the first
    // call, from the constructor, there is none.
    auto previous = std::move(m_controller);
    if (m_answersLater)
        m_controller =
            std::make_unique<KeepAwakeController>(std::make_unique<LateLock>(this), tickInterval);
    else
        m_controller = std::make_unique<KeepAwakeController>(KeepAwakeService(std::move(function)),
                                                             tickInterval);
    // A new controller knows no watches, so all three are added again, with whatever readings they
    // hold now. The casts give the list one common type.
    for (AwakeWatch *watch : {static_cast<AwakeWatch *>(m_programWatch.get()),
                              static_cast<AwakeWatch *>(m_fullScreenWatch.get()),
                              static_cast<AwakeWatch *>(m_batteryWatch.get())})
        m_controller->addWatch(watch);
    emit controllerChanged();
    // The screen may still hold the old one until its bindings have moved on.
    if (previous)
        previous.release()->deleteLater();
}

std::uint32_t ControllerHarness::receive(std::uint32_t word) {
    // Recorded even when the answer will be a refusal. A double holds every 32-bit value exactly,
    // so 0x80000001 reads as 2147483649 and not as a negative number.
    m_words.append(QVariant::fromValue<double>(word));
    emit wordsChanged();
    // Windows answers the previous state; any non-zero value means accepted.
    return m_accepts ? KeepAwakeService::esContinuous : 0;
}

#include "controller_harness.h"

#include <QCoreApplication>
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
        [[nodiscard]] bool await_ready() const noexcept { return !harness; }
        void await_suspend(std::coroutine_handle<> waiting) {
            auto *const connection = new QMetaObject::Connection;
            *connection = QObject::connect(harness, &ControllerHarness::answered, harness,
                                           [connection, waiting, harness = harness] {
                                               QObject::disconnect(*connection);
                                               delete connection;
                                               QTimer::singleShot(0, harness,
                                                                  [waiting] { waiting.resume(); });
                                           });
        }
        void await_resume() const noexcept {}
    };

    ControllerHarness *m_harness;
};

} // namespace

ControllerHarness::ControllerHarness(QObject *parent) : QObject(parent) {
    rebuild();
}

ControllerHarness::~ControllerHarness() = default;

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

void ControllerHarness::setAccepts(bool accepts) {
    if (accepts == m_accepts)
        return;
    m_accepts = accepts;
    emit acceptsChanged();
}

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
    KeepAwakeService::SetExecutionState function;
    if (m_available)
        function = [this](std::uint32_t word) { return receive(word); };
    auto previous = std::move(m_controller);
    if (m_answersLater)
        m_controller =
            std::make_unique<KeepAwakeController>(std::make_unique<LateLock>(this), tickInterval);
    else
        m_controller = std::make_unique<KeepAwakeController>(KeepAwakeService(std::move(function)),
                                                             tickInterval);
    emit controllerChanged();
    // The screen may still hold the old one until its bindings have moved on.
    if (previous)
        previous.release()->deleteLater();
}

std::uint32_t ControllerHarness::receive(std::uint32_t word) {
    m_words.append(QVariant::fromValue<double>(word));
    emit wordsChanged();
    // Windows answers the previous state; any non-zero value means accepted.
    return m_accepts ? KeepAwakeService::esContinuous : 0;
}

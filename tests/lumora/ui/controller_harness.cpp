#include "controller_harness.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QPointer>

#include <utility>

namespace {

// A system that answers each request only when the test says so.
class LateLock final : public WakeLock {
public:
    explicit LateLock(ControllerHarness *harness) : m_harness(harness) {}

    [[nodiscard]] bool isAvailable() const override { return true; }
    QCoro::Task<Answer> acquire(Scope) override {
        QPointer<ControllerHarness> harness = m_harness;
        auto answered = qCoro(harness.data(), &ControllerHarness::answered);
        co_await answered;
        co_return harness && harness->accepts() ? Answer::held : Answer::refused;
    }
    QCoro::Task<> release() override {
        QPointer<ControllerHarness> harness = m_harness;
        auto answered = qCoro(harness.data(), &ControllerHarness::answered);
        co_await answered;
    }

private:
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

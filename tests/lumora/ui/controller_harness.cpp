#include "controller_harness.h"

#include <QCoreApplication>

#include <utility>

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

void ControllerHarness::rebuild() {
    KeepAwakeService::SetExecutionState function;
    if (m_available)
        function = [this](std::uint32_t word) { return receive(word); };
    auto previous = std::move(m_controller);
    m_controller =
        std::make_unique<KeepAwakeController>(KeepAwakeService(std::move(function)), tickInterval);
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

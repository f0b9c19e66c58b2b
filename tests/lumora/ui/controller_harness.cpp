#include "controller_harness.h"

#include <QCoreApplication>

#include <utility>

ControllerHarness::ControllerHarness(QObject *parent) : QObject(parent) {
    rebuild();
}

ControllerHarness::~ControllerHarness() = default;

bool ControllerHarness::holdOnce(int seconds, qint64 pid) {
    return m_controller->holdOnce(seconds > 0 ? std::optional(std::chrono::seconds(seconds))
                                              : std::nullopt,
                                  pid > 0 ? std::optional(pid) : std::nullopt);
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

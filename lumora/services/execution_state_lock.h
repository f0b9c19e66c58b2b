#pragma once

#include "keep_awake_service.h"
#include "wake_lock.h"

#include <utility>

// The wake lock of Windows' execution state: each request is the plain, synchronous call of
// the binding, so every request has completed when it returns.
class ExecutionStateLock final : public WakeLock {
public:
    explicit ExecutionStateLock(KeepAwakeService service) : m_service(std::move(service)) {}

    [[nodiscard]] bool isAvailable() const override { return m_service.isAvailable(); }
    QCoro::Task<Answer> acquire(Scope scope) override;
    QCoro::Task<> release() override;

private:
    KeepAwakeService m_service;
};

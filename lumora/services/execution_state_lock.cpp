/*
 * Answers lock requests through the synchronous service, checking availability first so that
 * unavailable is told apart from refused.
 */
#include "execution_state_lock.h"

QCoro::Task<WakeLock::Answer> ExecutionStateLock::acquire(Scope scope) {
    if (!m_service.isAvailable())
        co_return Answer::unavailable;
    co_return m_service.acquire(scope == Scope::systemAndDisplay) ? Answer::held : Answer::refused;
}

QCoro::Task<> ExecutionStateLock::release() {
    m_service.release();
    co_return;
}

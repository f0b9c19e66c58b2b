// Breaks each coroutine rule once, on the lines marked, and keeps each rule once beside it:
// check_coroutines.py must catch exactly the marked lines. Read by the check, never built.
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace {

std::optional<QString> &kept() {
    static std::optional<QString> value;
    return value;
}

QCoro::Task<std::optional<QString>> answer() {
    co_return kept(); // breaks: moves from kept()
}

QCoro::Task<std::optional<QString>> answerACopy() {
    std::optional<QString> copy = kept();
    co_return copy;
}

QCoro::Task<> named(QString text) {
    auto first = answer();
    const auto value = co_await first;
    const auto second = co_await answerACopy(); // breaks: a task awaited as a temporary
    auto third = answerACopy();
    co_await third;
    Q_UNUSED(value);
    Q_UNUSED(second);
    Q_UNUSED(text);
}

} // namespace

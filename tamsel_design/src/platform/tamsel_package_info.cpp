#include "tamsel_package_info.h"

#include <QCoro/QCoroTimer>

#include <chrono>
#include <utility>

namespace {

std::optional<TamselPackageInfo> &registered() {
    static std::optional<TamselPackageInfo> info;
    return info;
}

TamselPackageInfo::Query &replacement() {
    static TamselPackageInfo::Query query;
    return query;
}

} // namespace

QCoro::Task<std::optional<TamselPackageInfo>> TamselPackageInfo::query() {
    // A copy: the query's captures must outlive its coroutine even if it is replaced meanwhile.
    if (const Query query = replacement())
        co_return co_await query();
    co_await QCoro::sleepFor(std::chrono::milliseconds{0});
    co_return registered();
}

void TamselPackageInfo::registerRunning(TamselPackageInfo info) { registered() = std::move(info); }

void TamselPackageInfo::setQuery(Query query) { replacement() = std::move(query); }

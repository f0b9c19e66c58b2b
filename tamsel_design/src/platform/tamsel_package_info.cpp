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
    if (const Query query = replacement()) {
        auto replaced = query();
        co_return co_await replaced;
    }
    auto nextTurn = QCoro::sleepFor(std::chrono::milliseconds{0});
    co_await nextTurn;
    // A copy: the registered identity stays for every later query.
    std::optional<TamselPackageInfo> info = registered();
    co_return info;
}

void TamselPackageInfo::registerRunning(TamselPackageInfo info) {
    registered() = std::move(info);
}

void TamselPackageInfo::setQuery(Query query) {
    replacement() = std::move(query);
}

#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The running application's version and build number, as the package-info query answers them.
struct TamselPackageInfo {
    QString version;
    QString buildNumber;

    // Answers, on a later turn of the event loop, what the application registered at start;
    // nothing when the query fails.
    [[nodiscard]] static QCoro::Task<std::optional<TamselPackageInfo>> query();

    // Registers the running application's identity; the application does this before start-up.
    static void registerRunning(TamselPackageInfo info);

    using Query = std::function<QCoro::Task<std::optional<TamselPackageInfo>>()>;
    // Replaces the query, for tests; an empty function restores the registered answer.
    static void setQuery(Query query);
};

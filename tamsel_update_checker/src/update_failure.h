#pragma once

#include <QString>

#include <utility>

// Why an update step failed, in the words the user is shown after "Update failed: ".
struct UpdateFailure {
    QString description;

    // A failure the update checker raises itself.
    [[nodiscard]] static UpdateFailure raised(const QString &message) {
        return {QStringLiteral("Exception: ") + message};
    }
    // A failure a platform component reports, in that component's words.
    [[nodiscard]] static UpdateFailure reported(QString description) {
        return {std::move(description)};
    }
};

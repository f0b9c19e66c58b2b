#include "installer_publisher.h"

namespace InstallerPublisher {

Verdict check(const QString &, const QString &) {
    return {Verdict::unchecked, QStringLiteral("this system has no Authenticode signatures")};
}

} // namespace InstallerPublisher

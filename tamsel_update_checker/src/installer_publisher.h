#pragma once

#include <QString>

// Whether a downloaded installer comes from the publisher of the running program, by the
// Authenticode signatures of both files. An installer is from the same publisher when its
// signature is intact and its signer is the running program's: the very same certificate, or,
// where Windows trusts the certificate's chain, a certificate for the same subject (a publisher's
// renewed certificate). A running program without a signature (a developer's build) has no
// publisher to compare with; nor has a system without Authenticode.
namespace InstallerPublisher {

struct Verdict {
    enum Kind {
        samePublisher,
        // Nothing to compare with; the installer is handled as if there were no check.
        unchecked,
        refused,
    };
    Kind kind = refused;
    // What was found, for the update log.
    QString detail;
};

// Reads both signatures; takes as long as hashing the installer does.
[[nodiscard]] Verdict check(const QString &installer, const QString &runningProgram);

} // namespace InstallerPublisher

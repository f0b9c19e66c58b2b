#include "update_service_driver.h"

#include "update_service_probe.h"

namespace {

UpdateService &service() {
    return *UpdateService::instance();
}

} // namespace

void UpdateServiceDriver::setUpdateAvailable(bool available) {
    UpdateServiceProbe::setStatus(service(),
                                  available ? UpdateStatus::windowsUpdate : UpdateStatus::upToDate);
}

void UpdateServiceDriver::setForced(bool forced) {
    UpdateServiceProbe::setForced(service(), forced);
}

void UpdateServiceDriver::setDownloadProgress(const QVariant &progress) {
    UpdateServiceProbe::setDownloadProgress(service(), progress.isValid() && !progress.isNull()
                                                           ? std::optional(progress.toDouble())
                                                           : std::nullopt);
}

void UpdateServiceDriver::setErrorMessage(const QVariant &message) {
    UpdateServiceProbe::setErrorMessage(service(), message.isValid() && !message.isNull()
                                                       ? std::optional(message.toString())
                                                       : std::nullopt);
}

void UpdateServiceDriver::setIsTestBuild(bool isTestBuild) {
    UpdateServiceProbe::setIsTestBuild(service(), isTestBuild);
}

void UpdateServiceDriver::reset() {
    setDownloadProgress({});
    setErrorMessage({});
    setForced(false);
    setUpdateAvailable(false);
    setIsTestBuild(false);
}

int UpdateServiceDriver::countNamed(QObject *parent, const QString &objectName) {
    return parent ? int(parent->findChildren<QObject *>(objectName).size()) : 0;
}

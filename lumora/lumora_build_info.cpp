#include "lumora_build_info.h"

#include "build_info.h"

QString LumoraBuildInfo::version() {
    return QString::fromLatin1(BuildInfo::version);
}

QString LumoraBuildInfo::buildNumber() {
    return QString::fromLatin1(BuildInfo::buildNumber);
}

QString LumoraBuildInfo::supportEmail() {
    return QString::fromLatin1(BuildInfo::supportEmail);
}

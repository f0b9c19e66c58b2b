#pragma once

#include <QRgb>
#include <QString>

#include <cstring>
#include <dlfcn.h>
#include <link.h>

// Helpers of the tests that read a real window's pixels under Xvfb.
namespace window_pixels {

// Mesa's driver keeps memory that only its own globals point to. Qt unloads the driver when it
// closes the display, before LeakSanitizer looks, and that memory would then read as leaked.
// Keeping the driver loaded until the process ends leaves it reachable.
inline void pinGraphicsDriver() {
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// "#AARRGGBB", so that a failed comparison names both colours readably.
inline QString colourName(QRgb colour) {
    return QStringLiteral("#%1").arg(colour, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace window_pixels

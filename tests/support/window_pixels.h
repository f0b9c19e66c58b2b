#pragma once

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRgb>
#include <QSignalSpy>
#include <QString>
#include <QTest>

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

// An item's rectangle in the window's logical coordinates; empty for no item.
inline QRectF sceneRect(const QQuickItem *item) {
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

// The grabbed colour under a point given in the window's logical coordinates.
inline QRgb pixelAt(const QImage &grab, QPointF logical) {
    const QPoint pixel = (logical * grab.devicePixelRatio()).toPoint();
    if (!grab.rect().contains(pixel))
        qFatal("(%g, %g) lies outside the window", logical.x(), logical.y());
    return grab.pixel(pixel);
}

// Asks the window for a new frame and grabs it once it has been drawn; null if none came.
inline QImage grabNextFrame(QQuickWindow *window) {
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    if (!QTest::qWaitFor([&swapped] { return swapped.count() > 0; }))
        return {};
    return window->grabWindow();
}

} // namespace window_pixels

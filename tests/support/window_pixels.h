#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QRgb>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <algorithm>
#include <cmath>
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

// Grabs frames until they have stayed the same for `stillMs`, longer than any of the window's
// animations lasts, so that whatever was moving has come to rest; null if the window did not
// settle within the deadline. (Two frames in a row may match while something still moves
// slower than a pixel a frame.)
inline QImage grabSettledFrame(QQuickWindow *window, int stillMs = 400, int deadlineMs = 30000) {
    QDeadlineTimer deadline(deadlineMs);
    QImage settled = grabNextFrame(window);
    QElapsedTimer still;
    still.start();
    while (!settled.isNull() && !deadline.hasExpired()) {
        QImage next = grabNextFrame(window);
        if (next != settled) {
            settled = std::move(next);
            still.restart();
        } else if (still.elapsed() >= stillMs) {
            return settled;
        }
    }
    return {};
}

// The smallest rectangle, in the window's logical coordinates, that holds every pixel in which
// two grabs of the same window differ; empty when they are the same.
inline QRectF changedRegion(const QImage &before, const QImage &after) {
    const QImage a = before.convertToFormat(QImage::Format_ARGB32);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32);
    QRect region;
    for (int y = 0; y < a.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (lineA[x] != lineB[x])
                region |= QRect(x, y, 1, 1);
        }
    }
    const qreal ratio = before.devicePixelRatio();
    return QRectF(region.topLeft() / ratio, region.size() / ratio);
}

// WCAG 2 contrast ratio of two opaque colours, 1 to 21.
inline double contrastRatio(QRgb first, QRgb second) {
    const auto luminance = [](QRgb colour) {
        const auto linear = [](int channel) {
            const double c = channel / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) +
               0.0722 * linear(qBlue(colour));
    };
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace window_pixels

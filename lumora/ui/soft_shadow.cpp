#include "soft_shadow.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The blur's standard deviation for a blur radius, as box shadows convert it.
qreal sigmaFor(qreal blurRadius) {
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// How far the shadow reaches beyond the grown circle: three standard deviations.
qreal reachFor(qreal blurRadius) {
    return std::ceil(3 * sigmaFor(blurRadius));
}

// Blurs `values` (side × side) along one axis with the normalised kernel.
std::vector<float> blurAlong(const std::vector<float> &values, int side,
                             const std::vector<float> &kernel, bool rows) {
    const int half = int(kernel.size() / 2);
    std::vector<float> out(values.size(), 0.0f);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            float sum = 0;
            for (int k = -half; k <= half; ++k) {
                const int sx = rows ? x + k : x;
                const int sy = rows ? y : y + k;
                if (sx >= 0 && sx < side && sy >= 0 && sy < side)
                    sum += kernel[std::size_t(k + half)] * values[std::size_t(sy * side + sx)];
            }
            out[std::size_t(y * side + x)] = sum;
        }
    }
    return out;
}

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent) : QQuickPaintedItem(parent) {
    connect(this, &SoftShadow::changed, this, &SoftShadow::rebuild);
    // Hidden, it is never worked out; shown, it is drawn from the picture if there is one.
    connect(this, &QQuickItem::visibleChanged, this, [this] {
        if (isVisible())
            QQuickPaintedItem::update();
    });
}

void SoftShadow::setDiameter(qreal value) {
    if (qFuzzyCompare(m_diameter, value))
        return;
    m_diameter = value;
    emit changed();
}

void SoftShadow::setColor(const QColor &value) {
    if (m_color == value)
        return;
    m_color = value;
    emit changed();
}

void SoftShadow::setBlurRadius(qreal value) {
    if (qFuzzyCompare(m_blurRadius, value))
        return;
    m_blurRadius = value;
    emit changed();
}

void SoftShadow::setSpread(qreal value) {
    if (qFuzzyCompare(m_spread, value))
        return;
    m_spread = value;
    emit changed();
}

void SoftShadow::rebuild() {
    const qreal side = m_diameter + 2 * (m_spread + reachFor(m_blurRadius));
    setImplicitSize(side, side);
    m_picture = QImage();
    QQuickPaintedItem::update();
}

QImage SoftShadow::render(int side, qreal diameter, qreal spread, qreal blurRadius,
                          const QColor &color) {
    // Coverage of the grown circle, 4 × 4 samples a pixel, then the separable Gaussian.
    const qreal radius = diameter / 2 + spread;
    const qreal centre = side / 2.0;
    std::vector<float> coverage(std::size_t(side) * std::size_t(side), 0.0f);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const qreal dx = x + (sx + 0.5) / 4 - centre;
                    const qreal dy = y + (sy + 0.5) / 4 - centre;
                    inside += dx * dx + dy * dy <= radius * radius;
                }
            }
            coverage[std::size_t(y * side + x)] = float(inside) / 16;
        }
    }
    const qreal sigma = sigmaFor(blurRadius);
    if (sigma > 0) {
        const int half = int(std::ceil(3 * sigma));
        std::vector<float> kernel(std::size_t(2 * half + 1));
        float total = 0;
        for (int k = -half; k <= half; ++k)
            total += kernel[std::size_t(k + half)] = float(std::exp(-k * k / (2 * sigma * sigma)));
        for (float &weight : kernel)
            weight /= total;
        coverage = blurAlong(blurAlong(coverage, side, kernel, true), side, kernel, false);
    }

    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < side; ++x) {
            QColor shade = color;
            const float covered = std::clamp(coverage[std::size_t(y * side + x)], 0.0f, 1.0f);
            shade.setAlphaF(color.alphaF() * covered);
            line[x] = qPremultiply(shade.rgba());
        }
    }
    return picture;
}

void SoftShadow::paint(QPainter *painter) {
    if (!isVisible())
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int side = int(std::ceil(std::min(width(), height()) * ratio));
    if (side <= 0)
        return;
    if (m_picture.width() != side) {
        m_picture =
            render(side, m_diameter * ratio, m_spread * ratio, m_blurRadius * ratio, m_color);
        m_picture.setDevicePixelRatio(ratio);
    }
    painter->drawImage(QPointF(0, 0), m_picture);
}

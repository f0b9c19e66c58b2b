#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQmlIntegration>

// The soft shadow of a circle, as a box shadow draws it: the circle grown by `spread`, blurred by
// a Gaussian of `blurRadius`, in `color`, centred in the item (which is made large enough to hold
// it). The picture is worked out once per size and colour, so a redraw costs one textured quad.
class SoftShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal diameter READ diameter WRITE setDiameter NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY changed)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY changed)

public:
    explicit SoftShadow(QQuickItem *parent = nullptr);

    [[nodiscard]] qreal diameter() const { return m_diameter; }
    void setDiameter(qreal value);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor &value);
    [[nodiscard]] qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal value);
    [[nodiscard]] qreal spread() const { return m_spread; }
    void setSpread(qreal value);

    // The shadow of a circle of `diameter` (device pixels) grown by `spread` and blurred by
    // `blurRadius`, in an image of `side` × `side` device pixels centred on the circle.
    [[nodiscard]] static QImage render(int side, qreal diameter, qreal spread, qreal blurRadius,
                                       const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    void rebuild();

    qreal m_diameter = 0;
    QColor m_color = Qt::black;
    qreal m_blurRadius = 0;
    qreal m_spread = 0;
    QImage m_picture;
};

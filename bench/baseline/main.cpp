// The floor the app is measured against: a bare Qt Quick Controls window with the app's style,
// size and renderer that shows one label, and the same probe.
#include "bench_probe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Baseline/baseline/Baseline.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    BenchProbe probe(window);

    // "tick" turns on the floor of a countdown: the label's text changes once a second.
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1000);
    int count = 0;
    QObject::connect(&ticks, &QTimer::timeout, window, [window, &count] {
        window->setProperty("text", QString::number(++count));
        BenchProbe::report("tick", count);
    });
    QObject::connect(&probe, &BenchProbe::command, &ticks, [&ticks](const QByteArray &line) {
        if (line == "count")
            ticks.start();
    });
    return app.exec();
}

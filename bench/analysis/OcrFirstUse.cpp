// A first recognition in a process of its own, as the application's first use of text
// recognition in a run meets it: the recognition library loads on its first call and no
// engine is warm. ocr_first_use_process IMAGE HEAD_START_MS — with a head start, the
// engines are asked to warm up that long before the recognition is (the time the image
// takes to be made: the area dragged, the composite drawn), as the application asks when
// the user starts a recognition. Prints the milliseconds from the request to the result,
// then the text.
#include "analysis/OcrSvc.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull())
        return 1;
    const int headStart = std::atoi(argv[2]);
    if (headStart > 0) {
        vesk::OcrSvc::shared().warmUp();
        QEventLoop loop;
        QTimer::singleShot(headStart, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QElapsedTimer clock;
    clock.start();
    QFuture<vesk::OcrResult> result = vesk::OcrSvc::shared()._recognize(image);
    result.waitForFinished();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("%.3f\n%s", ms, result.result().text.toUtf8().constData());
    return 0;
}

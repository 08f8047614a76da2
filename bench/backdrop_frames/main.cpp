// Runs a number of frames of a bare shown backdrop and nothing else, for counting instructions:
//   valgrind --tool=callgrind --instr-atstart=no backdrop_frames [light|dark] [frames]
// or, to tell whether a change to the drawing kept every pixel, a digest of 600 frames and their
// tiles at fixed times (to compare before and after):
//   backdrop_frames digest
// Collection covers only the frames themselves (after the window is shown and settled), so
// the total divided by the frames is one frame's cost, the event loop's share included.
#include "screens/unlock_page.h"
#include "toolkit/motion.h"
#include "widgets/comm_network.h"
#include "widgets/paint_cache.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

using namespace vornix::ui;

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    applyTheme(app);
    installLabelPictures(&app);
    vornix::toolkit::Motion::setOverride(false);
    if (argc > 1 && std::strcmp(argv[1], "digest") == 0) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        std::vector<NetworkOp> ops;
        for (const qreal dpr : {1.0, 1.5}) {
            QImage image(QSize(480, 860) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            for (int frame = 0; frame < 300; ++frame) {
                const double t = frame / 30.0 + 0.013;
                const bool light = frame % 2 == 0;
                CommNetwork::buildFrame(ops, QSizeF(480, 860), t, light ? 0.9 : 0.5, light, light ? 0.4 : 0.32);
                image.fill(colors::page);
                QPainter p(&image);
                CommNetwork::paintOps(p, ops);
                p.end();
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
                for (const QRect& r : CommNetwork::frameTiles(ops, QSize(480, 860)))
                    hash.addData(QByteArrayView(reinterpret_cast<const char*>(&r), sizeof r));
            }
        }
        std::printf("%s\n", hash.result().toHex().constData());
        return 0;
    }
    const bool dark = argc > 1 && std::strcmp(argv[1], "dark") == 0;
    const int wanted = argc > 2 ? std::atoi(argv[2]) : 60;

    std::unique_ptr<QWidget> widget;
    CommNetwork* network = nullptr;
    if (dark) {
        auto* cloud = new CommNetwork;
        cloud->setIntensity(0.5);
        cloud->setLight(false);
        cloud->setCenterY(0.32);
        cloud->setBackdrop(&UnlockPage::paintBackdrop);
        widget.reset(cloud);
        network = cloud;
    } else {
        auto* background = new NetworkBackground;
        widget.reset(background);
        network = background->network();
    }
    widget->resize(480, 860);
    widget->show();
    (void)QTest::qWaitForWindowExposed(widget.get());
    int frames = -10;  // the first frames settle layouts and pictures
    QObject::connect(network, &CommNetwork::timeChanged, [&] {
        if (++frames == 0)
            CALLGRIND_START_INSTRUMENTATION;
        if (frames == wanted) {
            CALLGRIND_STOP_INSTRUMENTATION;
            app.quit();
        }
    });
    app.exec();
    std::printf("%d frames\n", frames);
    return 0;
}

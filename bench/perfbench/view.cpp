// 4. One full repaint of a large panorama at the fitted zoom, at 1 and at 16, and one pan step.
#include "tables.h"

#include "harness.h"
#include "pictures.h"
#include "programdriver.h"

#include "app/mainwindow.h"
#include "app/view/draggablescrollarea.h"
#include "app/view/imageviewer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <vector>

namespace PerfBench {

namespace {

// Counts the paints of a widget, so that a timing can wait for the paint it caused.
class PaintCounter : public QObject
{
public:
    // Qt drops the filter by itself when this object is destroyed, so the counter may go before
    // the widget.
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // False lets the event go on to the widget; true would swallow the paint being measured.
        // The count therefore rises just before the widget paints.
        return false;
    }
};

} // namespace

void benchView(const Options &options, Pictures &pictures, ProgramDriver &driver)
{
    const QSize panoSize = options.quick ? QSize(2500, 400) : QSize(25000, 4000);
    const int runs = options.runsOr(41, 3);
    const QImage pano = pictures.wide()
                            .scaled(panoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);

    MainWindow *window = driver.mainWindow();
    MainWindowTestAccess &access = driver.mainWindowAccess();
    window->resize(1280, 800);
    window->show();
    QCoreApplication::processEvents();
    access.showPanorama(pano);
    QCoreApplication::processEvents();

    ImageViewer *viewer = access.imageViewer();
    QWidget *viewport = access.scrollArea()->viewport();
    PaintCounter paints(viewer);

    out() << "\n## View (panorama of " << sizeText(panoSize) << ", " << num(panoSize.width() * double(panoSize.height()) / 1e6, 0)
          << " megapixels; viewport " << sizeText(viewport->size()) << "; " << runs << " runs each)\n\n"
          << "| zoom | full repaint, median ms | pan step of 16 pixels, median ms |\n|---|---|---|\n";

    const float fitted = viewer->zoomFactor();
    for (const float zoom : {fitted, 1.0f, 16.0f}) {
        if (zoom != fitted) {
            viewer->setZoomFactor(zoom);
            access.centerView();
        }
        QCoreApplication::processEvents();

        std::vector<double> repaint;
        for (int run = 0; run < runs + 1; ++run) {
            const int before = paints.count;
            const double ms = timeMs([&] { viewer->repaint(); });
            if (paints.count == before)
                qFatal("the viewer did not paint");
            if (run > 0)
                repaint.push_back(ms);
        }

        // Drag with the left button as a user pans: press, then moves of 16 pixels, back and
        // forth so that the view never reaches an end. A step ends when its paint is done.
        std::vector<double> pan;
        const bool pans = access.scrollArea()->horizontalScrollBar()->maximum() > 32;
        if (pans) {
            const QPoint centre = viewport->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, centre, viewport->mapToGlobal(centre), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &press);
            QCoreApplication::processEvents();
            for (int run = 0; run < runs + 1; ++run) {
                const QPoint pos = centre + QPoint(run % 2 ? 0 : -16, 0);
                QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                                 Qt::NoModifier);
                const int before = paints.count;
                const double ms = timeMs([&] {
                    QCoreApplication::sendEvent(viewport, &move);
                    for (int i = 0; i < 1000 && paints.count == before; ++i)
                        QCoreApplication::processEvents();
                });
                if (paints.count == before)
                    qFatal("a pan step did not paint");
                if (run > 0)
                    pan.push_back(ms);
            }
            QMouseEvent release(QEvent::MouseButtonRelease, centre, viewport->mapToGlobal(centre), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &release);
        }
        const QString label = zoom == fitted ? QStringLiteral("fitted (%1)").arg(double(fitted), 0, 'f', 4)
                                             : QString::number(double(zoom));
        out() << "| " << label << " | " << num(median(repaint), 2) << " | "
              << (pans ? num(median(pan), 2) : QStringLiteral("no scrolling at this zoom")) << " |\n";
        out().flush();
    }
    window->hide();
    driver.mainWindowAccess().clearPanorama();
}

} // namespace PerfBench

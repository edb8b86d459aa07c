// The least Qt program with a window: the application object and one 600 x 400 widget that
// paints itself, until it is ended. bench_Startup measures how long it takes until this
// window is on the screen and painted, beside the same measure of the program's start.
#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class PaintedWidget : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x40, 0x60, 0x80));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    PaintedWidget window;
    window.setWindowTitle(QStringLiteral("Peer"));
    window.setFixedSize(600, 400);
    window.show();
    return application.exec();
}

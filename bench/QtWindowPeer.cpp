// The least Qt program with a window, until it is ended. bench_Startup measures how long it
// takes until this window is on the screen and painted, and what processor time it costs until
// it is idle, beside the same measures of the program's start.
//   qt_window_peer                  one 600 x 400 widget that paints itself
//   qt_window_peer WIDTH HEIGHT     a main window of that size: a menu bar and a label
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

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
    if (argc == 3) {
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Peer"));
        window.menuBar()->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Quit"), &application,
                                                                     &QApplication::quit);
        window.menuBar()->addMenu(QStringLiteral("Edit"));
        auto* label = new QLabel(QStringLiteral("A photo catalogue"));
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, QColor(0x40, 0x60, 0x80));
        label->setPalette(palette);
        window.setCentralWidget(label);
        window.resize(std::atoi(argv[1]), std::atoi(argv[2]));
        window.show();
        return application.exec();
    }
    PaintedWidget window;
    window.setWindowTitle(QStringLiteral("Peer"));
    window.setFixedSize(600, 400);
    window.show();
    return application.exec();
}

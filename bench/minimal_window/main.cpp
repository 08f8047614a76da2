// The start-up benchmark's baseline: the least a Qt Widgets program can show, one window of
// the program's size with one label, shown at once.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.resize(480, 860);
    window.move(10, 10);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Minimal window"), &window), 0, Qt::AlignCenter);
    window.show();
    return application.exec();
}

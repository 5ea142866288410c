// sonorell: the sound editor.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow frame;
    frame.setWindowTitle("Sonorell v2.10");
    frame.show();
    return app.exec();
}

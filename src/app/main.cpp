#include "app/TfMain.h"
#include <QApplication>
int main(int argc, char **argv) {
    QApplication app(argc, argv);
    quorrel::TfMain window;
    window.show();
    return app.exec();
}

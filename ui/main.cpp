#include "engine/files/StandardDescriptors.h"
#include "ui/Form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Nothing the window prints matters: only the files must not take 0 to 2.
    static_cast<void>(pellux::OpenClosedStandardDescriptors());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pellux"));
    // Lets the desktop match the window to its installed entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("pellux"));

    pellux::Form1 window;
    window.show();
    return QApplication::exec();
}

// VantaLedo entry point.
#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ardun软件.Vanta桌面端"));
    return 0;
}

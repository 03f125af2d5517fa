/*
 * Shows message boxes and ends the program through Qt, remembering the exit status.
 */
#include "app/qt_platform.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace app {

void QtPlatform::messageBox(const std::string& text, const std::string& title, int style) {
    QMessageBox box(style == kMessageBoxCritical ? QMessageBox::Critical : QMessageBox::NoIcon,
                    QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

void QtPlatform::endProgram(int status) {
    // Recorded first: before the event loop runs, exit() has no effect and main relies on these.
    m_ended = true;
    m_status = status;
    QCoreApplication::exit(status);
}

} // namespace app

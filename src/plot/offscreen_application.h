#pragma once

#include <QApplication>
#include <QtGlobal>

namespace plot {

// The Qt application of a program that draws into a file (tx9-plot, tx9-report): it needs no
// screen, so it runs offscreen unless the user chose a platform (QT_QPA_PLATFORM).
class OffscreenApplication {
public:
    OffscreenApplication() : m_platform(choosePlatform()), m_application(m_argc, m_argv) {}

private:
    static bool choosePlatform() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }

    bool m_platform;
    int m_argc = 1;
    char m_name[4] = "tx9";
    char* m_argv[2] = {m_name, nullptr};
    QApplication m_application;
};

} // namespace plot

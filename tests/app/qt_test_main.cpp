// The Qt tests' main: one QApplication for the whole program, on the offscreen platform unless
// another was asked for.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TX9_COMMA_LOCALE
    // A user whose regional settings write a comma; set before Qt reads the system locale.
    qputenv("LC_ALL", "de_DE.UTF-8");
#endif
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

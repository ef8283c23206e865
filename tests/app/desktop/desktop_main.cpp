// The desktop tests' own X server: started before the application connects to it, and the
// application as the program makes it, with Qt's Portuguese catalogues.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "TelaX.h"
#include "app/shell/TraducoesQt.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);                // a hung test still shows what failed
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // discovery needs no screen

    std::unique_ptr<nerra::app::test::TelaX> tela;
    try {
        tela = std::make_unique<nerra::app::test::TelaX>();
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "desktop tests: %s (is Xvfb installed?)\n", erro.what());
        return 1;
    }
    // The XEmbed notification area of the X server, never a desktop's D-Bus one; and no system
    // language: the program shows Portuguese whatever LANG says.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("LANG", "C", 1);
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
#ifdef NERRA_HAS_CLIENTPRINT
    // The web engine as the client-print window starts it (root has no sandbox).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
#endif
    int resultado = 0;
    {
        QApplication app(argc, argv);
        app.setQuitOnLastWindowClosed(false);
        const QStringList catalogos = nerra::app::CarregarTraducoesQt();
        if (!catalogos.contains(QStringLiteral("qtbase_pt_BR"))) {
            std::fprintf(stderr, "desktop tests: Qt's pt_BR catalogue is missing (qt6-translations-l10n)\n");
            return 1;
        }
        resultado = RUN_ALL_TESTS();
    }
    return resultado;
}

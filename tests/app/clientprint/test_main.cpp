// One QApplication for the whole test program, made as the client-print program makes it, with
// the web engine's profile and cache in a folder of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "app/clientprint/ClientPrint.h"
#include "device/NerraPrintSystem.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir dados(QDir::tempPath() + QStringLiteral("/clientprint-test-XXXXXX"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dados.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dados.filePath(QStringLiteral("cache"))));
    nerra::app::PrepararClientPrint();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    nerra::device::InitPrintSystem();
    return RUN_ALL_TESTS();
}

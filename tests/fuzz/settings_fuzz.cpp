// libFuzzer target: the input as a settings file, read by the server window's "_bal.ini"
// reader, the client-print window's reader and the USB identification table. Saving what was
// read and reading it again must give the same settings: a save that the next start does not
// see loses the user's changes.
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/clientprint/ClientPrintSettings.h"
#include "app/shell/ServerSettings.h"
#include "device/NerraUSB.h"

using namespace nerra::app;

// The client-print settings source also names the settings folder, which needs the report
// code; this target never asks for it.
namespace nerra::app {
QString WritableFolder(const QString& programFolder) {
    return programFolder;
}
}  // namespace nerra::app

namespace {

QString Arquivo() {
    static const QString arquivo = [] {
        // In memory where there is a tmpfs: every save is a synced replacement of the file.
        std::string modelo = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp";
        modelo += "/nerra-fuzz-settings-XXXXXX";
        if (!mkdtemp(modelo.data())) std::abort();
        static const QString pasta = QString::fromStdString(modelo);
        std::atexit([] { QDir(pasta).removeRecursively(); });
        return QDir(QString::fromStdString(modelo)).filePath(QStringLiteral("fuzz_bal.ini"));
    }();
    return arquivo;
}

void Gravar(const QString& arquivo, const uint8_t* data, size_t size) {
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
}

// Values are saved as they are, without quotes, as the Windows profile functions do; so what
// the next read gives back is the value with its blanks and one pair of quotes dropped.
bool Igual(const QString& gravado, const QString& relido) {
    QString esperado = gravado.trimmed();
    if (esperado.size() >= 2 && (esperado.front() == u'"' || esperado.front() == u'\'') &&
        esperado.back() == esperado.front())
        esperado = esperado.mid(1, esperado.size() - 2);
    return relido == esperado;
}

bool Iguais(const TConfiguracaoServidor& a, const TConfiguracaoServidor& b) {
    return a.Balanca == b.Balanca && a.HandShaking == b.HandShaking && a.Parity == b.Parity &&
           a.StopBits == b.StopBits && Igual(a.DataBits, b.DataBits) && Igual(a.BaudRate, b.BaudRate) &&
           Igual(a.PortaSerial, b.PortaSerial) && Igual(a.Log, b.Log) && Igual(a.TimeOut, b.TimeOut) &&
           a.Monitorar == b.Monitorar && a.DrivePrint == b.DrivePrint && a.PageCodPrint == b.PageCodPrint;
}

void LerUSB(const std::string& texto, const std::string& arquivo) {
    nerra::device::TNerraUSBIDDataBase doTexto, doArquivo;
    doTexto.LoadFromText(texto);
    doArquivo.LoadFromFile(arquivo);
    for (const char* vendor : {"04b8", "0519", "0DD4"}) {
        if (doTexto.TemVendor(vendor) != doArquivo.TemVendor(vendor)) __builtin_trap();
        (void)doTexto.VendorName(vendor);
        for (const char* produto : {"0202", "0003", "0e15"}) {
            std::string descricao;
            nerra::device::TNerraUSBHardwareType tipo;
            int protocolo;
            (void)doTexto.Produto(vendor, produto, descricao, tipo, protocolo);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString arquivo = Arquivo();
    Gravar(arquivo, data, size);
    LerUSB(std::string(reinterpret_cast<const char*>(data), size), arquivo.toStdString());

    const TConfiguracaoServidor servidor = TConfiguracaoServidor::Ler(arquivo);
    const TConfiguracaoClientPrint cliente = LerConfiguracaoClientPrint(arquivo);
    servidor.Gravar(arquivo);
    if (!Iguais(servidor, TConfiguracaoServidor::Ler(arquivo))) __builtin_trap();

    Gravar(arquivo, data, size);
    GravarConfiguracaoClientPrint(arquivo, cliente);
    const TConfiguracaoClientPrint relido = LerConfiguracaoClientPrint(arquivo);
    if (relido.TipoPrint != cliente.TipoPrint || relido.AutoPrint != cliente.AutoPrint ||
        relido.SalveLog != cliente.SalveLog)
        __builtin_trap();
    return 0;
}

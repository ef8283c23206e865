#pragma once
// The server window's settings file "<executable name>_bal.ini": section "PATH", twelve keys.
#include <QString>

namespace nerra::app {

inline constexpr char kSecaoConfiguracao[] = "PATH";

// The values of the twelve keys, as the window's controls hold them. Indexes are list indexes
// (-1: no selection).
struct TConfiguracaoServidor {
    int Balanca = 0;
    int HandShaking = 0;
    int Parity = 0;
    int StopBits = 0;
    QString DataBits;
    QString BaudRate;
    QString PortaSerial;
    QString Log;
    QString TimeOut = QStringLiteral("2000");
    bool Monitorar = false;
    int DrivePrint = 0;
    int PageCodPrint = 0;

    // Reads the keys; a missing key or a non-numeric integer takes the default above.
    static TConfiguracaoServidor Ler(const QString& arquivo);
    // Writes all twelve keys, "Monitorar" before "TimeOut". Raises std::runtime_error.
    void Gravar(const QString& arquivo) const;
};

}  // namespace nerra::app

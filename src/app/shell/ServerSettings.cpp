/*
 * Maps the twelve server-window settings to and from the settings file's section. Ler gives each
 * key its default when absent, and Gravar writes every key back in a fixed order, leaving the
 * writing to GravarSecao.
 */
#include "app/shell/ServerSettings.h"

#include "app/shell/IniFile.h"

namespace nerra::app {

TConfiguracaoServidor TConfiguracaoServidor::Ler(const QString& arquivo) {
    const TIniSection ini = TIniSection::Ler(arquivo, QString::fromLatin1(kSecaoConfiguracao));
    TConfiguracaoServidor c;
    c.Balanca = ini.Inteiro(QStringLiteral("Balanca"), 0);
    c.HandShaking = ini.Inteiro(QStringLiteral("HandShaking"), 0);
    c.Parity = ini.Inteiro(QStringLiteral("Parity"), 0);
    c.StopBits = ini.Inteiro(QStringLiteral("StopBits"), 0);
    // These keys stay as text, so an empty value survives a read and write unchanged.
    c.DataBits = ini.Texto(QStringLiteral("DataBits"), QString());
    c.BaudRate = ini.Texto(QStringLiteral("BaudRate"), QString());
    c.PortaSerial = ini.Texto(QStringLiteral("PortaSerial"), QString());
    c.Log = ini.Texto(QStringLiteral("Log"), QString());
    // TimeOut is text with "2000" as its default, the same value the struct holds.
    c.TimeOut = ini.Texto(QStringLiteral("TimeOut"), QStringLiteral("2000"));
    c.Monitorar = ini.Booleano(QStringLiteral("Monitorar"), false);
    c.DrivePrint = ini.Inteiro(QStringLiteral("DrivePrint"), 0);
    c.PageCodPrint = ini.Inteiro(QStringLiteral("PageCodPrint"), 0);
    return c;
}

void TConfiguracaoServidor::Gravar(const QString& arquivo) const {
    // Booleans are stored as "1" or "0", and the integers in decimal.
    const TIniEntradas entradas = {
        {QStringLiteral("Balanca"), QString::number(Balanca)},
        {QStringLiteral("HandShaking"), QString::number(HandShaking)},
        {QStringLiteral("Parity"), QString::number(Parity)},
        {QStringLiteral("StopBits"), QString::number(StopBits)},
        {QStringLiteral("DataBits"), DataBits},
        {QStringLiteral("BaudRate"), BaudRate},
        {QStringLiteral("PortaSerial"), PortaSerial},
        {QStringLiteral("Log"), Log},
        {QStringLiteral("Monitorar"), Monitorar ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("TimeOut"), TimeOut},
        {QStringLiteral("DrivePrint"), QString::number(DrivePrint)},
        {QStringLiteral("PageCodPrint"), QString::number(PageCodPrint)},
    };
    GravarSecao(arquivo, QString::fromLatin1(kSecaoConfiguracao), entradas);
}

}  // namespace nerra::app

/*
 * Adapts the generic POS printer driver to printers using this Bematech command set: the
 * constructor installs a command table, names the model and lists tags to leave unhandled, and the
 * overrides build byte strings for barcodes, QR codes, code pages, the cash drawer,
 * initialization, images and logos. Query methods talk to the device through the owning
 * TNerraPosPrinter (fpPosPrinter): LerStatus and LerInfo send requests with TxRx and decode the
 * reply into AStatus flags or "key=value" lines kept in Info. Settings are read from the owner at
 * each call, so a change there applies to the next command built.
 */
#include "posprinter/NerraEscBematech.h"

#include <algorithm>

#include "posprinter/NerraEscPosEpson.h"
#include "posprinter/NerraPosComandoUtil.h"
#include "posprinter/NerraPosImagem.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

using util::B;
using util::Bit;

namespace {

// Built fresh for each printer object; FonteB and LigaCondensado share one sequence, as do FonteA
// and DesligaCondensado.
TNerraPosComandos ComandosBematech() {
    TNerraPosComandos c;
    c.Zera = B({0x1B, 0x40});
    c.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
    c.EspacoEntreLinhas = B({0x1B, 0x33});
    c.FonteNormal = B({0x1B, 0x21, 0x00, 0x1B, 0x48, 0x1B, 0x35});
    c.FonteA = B({0x1B, 0x48});
    c.FonteB = B({0x1B, 0x0F});
    c.LigaNegrito = B({0x1B, 0x45});
    c.DesligaNegrito = B({0x1B, 0x46});
    c.LigaExpandido = B({0x1B, 0x57, 0x01});
    c.DesligaExpandido = B({0x1B, 0x57, 0x00});
    c.LigaAlturaDupla = B({0x1B, 0x64, 0x01});
    c.DesligaAlturaDupla = B({0x1B, 0x64, 0x00});
    c.LigaSublinhado = B({0x1B, 0x2D, 0x01});
    c.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
    c.LigaItalico = B({0x1B, 0x34});
    c.DesligaItalico = B({0x1B, 0x35});
    c.LigaCondensado = B({0x1B, 0x0F});
    c.DesligaCondensado = B({0x1B, 0x48});
    c.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
    c.AlinhadoCentro = B({0x1B, 0x61, 0x01});
    c.AlinhadoDireita = B({0x1B, 0x61, 0x02});
    c.CorteTotal = B({0x1B, 0x77});
    c.CorteParcial = B({0x1B, 0x6D});
    c.Beep = B({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00});
    return c;
}

// The status request shared by LerStatus and LerInfo.
const Bytes ConsultaStatus = B({0x1D, 0xF8, 0x31});

}  // namespace

TNerraEscBematech::TNerraEscBematech(TNerraPosPrinter& AOwner) : TNerraPosPrinterClass(AOwner) {
    Cmd = ComandosBematech();
    ModeloStr = "EscBematech";
    TagsNaoSuportadas = {"<msi>", "<code128c>", "<mp>"};
}

Bytes TNerraEscBematech::ComandoCodBarras(const std::string& ATag, const Bytes& ACodigo) {
    const TNerraECFConfigBarras& c = fpPosPrinter.ConfigBarras();
    // Height, line width and whether the digits are shown come from the owner's current barcode
    // settings.
    return ComandoCodBarrasEscPosNo128ABC(ATag, ACodigo, c.MostrarCodigo(), c.Altura(), c.LarguraLinha());
}

Bytes TNerraEscBematech::ComandoQrCode(const Bytes& ACodigo) {
    const TNerraConfigQRCode& c = fpPosPrinter.ConfigQRCode();
    // Cut to 0xFFFF bytes so the length fits the 16-bit field written by util::LE16.
    const Bytes codigo = ACodigo.substr(0, 0xFFFF);
    // The module width from the settings is doubled before it is sent.
    return B({0x1D, 0x6B, 0x51, c.ErrorLevel(), c.LarguraModulo() * 2, 0x00, 0x01}) +
           util::LE16(static_cast<int>(codigo.size())) + codigo;
}

Bytes TNerraEscBematech::ComandoPaginaCodigo(TNerraPosPaginaCodigo APagCodigo) {
    switch (APagCodigo) {
        case pc437:
            return B({0x1B, 0x74, 0x03});
        case pc850:
            return B({0x1B, 0x74, 0x02});
        case pc860:
            return B({0x1B, 0x74, 0x04});
        case pcUTF8:
            return B({0x1B, 0x74, 0x08});
        default:
            // Any other code page yields an empty command.
            return {};
    }
}

int TNerraEscBematech::TempoGaveta() const {
    const TNerraConfigGaveta& g = fpPosPrinter.ConfigGaveta();
    // One byte carries the time, so the larger of the two settings is used: ON 50 and OFF 200 give
    // 200.
    return std::max(g.TempoON(), g.TempoOFF());
}

Bytes TNerraEscBematech::ComandoGaveta(int NumGaveta) {
    // Drawer 2 and above take the second opcode; any lower number, including 0 or negatives, takes
    // the first.
    return B({0x1B, NumGaveta >= 2 ? 0x80 : 0x76, TempoGaveta()});
}

Bytes TNerraEscBematech::ComandoInicializa() {
    // The model's own prefix goes ahead of the base class's initialization.
    return B({0x1D, 0xF9, 0x20, 0x00}) + TNerraPosPrinterClass::ComandoInicializa();
}

void TNerraEscBematech::LerStatus(TNerraPosPrinterStatus& AStatus) {
    try {
        fpPosPrinter.Ativar();
        // Fewer than two reply bytes raise, and the handler below turns that into a flag.
        const Bytes r = fpPosPrinter.TxRx(ConsultaStatus, 5, 500);
        if (r.size() < 2) throw EPosPrinterException("Leitura Status, retorno inválido");
        const auto b1 = static_cast<unsigned char>(r[0]);
        const auto b2 = static_cast<unsigned char>(r[1]);
        if (Bit(b1, 2) || Bit(b1, 4)) AStatus.Incluir(stImprimindo);
        if (Bit(b1, 3)) AStatus.Incluir(stOffLine);
        if (Bit(b2, 1)) AStatus.Incluir(stPoucoPapel);
        if (Bit(b2, 2) || Bit(b2, 5)) AStatus.Incluir(stSemPapel);
        // The drawer and cover flags are raised when their bits are clear; every other flag when
        // its bit is set.
        if (!Bit(b2, 4)) AStatus.Incluir(stGavetaAberta);
        if (Bit(b2, 6)) AStatus.Incluir(stErro);
        if (!Bit(b2, 7)) AStatus.Incluir(stTampaAberta);
    } catch (const std::exception&) {
        AStatus.Incluir(stErroLeitura);
    }
}

std::string TNerraEscBematech::LerInfo() {
    // Info is rebuilt on every call; a value that is empty after Trim adds no line.
    Info.clear();
    auto ler = [&](const char* chave, int n) {
        const std::string valor = nerra::Trim(fpPosPrinter.TxRx(B({0x1D, 0xF9, 0x27, n}), 0, 500, false));
        if (!valor.empty()) Info += std::string(chave) + "=" + valor + "\r\n";
    };
    ler("Modelo", 0x00);
    ler("Serial", 0x01);
    ler("Firmware", 0x03);
    const Bytes status = fpPosPrinter.TxRx(ConsultaStatus, 5, 500);
    // The cutter line needs a third reply byte and reads "0" when bit 2 is set; there is no try
    // block here, so whatever TxRx raises reaches the caller.
    if (status.size() >= 3) Info += std::string("Guilhotina=") + (Bit(status[2], 2) ? "0" : "1") + "\r\n";
    return Info;
}

Bytes TNerraEscBematech::ComandoImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) {
    // Raster data goes to the shared column-image routine together with the owner.
    return ComandoImprimirImagemColumnStr(fpPosPrinter, RasterStr, AWidth, AHeight, true);
}

Bytes TNerraEscBematech::ComandoLogo() {
    const TNerraConfigLogo& l = fpPosPrinter.ConfigLogo();
    // With a second key code both go through util::KeyCodesDecimais; otherwise AjustarKeyCodeUnico
    // adjusts the first alone.
    const int n = l.KeyCode2() != 0 ? util::KeyCodesDecimais(l.KeyCode1(), l.KeyCode2(), 1)
                                    : AjustarKeyCodeUnico(l.KeyCode1());
    // FatorX above 1 adds 1 and FatorY above 1 adds 2, so both give 3 and neither gives 0.
    const int modo = (l.FatorX() > 1 ? 1 : 0) + (l.FatorY() > 1 ? 2 : 0);
    return B({0x1C, 0x70, n, modo});
}

}  // namespace nerra::posprinter

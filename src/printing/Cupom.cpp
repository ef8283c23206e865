#include "printing/Cupom.h"

#include <exception>
#include <functional>

#include "device/NerraPrintSystem.h"
#include "device/NerraTexto.h"
#include "posprinter/NerraPosPrinter.h"
#include "printing/AppLog.h"

namespace nerra::printing {

using posprinter::TNerraPosPaginaCodigo;
using posprinter::TNerraPosPrinter;
using posprinter::TNerraPosPrinterModelo;

namespace {

constexpr char kRotina[] = "excPrintCupom";

// After a failed print: the receipt is dropped, so no later print sends it, and the port is
// closed, so the next receipt starts clean.
void LimparSemFalhar(TNerraPosPrinter& pos) {
    try {
        pos.Buffer().Clear();
        pos.Desativar();
    } catch (const std::exception& e) {
        AppLog(kRotina, "Desativar: " + DescricaoErro(e));
    } catch (...) {
        AppLog(kRotina, "Desativar: erro desconhecido");
    }
}

// The design-time settings of the window's NerraPosPrinter1.
void ConfigurarComponenteCupom(TNerraPosPrinter& pos) {
    pos.SetModelo(posprinter::ppEscPosEpson);
    pos.Device().SetNomeDocumento(kNomeDocumentoCupom);
    pos.ConfigBarras().SetMostrarCodigo(false);
    pos.ConfigBarras().SetLarguraLinha(0);
    pos.ConfigBarras().SetAltura(0);
    pos.ConfigBarras().SetMargem(0);
    pos.ConfigQRCode().SetTipo(2);
    pos.ConfigQRCode().SetLarguraModulo(4);
    pos.ConfigQRCode().SetErrorLevel(0);
    pos.SetLinhasEntreCupons(0);
    pos.SetCortaPapel(false);
    pos.SetVerificarImpressora(true);
}

// Steps 2 to 10 of the receipt routine, on any port. AAoAtivar runs right after Ativar, which
// resets the component's send handler.
void ImprimirCupomNaPorta(TNerraPosPrinter& pos, const std::string& ATextoUtf8, int AModelo,
                          int APaginaCodigo, const std::string& APorta,
                          const std::function<void(TNerraPosPrinter&)>& AAoAtivar = {}) {
    try {
        pos.Desativar();
        pos.SetCortaPapel(true);
        pos.SetModelo(static_cast<TNerraPosPrinterModelo>(AModelo));
        pos.SetPaginaDeCodigo(static_cast<TNerraPosPaginaCodigo>(APaginaCodigo));
        pos.SetPorta(APorta);
        pos.Ativar();
        if (AAoAtivar) AAoAtivar(pos);
        pos.Buffer().SetText(ATextoUtf8);
        pos.Imprimir("", false, true, true, 1);
        pos.Desativar();
    } catch (...) {
        LimparSemFalhar(pos);
        throw;
    }
}

}  // namespace

TImpressaoCupom::TImpressaoCupom() : fNerraPosPrinter1(std::make_unique<TNerraPosPrinter>()) {
    ConfigurarComponenteCupom(*fNerraPosPrinter1);
}

TImpressaoCupom::~TImpressaoCupom() = default;

void TImpressaoCupom::excPrintCupom(const std::u16string& ATexto, int AModelo, int APaginaCodigo,
                                    TPrinterChooser& AEscolher) {
    std::string impressora;
    try {
        if (!AEscolher.Execute()) return;
        // Taken at once: another job's dialog may change the process's current printer while
        // this one waits for the lock.
        impressora = device::TPrintSystem::Instance().CurrentPrinter();
        Imprimir(Utf16ToUtf8(ATexto), AModelo, APaginaCodigo, impressora);
    } catch (const std::exception& e) {
        AppLog(kRotina, "Cupom não impresso em «" + impressora + "»: " + DescricaoErro(e));
    } catch (...) {
        AppLog(kRotina, "Cupom não impresso em «" + impressora + "»: erro desconhecido");
    }
}

void TImpressaoCupom::Imprimir(const std::string& ATextoUtf8, int AModelo, int APaginaCodigo,
                               const std::string& AImpressora) {
    std::lock_guard<std::mutex> lock(fImprimindo);
    ImprimirCupomNaPorta(*fNerraPosPrinter1, ATextoUtf8, AModelo, APaginaCodigo, "RAW:" + AImpressora);
}

Bytes BytesDoCupom(const std::u16string& ATexto, int AModelo, int APaginaCodigo) {
    // A component of its own, set up as the window's, on a port that opens nothing ("NULL"
    // skips the same activation steps a "RAW:" port skips); every write is kept instead of sent.
    TNerraPosPrinter pos;
    ConfigurarComponenteCupom(pos);
    // The status read before printing asks a printer that is not there (30 ms of waiting); its
    // queries go straight to the device, never into the receipt's bytes.
    pos.SetVerificarImpressora(false);
    Bytes bytes;
    ImprimirCupomNaPorta(pos, Utf16ToUtf8(ATexto), AModelo, APaginaCodigo, "NULL",
                         [&bytes](TNerraPosPrinter& p) {
                             p.OnEnviarStringDevice = [&bytes](const Bytes& AString, bool& Tratado) {
                                 bytes += AString;
                                 Tratado = true;
                             };
                         });
    return bytes;
}

}  // namespace nerra::printing

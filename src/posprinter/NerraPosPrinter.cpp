/*
 * Drives a receipt printer through one interchangeable dialect object, which is either owned here
 * or supplied from outside. Text builds up as UTF-8 lines in a buffer. Imprimir turns those lines
 * into code page 1252, converts them to the printer's page, unifies line feeds and expands
 * formatting tags. EnviarStringDevice then sends the result, putting the dialect's initialise
 * command in front once per session. Reads of status and information open the port on demand, and
 * TRestauraAtivo afterwards puts the activation back as it was. Every step is logged through
 * GravarLog, which a handler can take over.
 */
#include "posprinter/NerraPosPrinter.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include "posprinter/NerraEscBematech.h"
#include "posprinter/NerraEscCustomPos.h"
#include "posprinter/NerraEscDaruma.h"
#include "posprinter/NerraEscDatecs.h"
#include "posprinter/NerraEscDiebold.h"
#include "posprinter/NerraEscElgin.h"
#include "posprinter/NerraEscEpsonP2.h"
#include "posprinter/NerraEscGPrinter.h"
#include "posprinter/NerraEscPosEpson.h"
#include "posprinter/NerraEscPosStar.h"
#include "posprinter/NerraEscZJiang.h"
#include "posprinter/NerraPosPaginaCodigo.h"
#include "posprinter/NerraPosPrinterHook.h"

namespace nerra::posprinter {

using nerra::device::TNerraDeviceType;

namespace {

const std::string QuebraLinha = "\r\n";  // as the log writer ends its lines
const std::string Traco80(80, '-');

// Falls back to the numeric value when the enumeration has no name, so the log line is never
// empty.
std::string NomeModelo(TNerraPosPrinterModelo AModelo) {
    const char* nome = EnumName(AModelo);
    return nome ? nome : std::to_string(static_cast<int>(AModelo));
}

// Replaces non-overlapping matches from left to right; with no match it returns before copying
// anything.
void Substituir(Bytes& ATexto, const Bytes& De, const Bytes& Para) {
    if (ATexto.find(De) == Bytes::npos) return;
    Bytes saida;
    saida.reserve(ATexto.size());
    size_t ini = 0;
    for (size_t p = ATexto.find(De); p != Bytes::npos; p = ATexto.find(De, ini)) {
        saida.append(ATexto, ini, p - ini);
        saida += Para;
        ini = p + De.size();
    }
    saida.append(ATexto, ini, Bytes::npos);
    ATexto.swap(saida);
}

// CR LF, CR and LF all become the dialect's line feed PL, in that order of replacement.
void NormalizarQuebras(Bytes& ATexto, const Bytes& PL) {
    if (PL == "\n") {  // the usual case, in one pass
        if (ATexto.find('\r') == Bytes::npos) return;
        Bytes saida;
        saida.reserve(ATexto.size());
        // A CR followed by LF yields one LF, and a lone CR yields LF. For example, "a\r\nb\rc"
        // becomes "a\nb\nc".
        for (size_t i = 0; i < ATexto.size(); ++i) {
            if (ATexto[i] != '\r') {
                saida += ATexto[i];
                continue;
            }
            saida += '\n';
            if (i + 1 < ATexto.size() && ATexto[i + 1] == '\n') ++i;
        }
        ATexto.swap(saida);
        return;
    }
    // CR LF is handled before the single characters, so a pair gives one feed. With PL "\r",
    // "a\r\nb\nc" goes to "a\rb\nc" and then to "a\rb\rc".
    if (PL != "\r\n") Substituir(ATexto, "\r\n", PL);
    if (PL != "\r") Substituir(ATexto, "\r", PL);
    if (PL != "\n") Substituir(ATexto, "\n", PL);
}

// Each model gets its own dialect bound to the owner.
std::unique_ptr<TNerraPosPrinterClass> CriarPosPrinterClass(TNerraPosPrinterModelo AModelo,
                                                            TNerraPosPrinter& AOwner) {
    switch (AModelo) {
        case ppEscPosEpson:
            return std::make_unique<TNerraEscPosEpson>(AOwner);
        case ppEscBematech:
            return std::make_unique<TNerraEscBematech>(AOwner);
        case ppEscDaruma:
            return std::make_unique<TNerraEscDaruma>(AOwner);
        case ppEscVox:
            return std::make_unique<TNerraEscElgin>(AOwner);
        case ppEscDiebold:
            return std::make_unique<TNerraEscDiebold>(AOwner);
        case ppEscEpsonP2:
            return std::make_unique<TNerraEscEpsonP2>(AOwner);
        case ppCustomPos:
            return std::make_unique<TNerraEscCustomPos>(AOwner);
        case ppEscPosStar:
            return std::make_unique<TNerraEscPosStar>(AOwner);
        case ppEscZJiang:
            return std::make_unique<TNerraEscZJiang>(AOwner);
        case ppEscGPrinter:
            return std::make_unique<TNerraEscGPrinter>(AOwner);
        case ppEscDatecs:
            return std::make_unique<TNerraEscDatecs>(AOwner);
        default: {  // ppTexto and anything outside the list print as plain text
            auto texto = std::make_unique<TNerraPosPrinterClass>(AOwner);
            // A ratio of 1.0 makes the condensed and expanded column counts equal the normal
            // count.
            texto->RazaoColunaFonte = {1.0, 1.0};
            return texto;
        }
    }
}

// Restores the component's activation (and, with ControlePorta, closes the port) after a read.
class TRestauraAtivo {
public:
    // Records whether the component was active before the read. The destructor deactivates
    // everything when it was not; when it was, and ControlePorta is set, it closes only the port.
    // Errors are swallowed because the destructor may run while another exception is unwinding.
    TRestauraAtivo(TNerraPosPrinter& APosPrinter) : fPos(APosPrinter), fEraAtivo(APosPrinter.Ativo()) {}
    ~TRestauraAtivo() {
        try {
            if (!fEraAtivo)
                fPos.Desativar();
            else if (fPos.ControlePorta() && fPos.Device().Ativo())
                fPos.Device().Desativar();
        } catch (...) {
        }
    }
    TRestauraAtivo(const TRestauraAtivo&) = delete;
    TRestauraAtivo& operator=(const TRestauraAtivo&) = delete;

private:
    TNerraPosPrinter& fPos;
    bool fEraAtivo;
};

}  // namespace

// Buffer ------------------------------------------------------------------------------------

void TNerraPosBuffer::Add(const std::string& ALinha) {
    fLinhas.push_back(ALinha);
    Mudou();
}

void TNerraPosBuffer::Insert(size_t AIndex, const std::string& ALinha) {
    // An index past the end is clamped, so Insert then appends.
    fLinhas.insert(fLinhas.begin() + static_cast<std::ptrdiff_t>(std::min(AIndex, fLinhas.size())), ALinha);
    Mudou();
}

void TNerraPosBuffer::Clear() {
    // Clearing an empty buffer sends no change notification; this is what lets Imprimir's guard
    // clear the buffer without re-entering AoMudarBuffer work.
    if (fLinhas.empty()) return;
    fLinhas.clear();
    Mudou();
}

// Splits on CR LF, CR or LF. A break at the very end adds no empty last line, so "a\r\nb\n" gives
// {"a","b"}, while "a\n\nb" keeps the empty middle line. The whole text raises a single
// notification.
void TNerraPosBuffer::SetText(const std::string& AText) {
    std::vector<std::string> linhas;
    size_t ini = 0;
    while (ini < AText.size()) {
        size_t fim = AText.find_first_of("\r\n", ini);
        if (fim == std::string::npos) {
            linhas.push_back(AText.substr(ini));
            break;
        }
        linhas.push_back(AText.substr(ini, fim - ini));
        ini = fim + ((AText[fim] == '\r' && fim + 1 < AText.size() && AText[fim + 1] == '\n') ? 2 : 1);
    }
    SetLinhas(std::move(linhas));
}

void TNerraPosBuffer::SetLinhas(std::vector<std::string> ALinhas) {
    fLinhas = std::move(ALinhas);
    Mudou();
}

// Life cycle ----------------------------------------------------------------------------------

TNerraPosPrinter::TNerraPosPrinter()
    : fsDevice(std::make_unique<nerra::device::TNerraDevice>()),
      fsTagProcessor(std::make_unique<TNerraTagProcessor>()) {
    // fsPosPrinterClass always points at either this owned dialect or an external one; every
    // command is read through it.
    fsPosPrinterClassProprio = CriarPosPrinterClass(ppTexto, *this);
    fsPosPrinterClass = fsPosPrinterClassProprio.get();
    RegistrarTags();
    // The tag processor calls back into this printer, so tag translation and answer blocks reach
    // the current dialect even after SetModelo replaces it.
    fsTagProcessor->OnTraduzirTag = [this](const std::string& tag) { return DoTraduzirTag(tag); };
    fsTagProcessor->OnTraduzirTagBloco = [this](const std::string& tag, const Bytes& bloco) {
        return DoTraduzirTagBloco(tag, bloco);
    };
    fsTagProcessor->OnAdicionarBlocoResposta = [this](std::string_view bloco) {
        fsPosPrinterClass->AdicionarBlocoResposta(bloco);
    };
    // Every buffer change goes through AoMudarBuffer, which may print when the buffer grows too
    // long.
    fsBuffer.OnChange = [this] { AoMudarBuffer(); };
}

TNerraPosPrinter::~TNerraPosPrinter() {
    // Detaches the callback first, so clearing the buffer during destruction cannot start a print
    // on a half-destroyed object.
    fsBuffer.OnChange = nullptr;
}

void TNerraPosPrinter::LiberarPosPrinterClass() {
    // Only the owned dialect is destroyed; an external one is just forgotten.
    fsPosPrinterClass = nullptr;
    fsPosPrinterClassProprio.reset();
}

void TNerraPosPrinter::SetModelo(TNerraPosPrinterModelo AValue) {
    if (AValue == fsModelo) return;
    // The port is closed before the dialect changes, so the new dialect's Configurar runs at the
    // next Ativar.
    if (fsAtivo) Desativar();
    GravarLog("SetModelo(" + NomeModelo(AValue) + ")");
    if (AValue == ppExterno) {
        // ppExterno can only be selected after SetModeloExterno has supplied a class.
        if (!fsModeloExterno) throw EPosPrinterException("Nenhum Modelo Externo atribuído");
        LiberarPosPrinterClass();
        fsPosPrinterClass = fsModeloExterno;
    } else {
        auto novo = CriarPosPrinterClass(AValue, *this);  // may refuse; the old set stays then
        LiberarPosPrinterClass();
        fsPosPrinterClassProprio = std::move(novo);
        fsPosPrinterClass = fsPosPrinterClassProprio.get();
    }
    fsModelo = AValue;
}

void TNerraPosPrinter::SetModeloExterno(TNerraPosPrinterClass* AValue) {
    if (AValue == fsModeloExterno) return;
    GravarLog("SetModeloExterno()");
    // A null class reverts to plain text first and only then forgets the external one.
    if (!AValue) {
        SetModelo(ppTexto);
        fsModeloExterno = nullptr;
        return;
    }
    LiberarPosPrinterClass();
    fsModeloExterno = AValue;
    fsPosPrinterClass = AValue;
    fsModelo = ppExterno;
    // Configures immediately, without deactivating, unlike SetModelo.
    AValue->Configurar();
}

void TNerraPosPrinter::Ativar() {
    if (fsAtivo) return;
    if (Logando()) {
        const char* tipo = nerra::device::EnumName(fsDevice->DeviceType());
        std::string bloco = QuebraLinha + Traco80 + QuebraLinha + "ATIVAR - " + LogTimeStamp(true) +
                            QuebraLinha + "  - Modelo.: " + fsPosPrinterClass->ModeloStr + QuebraLinha +
                            "  - TimeOut: " + std::to_string(fsDevice->TimeOut()) + QuebraLinha +
                            "  - Porta..: " + Porta() + QuebraLinha +
                            "  - Tipo...: " + std::string(tipo ? tipo : "??").substr(2) + QuebraLinha;
        // Serial parameters are logged only for devices that have a serial line.
        if (fsDevice->Capacidades().linhaSerial)
            bloco += "  - Params.: " + fsDevice->ParamsString() + QuebraLinha;
        GravarLog(bloco + Traco80, false, false);
    }
    // Hooks and USB detection run before the port opens, so the detected model and the maker's
    // hooks are in place for Configurar.
    PrepararHookFabricante();
    AplicarDeteccaoUSB(*this);  // a USB printer's model from the identification table

    fsDevice->Ativar();
    fsAtivo = true;
    fsPosPrinterClass->Configurar();
    // A fresh session must be initialised again, and the capabilities are re-read lazily on the
    // next Tem... call.
    fsInicializada = false;
    fsTemGuilhotina = fsTemCheque = fsTemAutenticacao = fsTemMICR = CapacidadeDesconhecida;
}

void TNerraPosPrinter::PrepararHookFabricante() {
    // "DLL" ports: the maker's library adapter and its hooks; any other port clears the hooks.
    AtualizarHookFabricante(*this);
}

void TNerraPosPrinter::Desativar() {
    if (!fsAtivo) return;
    GravarLog(QuebraLinha + Traco80 + QuebraLinha + "DESATIVAR - " + LogTimeStamp(true) + QuebraLinha +
                  Traco80 + QuebraLinha,
              false, false);
    fsDevice->Desativar();
    fsAtivo = false;
    fsInicializada = false;
    fsTemGuilhotina = fsTemCheque = fsTemAutenticacao = fsTemMICR = CapacidadeDesconhecida;
}

// Printing ------------------------------------------------------------------------------------

void TNerraPosPrinter::Imprimir(const Bytes& AString, bool PulaLinha, bool DecodificarTags,
                                bool CodificarPagina, int Copias) {
    // Copied by value: the dialect's line feed is used later for joining, normalising and the
    // final feed.
    const Bytes PL = fsPosPrinterClass->Cmd.PuloDeLinha;
    Bytes texto;
    {
        // Whatever happens here, the buffered receipt is discarded, so it is never printed twice.
        struct TEsvaziar {
            TNerraPosBuffer& b;
            ~TEsvaziar() {
                try {
                    b.Clear();
                } catch (...) {
                }
            }
        } esvaziar{fsBuffer};

        // Without ControlePorta the caller must have activated; with it, the component activates
        // on demand.
        if (!fsControlePorta && !fsAtivo) throw EPosPrinterException("Não está Ativo");
        if (!fsAtivo) Ativar();
        if (fsVerificarImpressora) VerificarStatusAntesDeImprimir();
        size_t tamanho = AString.size();
        // Exact final size: every buffered line plus one line feed each, plus AString.
        for (const std::string& linha : fsBuffer.Linhas()) tamanho += linha.size() + PL.size();
        texto.reserve(tamanho);
        for (const std::string& linha : fsBuffer.Linhas()) {
            // Buffered lines are UTF-8 and are narrowed here; AString is appended afterwards
            // without that conversion.
            AcrescentarUtf8ComoAnsi(linha, texto);
            texto += PL;
        }
    }
    texto += AString;

    if (Logando()) {
        GravarLog("Imprimir, Copias:" + std::to_string(Copias) + ", DecodificarTags:" +
                  (DecodificarTags ? "SIM" : "NAO") + ", TraduzirTags:" + (TraduzirTags() ? "SIM" : "NAO"));
        GravarLog(texto, true);
    }
    // Tags are decoded last, so the binary commands they produce pass through neither the
    // code-page conversion nor the line-feed rewrite.
    if (CodificarPagina) texto = CodificarPaginaDeCodigo(texto);
    NormalizarQuebras(texto, PL);
    if (PulaLinha) texto += PL;
    if (DecodificarTags) texto = DecodificarTagsFormatacao(texto);
    // Copias of 0 or less sends nothing. Only the first copy can receive the initialise prefix,
    // because EnviarStringDevice marks the session initialised.
    for (int i = 0; i < Copias; ++i) EnviarStringDevice(texto);
}

void TNerraPosPrinter::VerificarStatusAntesDeImprimir() {
    // One status read; the checks run in order and the first flag found decides the error raised.
    const TNerraPosPrinterStatus status = LerStatusImpressora(1);
    if (status.Contem(stTampaAberta)) throw EPosPrinterException("Impressora com Tampa Aberta");
    if (status.Contem(stSemPapel)) throw EPosPrinterException("Impressora Sem Papel");
    if (status.Contem(stOffLine)) throw EPosPrinterException("Impressora Desligada");
    if (status.Contem(stErro)) throw EPosPrinterException("Impressora em Erro");
}

Bytes TNerraPosPrinter::CodificarPaginaDeCodigo(const Bytes& ATexto) const {
    return nerra::posprinter::CodificarPaginaDeCodigo(ATexto, fsPaginaDeCodigo);
}

Bytes TNerraPosPrinter::DecodificarTagsFormatacao(const Bytes& AString) {
    Bytes texto = AString;
    // The dialect may rewrite the text before and after the generic tag decoding.
    fsPosPrinterClass->AntesDecodificar(texto);
    texto = fsTagProcessor->DecodificarTagsFormatacao(texto);
    fsPosPrinterClass->DepoisDecodificar(texto);
    return texto;
}

void TNerraPosPrinter::AbrirDevice() {
    if (fsDevice->Ativo()) return;
    GravarLog("Ativando a porta: " + Porta());
    fsDevice->Ativar();
}

void TNerraPosPrinter::FecharDeviceControlePorta() {
    if (!fsControlePorta) return;
    GravarLog("Desativando a porta: " + Porta());
    fsDevice->Desativar();
    // Devices that lose their state when closed need the initialise command again on the next
    // send.
    if (!fsDevice->Capacidades().mantemEstado)
        fsInicializada = false;  // a reopened printer may have been reset
}

void TNerraPosPrinter::EnviarStringDevice(Bytes AString) {
    if (AString.empty()) return;
    AbrirDevice();
    if (!fsInicializada) {
        const Bytes inicializa = fsPosPrinterClass->ComandoInicializa();
        // No command to send, or one already inside the text, counts as initialised. The reset
        // command alone is sent bare and leaves the flag false, so that Zerar can initialise next.
        if (inicializa.empty() || AString.find(inicializa) != Bytes::npos) {
            fsInicializada = true;
        } else if (AString != fsPosPrinterClass->Cmd.Zera) {
            GravarLog("EnviarStringDevice - Inicializando: " + inicializa, true);
            AString = inicializa + AString;
            fsInicializada = true;
        }
    }
    bool tratado = false;
    // The handler can take over the sending by setting tratado; the device is then not written.
    if (OnEnviarStringDevice) OnEnviarStringDevice(AString, tratado);
    try {
        if (tratado) {
            GravarLog("OnEnviarStringDevice(" + AString + ")", true);
        } else {
            GravarLog("EnviarStringDevice(" + AString + ")", true);
            fsDevice->EnviaString(AString);
        }
    } catch (...) {
        FecharDeviceControlePorta();
        throw;
    }
    FecharDeviceControlePorta();
}

void TNerraPosPrinter::ImprimirCmd(const Bytes& AString) {
    // Pending buffered text is printed first, so the command lands after it on paper.
    if (fsBuffer.Count() > 0) Imprimir();
    if (!AString.empty()) EnviarStringDevice(AString);
}

void TNerraPosPrinter::Zerar() {
    GravarLog("Zerar");
    ImprimirCmd(fsPosPrinterClass->Cmd.Zera);
    // Clearing the flag before Inicializar means its own send is recognised as the initialisation;
    // the fonts are also reset to match the printer.
    fsInicializada = false;
    ZerarFontes();
    Inicializar();
}

void TNerraPosPrinter::Inicializar() {
    GravarLog("Inicializar");
    ImprimirCmd(fsPosPrinterClass->ComandoInicializa());
    fsInicializada = true;
}

void TNerraPosPrinter::Reset() {
    GravarLog("Reset");
    ImprimirCmd(fsPosPrinterClass->Cmd.Zera);
    // Like Zerar but without initialising; the next send adds the initialise prefix.
    fsInicializada = false;
    ZerarFontes();
}

void TNerraPosPrinter::PularLinhas(int NumLinhas) {
    GravarLog("PularLinhas(" + std::to_string(NumLinhas) + ")");
    // 0 means the configured spacing between receipts.
    ImprimirCmd(fsPosPrinterClass->ComandoPuloLinhas(NumLinhas == 0 ? fsLinhasEntreCupons : NumLinhas));
}

void TNerraPosPrinter::CortarPapel(bool Parcial) {
    GravarLog(std::string("CortarPapel(") + (Parcial ? "Parcial" : "Total") + ")");
    const TNerraPosComandos& cmd = fsPosPrinterClass->Cmd;
    ImprimirCmd(Parcial ? cmd.CorteParcial : cmd.CorteTotal);
    // Waits for the cutter mechanism before any further command.
    std::this_thread::sleep_for(std::chrono::milliseconds(PausaMecanismoMs));
}

void TNerraPosPrinter::AbrirGaveta(int NumGaveta) {
    GravarLog("AbrirGaveta");
    ImprimirCmd(fsPosPrinterClass->ComandoGaveta(NumGaveta));
    std::this_thread::sleep_for(std::chrono::milliseconds(PausaMecanismoMs));
}

void TNerraPosPrinter::ImprimirTags() {
    std::vector<std::string> linhas;
    RetornarTags(linhas, true);
    // Ignore tags around the list print the tag names literally; the list is then cut. Pending
    // buffer lines are replaced, not kept.
    linhas.insert(linhas.begin(), "</zera><c><ignorar_tags>");
    linhas.push_back("</ignorar_tags>");
    linhas.push_back("</corte_total>");
    fsBuffer.SetLinhas(std::move(linhas));
    Imprimir();
}

void TNerraPosPrinter::ImprimirLogo(int AKC1, int AKC2, int AFatorX, int AFatorY) {
    GravarLog("ImprimirLogo(" + std::to_string(AKC1) + ", " + std::to_string(AKC2) + ", " +
              std::to_string(AFatorX) + ", " + std::to_string(AFatorY) + ")");
    // A negative argument keeps the stored logo setting.
    if (AKC1 >= 0) fsConfigLogo.SetKeyCode1(static_cast<uint8_t>(AKC1));
    if (AKC2 >= 0) fsConfigLogo.SetKeyCode2(static_cast<uint8_t>(AKC2));
    if (AFatorX >= 0) fsConfigLogo.SetFatorX(static_cast<uint8_t>(AFatorX));
    if (AFatorY >= 0) fsConfigLogo.SetFatorY(static_cast<uint8_t>(AFatorY));
    ImprimirCmd(fsPosPrinterClass->ComandoLogo());
}

void TNerraPosPrinter::RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda) const {
    fsTagProcessor->RetornarTags(AStringList, IncluiAjuda);
}

void TNerraPosPrinter::AoMudarBuffer() {
    // 0 or negative disables automatic flushing. With fsLinhasBuffer at 10, the eleventh line
    // added prints the buffer.
    if (fsLinhasBuffer <= 0 || fsBuffer.Count() <= static_cast<size_t>(fsLinhasBuffer)) return;
    GravarLog("Esvaziando Buffer: " + std::to_string(fsBuffer.Count()) + " linhas");
    Imprimir();
}

// Status and information ------------------------------------------------------------------------

bool TNerraPosPrinter::PodeLerDaPorta() const {
    return fsDevice->Capacidades().leRespostas;
}

TNerraPosPrinterStatus TNerraPosPrinter::LerStatusImpressora(int Tentativas) {
    // Fewer than two attempts means one.
    const int n = Tentativas < 2 ? 1 : Tentativas;
    GravarLog("LerStatusImpressora( " + std::to_string(n) + " )");
    TNerraPosPrinterStatus status;
    if (!PodeLerDaPorta()) {
        // Ports that cannot read return only the write-only flag, without touching the device.
        status = {stApenasEscrita};
    } else {
        TRestauraAtivo restaura(*this);
        Ativar();
        AbrirDevice();
        for (int i = 0; i < n; ++i) {
            // Each attempt starts empty, so flags from a failed read don't carry over; retrying
            // stops at the first read without a read error.
            status = {};
            fsPosPrinterClass->LerStatus(status);
            if (!status.Contem(stErroLeitura)) break;
        }
        // Drawers wired with an inverted sensor have their open flag flipped here.
        if (fsConfigGaveta.SinalInvertido()) status.Inverter(stGavetaAberta);
    }
    if (Logando()) {
        std::string nomes = "   ";
        // Lists every flag from stErro to stBOF that is set.
        for (int s = stErro; s <= stBOF; ++s)
            if (status.Contem(static_cast<TNerraPosTipoStatus>(s)))
                nomes += std::string(EnumName(static_cast<TNerraPosTipoStatus>(s))) + ", ";
        GravarLog(nomes);
    }
    return status;
}

std::string TNerraPosPrinter::LerInfoImpressora() {
    if (!PodeLerDaPorta()) {
        const char* tipo = nerra::device::EnumName(fsDevice->DeviceType());
        throw EPosPrinterException(std::string("Leitura de Informações não disponível na porta: ") +
                                   (tipo ? tipo : ""));
    }
    // Reading requires an open port; the previous activation is restored when the function returns
    // or throws.
    TRestauraAtivo restaura(*this);
    Ativar();
    AbrirDevice();
    return fsPosPrinterClass->LerInfo();
}

void TNerraPosPrinter::LerCapacidades() {
    if (!PodeLerDaPorta()) {
        // Marks the capabilities unreadable, distinct from unknown, so they are not asked for
        // again.
        fsTemGuilhotina = fsTemCheque = fsTemAutenticacao = fsTemMICR = CapacidadeIlegivel;
        return;
    }
    const std::string info = LerInfoImpressora();
    // Keys missing from the answer stay 0 rather than unknown, so one read answers all four.
    fsTemGuilhotina = fsTemCheque = fsTemAutenticacao = fsTemMICR = 0;
    size_t ini = 0;
    while (ini < info.size()) {
        size_t fim = info.find_first_of("\r\n", ini);
        if (fim == std::string::npos) fim = info.size();
        const std::string linha = info.substr(ini, fim - ini);
        // CR LF leaves an empty line between the two characters; it has no '=' and is skipped.
        ini = fim + 1;
        const size_t igual = linha.find('=');
        if (igual == std::string::npos) continue;
        const std::string chave = linha.substr(0, igual);
        int valor = 0;
        try {
            // A value that is not a number counts as 0.
            valor = std::stoi(linha.substr(igual + 1));
        } catch (...) {
        }
        if (chave == "Guilhotina")
            fsTemGuilhotina = valor;
        else if (chave == "Cheque")
            fsTemCheque = valor;
        else if (chave == "Autenticacao")
            fsTemAutenticacao = valor;
        else if (chave == " MICR")
            fsTemMICR = valor;
    }
}

int TNerraPosPrinter::TemGuilhotina() {
    // Read lazily; the values are cached until Ativar or Desativar marks them unknown again.
    if (fsTemGuilhotina == CapacidadeDesconhecida) LerCapacidades();
    return fsTemGuilhotina;
}

int TNerraPosPrinter::TemCheque() {
    if (fsTemCheque == CapacidadeDesconhecida) LerCapacidades();
    return fsTemCheque;
}

int TNerraPosPrinter::TemAutenticacao() {
    if (fsTemAutenticacao == CapacidadeDesconhecida) LerCapacidades();
    return fsTemAutenticacao;
}

int TNerraPosPrinter::TemMICR() {
    if (fsTemMICR == CapacidadeDesconhecida) LerCapacidades();
    return fsTemMICR;
}

// Input is flushed first, so only this command's answer is read. The timeout and the send interval
// are changed for this exchange only and are restored whether the exchange throws or not.
Bytes TNerraPosPrinter::TxRx(const Bytes& ACmd, uint8_t BytesToRead, int ATimeOut, bool WaitForTerminator) {
    fsDevice->Limpar();
    GravarLog("TX -> " + ACmd, true);
    const int timeOutAnterior = fsDevice->TimeOutMilissegundos();
    const int intervaloAnterior = fsDevice->SendBytesInterval();
    fsDevice->SetTimeOutMilissegundos(ATimeOut);
    fsDevice->SetSendBytesInterval(0);
    Bytes resposta;
    try {
        fsDevice->EnviaString(ACmd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // let the printer answer
        // With WaitForTerminator, BytesToRead is used as the terminating byte: 13 reads up to a
        // byte 13. Otherwise it is the exact count of bytes to read.
        resposta = WaitForTerminator
                       ? fsDevice->LeString(ATimeOut, 0, Bytes(1, static_cast<char>(BytesToRead)))
                       : fsDevice->LeString(ATimeOut, BytesToRead, "");
    } catch (...) {
        fsDevice->SetTimeOutMilissegundos(timeOutAnterior);
        fsDevice->SetSendBytesInterval(intervaloAnterior);
        throw;
    }
    fsDevice->SetTimeOutMilissegundos(timeOutAnterior);
    fsDevice->SetSendBytesInterval(intervaloAnterior);
    GravarLog("RX <- " + resposta, true);
    return resposta;
}

// Layout helpers -------------------------------------------------------------------------------

int TNerraPosPrinter::ColunasFonteCondensada() const {
    const double razao = fsPosPrinterClass->RazaoColunaFonte.Condensada;
    // Normal columns are divided by the ratio, so 48 columns at a ratio of 0.75 give 64. A ratio
    // of zero or less keeps the normal count.
    return razao > 0 ? static_cast<int>(fsColunasFonteNormal / razao) : fsColunasFonteNormal;
}

int TNerraPosPrinter::ColunasFonteExpandida() const {
    const double razao = fsPosPrinterClass->RazaoColunaFonte.Expandida;
    return razao > 0 ? static_cast<int>(fsColunasFonteNormal / razao) : fsColunasFonteNormal;
}

int TNerraPosPrinter::Colunas() const {
    // Condensed wins when both flags are set.
    if (fsFonteStatus.Contem(ftCondensado)) return ColunasFonteCondensada();
    if (fsFonteStatus.Contem(ftExpandido)) return ColunasFonteExpandida();
    return fsColunasFonteNormal;
}

int TNerraPosPrinter::CalcularAlturaTexto(int ALinhas) const {
    // Spacing 0 stands for 60. For example, 3 lines at spacing 30 give 3 × 32 = 96.
    return ALinhas * ((fsEspacoEntreLinhas == 0 ? 60 : fsEspacoEntreLinhas) + 2);
}

int TNerraPosPrinter::CalcularLinhasAltura(int AAltura) const {
    // Inverse of the above with rounding: 96 at spacing 30 gives 96 / 32 = 3.
    return static_cast<int>(std::nearbyint(static_cast<double>(AAltura) / (fsEspacoEntreLinhas + 2)));
}

int TNerraPosPrinter::CalcularAlturaQRCodeAlfaNumM(const Bytes& QRCodeData) {
    const size_t n = QRCodeData.size();
    struct TFaixa {
        size_t limite;
        bool inclusivo;
        int altura;
    };
    static constexpr TFaixa faixas[] = {
        {20, false, 248},  {38, false, 280},  {60, true, 312},   {90, false, 344},  {122, false, 376},
        {154, false, 408}, {178, false, 440}, {220, true, 472},  {262, false, 504}, {310, true, 536},
        {366, false, 568}, {419, false, 600}, {483, false, 632}, {528, false, 664}, {600, false, 696}};
    for (const TFaixa& f : faixas)
        if (f.inclusivo ? n <= f.limite : n < f.limite) return f.altura;
    throw EPosPrinterException("QRCode muito grande");
}

std::string TNerraPosPrinter::ConfigurarRegiaoModoPagina(int AEsquerda, int ATopo, int ALargura,
                                                         int AAltura) const {
    auto tag = [](const std::string& nome, int valor) {
        return "<" + nome + ">" + std::to_string(valor) + "</" + nome + ">";
    };
    // Returns page-mode tags with the current line spacing, closed by the configure tag, ready for
    // the tag processor.
    return tag("mp_esquerda", AEsquerda) + tag("mp_topo", ATopo) + tag("mp_altura", AAltura) +
           tag("mp_largura", ALargura) + tag("mp_espaco", fsEspacoEntreLinhas) + "</mp_configurar>";
}

// Log ------------------------------------------------------------------------------------------

void TNerraPosPrinter::GravarLog(const std::string& AString, bool Traduz, bool AdicionaTempo) {
    if (!Logando()) return;
    // Traduz makes unprintable bytes readable in the log.
    std::string linha = Traduz ? nerra::TranslateUnprintable(AString) : AString;
    bool tratado = false;
    // The handler receives the line without a timestamp and can suppress file writing; with no log
    // file set nothing more is written.
    if (OnGravarLog) OnGravarLog(linha, tratado);
    if (tratado || fsArqLOG.empty()) return;
    if (AdicionaTempo) linha = "-- " + LogTimeStamp() + " - " + linha;
    nerra::WriteLog(fsArqLOG, linha);
}

}  // namespace nerra::posprinter

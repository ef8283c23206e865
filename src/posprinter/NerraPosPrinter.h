#pragma once
// TNerraPosPrinter: prints receipts written in the tag language on thermal receipt printers.
// A caller fills Buffer with text lines (UTF-8) and calls Imprimir; the component joins the lines,
// converts them to the printer's code page, replaces the tags by the chosen dialect's commands,
// puts the initialisation sequence in front when the printer has not had it yet, and writes the
// result to its device port in one write per copy. One thread at a time.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/NerraDevice.h"
#include "posprinter/NerraPosPrinterClass.h"
#include "posprinter/NerraPosTypes.h"
#include "posprinter/NerraTagProcessor.h"

namespace nerra::posprinter {

// The receipt lines. Every change is reported, so the printer can flush itself (LinhasBuffer).
class TNerraPosBuffer {
public:
    size_t Count() const { return fLinhas.size(); }
    bool empty() const { return fLinhas.empty(); }
    const std::string& operator[](size_t i) const { return fLinhas.at(i); }
    const std::vector<std::string>& Linhas() const { return fLinhas; }

    void Add(const std::string& ALinha);
    void Insert(size_t AIndex, const std::string& ALinha);
    void Clear();
    // Replaces the lines by the text cut at CR LF, CR or LF; a final line break adds no line.
    void SetText(const std::string& AText);
    void SetLinhas(std::vector<std::string> ALinhas);

    std::function<void()> OnChange;

private:
    void Mudou() {
        if (OnChange) OnChange();
    }
    std::vector<std::string> fLinhas;
};

class TNerraPosPrinter {
public:
    using TOnGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;
    using TOnEnviarStringDevice = std::function<void(const Bytes& AString, bool& Tratado)>;

    static constexpr int ColunasFonteNormalPadrao = 48;
    static constexpr int CapacidadeDesconhecida = -2;
    static constexpr int CapacidadeIlegivel = -1;
    static constexpr int PausaMecanismoMs = 500;  // after a cut or a drawer pulse

    TNerraPosPrinter();
    ~TNerraPosPrinter();
    TNerraPosPrinter(const TNerraPosPrinter&) = delete;
    TNerraPosPrinter& operator=(const TNerraPosPrinter&) = delete;

    // Model and port --------------------------------------------------------------------
    TNerraPosPrinterModelo Modelo() const { return fsModelo; }
    void SetModelo(TNerraPosPrinterModelo AValue);
    TNerraPosPrinterClass* ModeloExterno() const { return fsModeloExterno; }
    void SetModeloExterno(TNerraPosPrinterClass* AValue);  // not owned
    TNerraPosPrinterClass& PosPrinterClass() const { return *fsPosPrinterClass; }
    const std::string& Porta() const { return fsDevice->Porta(); }
    void SetPorta(const std::string& AValue) { fsDevice->SetPorta(AValue); }
    nerra::device::TNerraDevice& Device() const { return *fsDevice; }

    // Settings ---------------------------------------------------------------------------
    TNerraPosPaginaCodigo PaginaDeCodigo() const { return fsPaginaDeCodigo; }
    void SetPaginaDeCodigo(TNerraPosPaginaCodigo AValue) { fsPaginaDeCodigo = AValue; }
    int ColunasFonteNormal() const { return fsColunasFonteNormal; }
    void SetColunasFonteNormal(int AValue) { fsColunasFonteNormal = AValue; }
    uint8_t EspacoEntreLinhas() const { return fsEspacoEntreLinhas; }
    void SetEspacoEntreLinhas(uint8_t AValue) { fsEspacoEntreLinhas = AValue; }
    TNerraECFConfigBarras& ConfigBarras() { return fsConfigBarras; }
    TNerraConfigQRCode& ConfigQRCode() { return fsConfigQRCode; }
    TNerraConfigLogo& ConfigLogo() { return fsConfigLogo; }
    TNerraConfigGaveta& ConfigGaveta() { return fsConfigGaveta; }
    TNerraConfigModoPagina& ConfigModoPagina() { return fsConfigModoPagina; }
    int LinhasEntreCupons() const { return fsLinhasEntreCupons; }
    void SetLinhasEntreCupons(int AValue) { fsLinhasEntreCupons = AValue; }
    bool CortaPapel() const { return fsCortaPapel; }
    void SetCortaPapel(bool AValue) { fsCortaPapel = AValue; }
    TNerraPosTipoCorte TipoCorte() const { return fsTipoCorte; }
    void SetTipoCorte(TNerraPosTipoCorte AValue) { fsTipoCorte = AValue; }
    bool TraduzirTags() const { return fsTagProcessor->TraduzirTags(); }
    void SetTraduzirTags(bool AValue) { fsTagProcessor->SetTraduzirTags(AValue); }
    bool IgnorarTags() const { return fsTagProcessor->IgnorarTags(); }
    void SetIgnorarTags(bool AValue) { fsTagProcessor->SetIgnorarTags(AValue); }
    int LinhasBuffer() const { return fsLinhasBuffer; }
    void SetLinhasBuffer(int AValue) { fsLinhasBuffer = AValue; }
    bool ControlePorta() const { return fsControlePorta; }
    void SetControlePorta(bool AValue) { fsControlePorta = AValue; }
    bool VerificarImpressora() const { return fsVerificarImpressora; }
    void SetVerificarImpressora(bool AValue) { fsVerificarImpressora = AValue; }
    const std::string& ArqLOG() const { return fsArqLOG; }
    void SetArqLOG(const std::string& AValue) { fsArqLOG = AValue; }

    TOnGravarLog OnGravarLog;
    TOnEnviarStringDevice OnEnviarStringDevice;

    // Run-time state ---------------------------------------------------------------------
    bool Ativo() const { return fsAtivo; }
    void SetAtivo(bool AValue) { AValue ? Ativar() : Desativar(); }
    void Ativar();
    void Desativar();
    TNerraPosBuffer& Buffer() { return fsBuffer; }
    int Colunas() const;
    int ColunasFonteCondensada() const;
    int ColunasFonteExpandida() const;
    TNerraPosFonte& FonteStatus() { return fsFonteStatus; }
    const TNerraPosFonte& FonteStatus() const { return fsFonteStatus; }
    TNerraPosTipoAlinhamento Alinhamento() const { return fsAlinhamento; }
    bool Inicializada() const { return fsInicializada; }
    bool ModoPagina() const { return fsModoPagina; }
    int TemGuilhotina();
    int TemCheque();
    int TemAutenticacao();
    int TemMICR();
    int CapacidadeCheque() const { return fsTemCheque; }  // as known now, without reading
    TNerraTagProcessor& TagProcessor() { return *fsTagProcessor; }
    const std::vector<std::string>& TagsNaoSuportadas() const { return fsPosPrinterClass->TagsNaoSuportadas; }

    // Printing ---------------------------------------------------------------------------
    void Imprimir(const Bytes& AString = "", bool PulaLinha = false, bool DecodificarTags = true,
                  bool CodificarPagina = true, int Copias = 1);
    void ImprimirLinha(const Bytes& AString) { Imprimir(AString, true, true, true, 1); }
    void ImprimirCmd(const Bytes& AString);
    void Zerar();
    void Inicializar();
    void Reset();
    void PularLinhas(int NumLinhas = 0);
    void CortarPapel(bool Parcial = false);
    void AbrirGaveta(int NumGaveta = 1);
    void ImprimirTags();
    // Prints the logo stored in the printer; non-negative arguments are stored in ConfigLogo first.
    void ImprimirLogo(int AKC1 = -1, int AKC2 = -1, int AFatorX = -1, int AFatorY = -1);
    // Pictures: a file (monochrome BMP, PNG, JPEG, GIF), picture bytes, or a ready raster.
    void ImprimirImagemArquivo(const std::string& APath);
    void ImprimirImagemStream(const Bytes& AStream);
    void ImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight);
    void RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda = true) const;

    // Status and information -------------------------------------------------------------
    TNerraPosPrinterStatus LerStatusImpressora(int Tentativas = 1);
    std::string LerInfoImpressora();
    bool PodeLerDaPorta() const;
    Bytes TxRx(const Bytes& ACmd, uint8_t BytesToRead = 1, int ATimeOut = 500,
               bool WaitForTerminator = false);

    // Layout helpers (no printer access) --------------------------------------------------
    int CalcularAlturaTexto(int ALinhas) const;
    int CalcularLinhasAltura(int AAltura) const;
    static int CalcularAlturaQRCodeAlfaNumM(const Bytes& QRCodeData);
    std::string ConfigurarRegiaoModoPagina(int AEsquerda, int ATopo, int ALargura, int AAltura) const;

    // The stages of Imprimir, public for callers that need one of them alone.
    Bytes CodificarPaginaDeCodigo(const Bytes& ATexto) const;
    Bytes DecodificarTagsFormatacao(const Bytes& AString);
    // The "<bmp>" block: a picture given as an ASCII drawing, Base64 BMP or file name.
    Bytes ProcessarComandoBMP(const Bytes& AConteudo);

    void GravarLog(const std::string& AString, bool Traduz = false, bool AdicionaTempo = true);
    bool Logando() const { return OnGravarLog || !fsArqLOG.empty(); }

private:
    void EnviarStringDevice(Bytes AString);
    // Ativar's step for makers' libraries: sets up the hook for "DLL" ports, clears it otherwise.
    void PrepararHookFabricante();
    void VerificarStatusAntesDeImprimir();
    void LerCapacidades();
    void LiberarPosPrinterClass();
    void AoMudarBuffer();
    void RegistrarTags();
    Bytes DoTraduzirTag(const std::string& ATag);
    Bytes DoTraduzirTagBloco(const std::string& ATag, const Bytes& ABloco);
    Bytes TraduzirTagPadrao(const std::string& ATag);
    Bytes TraduzirTagBlocoPadrao(const std::string& ATag, const Bytes& ABloco);
    Bytes ComandoCorte(bool Parcial);
    void ZerarFontes();
    void AbrirDevice();
    void FecharDeviceControlePorta();

    std::unique_ptr<nerra::device::TNerraDevice> fsDevice;
    std::unique_ptr<TNerraPosPrinterClass> fsPosPrinterClassProprio;  // the set we created
    TNerraPosPrinterClass* fsPosPrinterClass = nullptr;               // the active set
    TNerraPosPrinterClass* fsModeloExterno = nullptr;
    std::unique_ptr<TNerraTagProcessor> fsTagProcessor;
    TNerraPosBuffer fsBuffer;

    TNerraPosPrinterModelo fsModelo = ppTexto;
    TNerraPosPaginaCodigo fsPaginaDeCodigo = pc850;
    int fsColunasFonteNormal = ColunasFonteNormalPadrao;
    uint8_t fsEspacoEntreLinhas = 0;
    TNerraECFConfigBarras fsConfigBarras;
    TNerraConfigQRCode fsConfigQRCode;
    TNerraConfigLogo fsConfigLogo;
    TNerraConfigGaveta fsConfigGaveta;
    TNerraConfigModoPagina fsConfigModoPagina;
    int fsLinhasEntreCupons = 0;
    bool fsCortaPapel = true;
    TNerraPosTipoCorte fsTipoCorte = ctTotal;
    int fsLinhasBuffer = 0;
    bool fsControlePorta = false;
    bool fsVerificarImpressora = false;
    std::string fsArqLOG;

    bool fsAtivo = false;
    TNerraPosFonte fsFonteStatus{ftNormal};
    TNerraPosTipoAlinhamento fsAlinhamento = alEsquerda;
    bool fsInicializada = false;
    bool fsModoPagina = false;
    int fsTemGuilhotina = CapacidadeDesconhecida;
    int fsTemCheque = CapacidadeDesconhecida;
    int fsTemAutenticacao = CapacidadeDesconhecida;
    int fsTemMICR = CapacidadeDesconhecida;
};

}  // namespace nerra::posprinter

#pragma once
// The command-set interface every printer dialect fills, with the plain-text behaviour (model
// ppTexto). A dialect is data first: its fixed commands sit in one TNerraPosComandos table, and
// the class overrides only the commands it has to compute (fonts, bar codes, QR codes, ...).
#include <string>
#include <string_view>
#include <vector>

#include "posprinter/NerraPosTypes.h"

namespace nerra::posprinter {

class TNerraPosPrinter;

// A dialect's fixed commands. An empty entry means the dialect has no such command, and the tag
// that would use it produces nothing.
struct TNerraPosComandos {
    Bytes Beep;
    Bytes AlinhadoCentro;
    Bytes AlinhadoDireita;
    Bytes AlinhadoEsquerda;
    Bytes CorteParcial;
    Bytes DesligaAlturaDupla;
    Bytes DesligaInvertido;
    Bytes DesligaModoPagina;
    Bytes EspacoEntreLinhasPadrao;
    Bytes ImprimePagina;
    Bytes LigaAlturaDupla;
    Bytes LigaInvertido;
    Bytes FonteNormal;
    Bytes LigaCondensado;
    Bytes CorteTotal;
    Bytes EspacoEntreLinhas;  // prefix; the spacing byte follows
    Bytes LigaExpandido;
    Bytes DesligaCondensado;
    Bytes DesligaExpandido;
    Bytes DesligaItalico;
    Bytes DesligaNegrito;
    Bytes DesligaSublinhado;
    Bytes FonteA;
    Bytes FonteB;
    Bytes LigaItalico;
    Bytes LigaModoPagina;
    Bytes LigaNegrito;
    Bytes LigaSublinhado;
    Bytes PuloDeLinha = "\x0A";
    Bytes PuloDePagina = "\x0C";
    Bytes Zera;

    // Everything empty but the line and page feeds: the plain-text table.
    void Clear() { *this = TNerraPosComandos{}; }
};

// How many columns the condensed and expanded fonts hold, relative to the normal font.
struct TNerraPosRazaoColunaFonte {
    double Condensada = 0.75;
    double Expandida = 2.0;
};

struct TNerraPonto {
    int X = 0;
    int Y = 0;
};

class TNerraPosPrinterClass {
public:
    explicit TNerraPosPrinterClass(TNerraPosPrinter& AOwner);
    virtual ~TNerraPosPrinterClass() = default;
    TNerraPosPrinterClass(const TNerraPosPrinterClass&) = delete;
    TNerraPosPrinterClass& operator=(const TNerraPosPrinterClass&) = delete;

    TNerraPosComandos Cmd;
    TNerraPosRazaoColunaFonte RazaoColunaFonte;
    std::vector<std::string> TagsNaoSuportadas;  // informative only; decoding never consults it
    std::string ModeloStr = "Texto";

    // Hooks around tag decoding; no dialect here needs them.
    virtual void AntesDecodificar(Bytes& ABinaryString) {}
    virtual void AdicionarBlocoResposta(std::string_view ConteudoBloco) {}
    virtual void DepoisDecodificar(Bytes& ABinaryString) {}
    // A dialect may translate a tag or block itself; false leaves it to the component.
    virtual bool TraduzirTag(const std::string& ATag, Bytes& TagTraduzida) { return false; }
    virtual bool TraduzirTagBloco(const std::string& ATag, const Bytes& ConteudoBloco,
                                  Bytes& BlocoTraduzido) {
        return false;
    }

    virtual Bytes ComandoCodBarras(const std::string& ATag, const Bytes& ACodigo) { return ACodigo; }
    virtual Bytes ComandoQrCode(const Bytes& ACodigo) { return ACodigo; }
    virtual Bytes ComandoEspacoEntreLinhas(uint8_t Espacos);
    virtual Bytes ComandoPaginaCodigo(TNerraPosPaginaCodigo APagCodigo) { return {}; }
    virtual Bytes ComandoGaveta(int NumGaveta) { return {}; }
    virtual Bytes ComandoInicializa();
    virtual Bytes ComandoPuloLinhas(int NumLinhas);
    virtual Bytes ComandoFonte(TNerraPosTipoFonte TipoFonte, bool Ligar);
    virtual Bytes ComandoConfiguraModoPagina() { return {}; }
    virtual Bytes ComandoPosicionaModoPagina(TNerraPonto APoint) { return {}; }
    // Called at every activation. The base drops the component's write handler, so a handler set
    // for one printer does not silently swallow the next one's output.
    virtual void Configurar();
    virtual void LerStatus(TNerraPosPrinterStatus& AStatus) {}
    virtual std::string LerInfo() { return {}; }

    // Images and stored logos. Printing pictures from "<bmp>" blocks builds on these.
    virtual Bytes ComandoImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) {
        return {};
    }
    virtual Bytes ComandoLogo() { return {}; }
    virtual Bytes ComandoGravarLogoRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) { return {}; }
    virtual Bytes ComandoApagarLogo() { return {}; }

    // Cheques and MICR are not driven by this program; the dialects here have no such commands.

    TNerraPosPrinter& PosPrinter() const { return fpPosPrinter; }

protected:
    TNerraPosPrinter& fpPosPrinter;
};

}  // namespace nerra::posprinter

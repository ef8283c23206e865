/*
 * Daruma commands come from their own byte table rather than ESC/POS, with ESC b bar codes, ESC
 * 0x81 QR codes and ENQ-based status. When the port answers at once, Configurar asks for the
 * column count and model, sends ESC 0xC6 with the condensed switch for that model, and sets the
 * configured flag. ComandoInicializa sends the older-model configuration itself whenever that has
 * not happened. The condensed-column ratio set in the constructor is replaced by Configurar
 * according to the model.
 */
#include "posprinter/NerraEscDaruma.h"

#include <algorithm>

#include "posprinter/NerraPosComandoUtil.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

using util::B;
using util::Bit;

namespace {

TNerraPosComandos ComandosDaruma() {
    TNerraPosComandos c;
    c.Zera = B({0x1B, 0x40});
    c.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
    c.EspacoEntreLinhas = B({0x1B, 0x33});
    // ESC ! 0 is followed by DC2, the same byte as DesligaCondensado, so normal font also leaves
    // condensed mode.
    c.FonteNormal = B({0x1B, 0x21, 0x00, 0x12});
    c.FonteA = B({0x14});
    c.FonteB = B({0x1B, 0x0F});
    c.LigaNegrito = B({0x1B, 0x45});
    c.DesligaNegrito = B({0x1B, 0x46});
    c.LigaExpandido = B({0x1B, 0x57, 0x01});
    c.DesligaExpandido = B({0x1B, 0x57, 0x00});
    c.LigaAlturaDupla = B({0x1B, 0x77, 0x01});
    c.DesligaAlturaDupla = B({0x1B, 0x77, 0x00});
    c.LigaSublinhado = B({0x1B, 0x2D, 0x01});
    c.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
    c.LigaItalico = B({0x1B, 0x34, 0x01});
    c.DesligaItalico = B({0x1B, 0x34, 0x00});
    c.LigaCondensado = B({0x1B, 0x0F});
    c.DesligaCondensado = B({0x12});
    c.AlinhadoEsquerda = B({0x1B, 0x6A, 0x00});
    c.AlinhadoCentro = B({0x1B, 0x6A, 0x01});
    c.AlinhadoDireita = B({0x1B, 0x6A, 0x02});
    // The same command serves for both total and partial cuts.
    c.CorteTotal = B({0x1B, 0x6D});
    c.CorteParcial = B({0x1B, 0x6D});
    c.Beep = B({0x07});
    return c;
}

// Newer models get 0.75 in Configurar instead, so 48 columns give 64.
constexpr double RazaoCondensadaAntiga = 0.8421;  // models up to 20000: 48 columns give 57

struct TTipoCodBarrasDaruma {
    const char* tag;
    int tipo;
};

// All four Code 128 tags map to type 5, and the printer gets no subset prefix.
constexpr TTipoCodBarrasDaruma tiposCodBarras[] = {
    {"<ean13>", 0x01},    {"<ean8>", 0x02},     {"<std>", 0x03},      {"<inter>", 0x04},  {"<code128>", 0x05},
    {"<code128a>", 0x05}, {"<code128b>", 0x05}, {"<code128c>", 0x05}, {"<code39>", 0x06}, {"<code93>", 0x07},
    {"<upca>", 0x08},     {"<codabar>", 0x09},  {"<msi>", 0x0A},      {"<code11>", 0x0B},
};

// "Chave=valor" lines of LerInfo; empty when the key is missing.
std::string ValorChave(const std::string& AInfo, const std::string& AChave) {
    // The key must be at the start of the text or right after a newline, so it never matches the
    // tail of a longer key. A match at the very start wins; otherwise the last line with the key
    // is used. For "Fabricante=Daruma\r\nModelo=21000\r\n" and "Modelo" the result is "21000", and
    // without a line end the value runs to the end of the text.
    const std::string procura = AChave + "=";
    size_t pos = AInfo.rfind("\n" + procura);
    if (AInfo.compare(0, procura.size(), procura) == 0)
        pos = 0;
    else if (pos == std::string::npos)
        return {};
    else
        ++pos;
    const size_t ini = pos + procura.size();
    return nerra::Trim(AInfo.substr(ini, AInfo.find_first_of("\r\n", ini) - ini));
}

int Inteiro(const std::string& s, int APadrao) {
    try {
        // std::stoi reads leading digits ("21000 x" gives 21000) and throws on empty, non-numeric
        // or out-of-range text, and every one of those cases returns APadrao.
        return std::stoi(s);
    } catch (...) {
        return APadrao;
    }
}

}  // namespace

TNerraEscDaruma::TNerraEscDaruma(TNerraPosPrinter& AOwner) : TNerraPosPrinterClass(AOwner) {
    Cmd = ComandosDaruma();
    RazaoColunaFonte.Condensada = RazaoCondensadaAntiga;
    ModeloStr = "EscDaruma";
    TagsNaoSuportadas = {"<code128c>", "<mp>"};
}

Bytes TNerraEscDaruma::ComandoConfiguracao(char ACondensado) {
    // This is a fixed 42-byte frame: two command bytes, 30 fillers, the switch, then nine fillers.
    return B({0x1B, 0xC6}) + Bytes(30, 'X') + ACondensado + Bytes(9, 'X');
}

Bytes TNerraEscDaruma::ComandoCodBarras(const std::string& ATag, const Bytes& ACodigo) {
    const auto tipo = std::find_if(std::begin(tiposCodBarras), std::end(tiposCodBarras),
                                   [&](const TTipoCodBarrasDaruma& t) { return ATag == t.tag; });
    // An unknown tag returns the code unchanged, so it prints as text.
    if (tipo == std::end(tiposCodBarras)) return ACodigo;
    const TNerraECFConfigBarras& c = fpPosPrinter.ConfigBarras();
    // Width 0 means 2, other widths are clamped to 2..5 (1 gives 2, 7 gives 5). Height 0 means 50,
    // other heights are clamped to 50..200.
    const int largura = c.LarguraLinha() == 0 ? 2 : std::clamp(c.LarguraLinha(), 2, 5);
    const int altura = c.Altura() == 0 ? 50 : std::clamp(c.Altura(), 50, 200);
    // The code ends at NUL, so it cannot hold one.
    const Bytes codigo = ACodigo.substr(0, ACodigo.find('\0'));
    return B({0x1B, 0x62, tipo->tipo, largura, altura, c.MostrarCodigo() ? 1 : 0}) + codigo + '\0';
}

Bytes TNerraEscDaruma::ComandoQrCode(const Bytes& ACodigo) {
    TNerraConfigQRCode& c = fpPosPrinter.ConfigQRCode();
    const Bytes codigo = ACodigo.substr(0, 0xFFFF - 2);  // the length (+2) travels in 16 bits
    const int modulo = c.LarguraModulo();
    // Module 0 gives 5, 1 to 3 give 3, 4 to 6 pass through, and anything above 6 gives 7; for
    // example 2 becomes 3.
    const int largura = modulo == 0 ? 5 : (modulo <= 3 ? 3 : (modulo <= 6 ? modulo : 7));
    int nivel = c.ErrorLevel();
    if (codigo.size() > 256) {
        // Long codes need error correction and larger modules from here on.
        if (nivel == 0) nivel = 1;
        // The width for this command was already computed above, so the raised module width stored
        // in the shared configuration applies from the next QR code.
        if (modulo < 4) c.SetLarguraModulo(4);
    }
    const int letra = nivel == 0 ? 0 : util::LetraNivelQrCode(nivel);
    // The length also counts the width and level bytes, so a 10-byte code sends 0x0C 0x00.
    return B({0x1B, 0x81}) + util::LE16(static_cast<int>(codigo.size()) + 2) + B({largura, letra}) + codigo;
}

Bytes TNerraEscDaruma::ComandoGaveta(int) {
    // The drawer number and the configured pulse times are not used.
    return B({0x1B, 0x70});
}

Bytes TNerraEscDaruma::ComandoInicializa() {
    Bytes cmd;
    // Until Configurar completes, every initialisation carries the older-model setting '1'.
    if (!Configurado) cmd = ComandoConfiguracao('1');
    return cmd + ComandoEspacoEntreLinhas(fpPosPrinter.EspacoEntreLinhas());
}

void TNerraEscDaruma::Configurar() {
    // Unlike the base, the write handler stays: the configuration may need to go through it.
    Configurado = false;
    // Ports that cannot answer at once skip identification, and Configurado stays false so
    // ComandoInicializa sends the configuration instead.
    if (!fpPosPrinter.Device().Capacidades().respondeNaHora) return;
    std::string info;
    try {
        info = LerInfo();
    } catch (const std::exception&) {
        // A printer that does not answer is configured for the older models, the safe default.
    }
    // With no answer the column count keeps its current value and the model reads as 0, which
    // chooses the older setting.
    fpPosPrinter.SetColunasFonteNormal(
        Inteiro(ValorChave(info, "Colunas"), fpPosPrinter.ColunasFonteNormal()));
    // Modelo=21000 selects ratio 0.75 and switch '0'; a model of 20000 or less, or no model,
    // selects 0.8421 and '1'.
    const bool novo = Inteiro(ValorChave(info, "Modelo"), 0) > 20000;
    RazaoColunaFonte.Condensada = novo ? 0.75 : RazaoCondensadaAntiga;
    fpPosPrinter.Device().EnviaString(ComandoConfiguracao(novo ? '0' : '1'));
    // The flag is set only after the send, so a failed write leaves ComandoInicializa to send the
    // configuration.
    Configurado = true;
}

void TNerraEscDaruma::LerStatus(TNerraPosPrinterStatus& AStatus) {
    auto consultar = [&](const Bytes& ACmd, auto&& interpretar) {
        // Flags are only ever added; a query with no answer adds none, and an exception from
        // Ativar or TxRx adds stErroLeitura instead.
        const Bytes r = fpPosPrinter.TxRx(ACmd, 1, 500);
        if (!r.empty()) interpretar(static_cast<unsigned char>(r[0]));
    };
    try {
        fpPosPrinter.Ativar();
        consultar(B({0x05}), [&](unsigned char b) {
            if (Bit(b, 0)) AStatus.Incluir(stImprimindo);
            if (Bit(b, 3)) AStatus.Incluir(stErro);
            if (!Bit(b, 4)) AStatus.Incluir(stOffLine);
            if (Bit(b, 5)) AStatus.Incluir(stSemPapel);
            if (Bit(b, 7)) AStatus.Incluir(stTampaAberta);
        });
        consultar(B({0x1D, 0x05}), [&](unsigned char b) {
            if (Bit(b, 0)) AStatus.Incluir(stPoucoPapel);
            if (Bit(b, 1)) AStatus.Incluir(stSemPapel);
            if (Bit(b, 3)) AStatus.Incluir(stOffLine);
            // In this byte a clear bit 4 means the cover is open, the opposite sense of the bits
            // around it.
            if (!Bit(b, 4)) AStatus.Incluir(stTampaAberta);
            if (Bit(b, 6)) AStatus.Incluir(stErro);
            if (Bit(b, 7)) AStatus.Incluir(stGavetaAberta);
        });
    } catch (const std::exception&) {
        AStatus.Incluir(stErroLeitura);
    }
}

std::string TNerraEscDaruma::LerInfo() {
    Info = "Fabricante=Daruma\r\n";
    auto ler = [&](const char* chave, const Bytes& consulta) {
        // A failed query is not caught here, so its exception leaves LerInfo; Configurar catches
        // it and falls back to the older setting.
        const std::string valor = nerra::Trim(fpPosPrinter.TxRx(consulta, 0, 500, false));
        if (!valor.empty()) Info += std::string(chave) + "=" + valor + "\r\n";
    };
    ler("Firmware", B({0x1B, 0xC7}));
    ler("Modelo", B({0x1B, 0xC3}));
    return Info;
}

Bytes TNerraEscDaruma::ComandoLogo() {
    // This is a fixed sequence; the logo key codes and factors are not used.
    return B({0x16, 0x08, 0x16, 0x09});
}

}  // namespace nerra::posprinter

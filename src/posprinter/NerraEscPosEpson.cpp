/*
 * Builds ESC/POS command bytes shared by several models. ComandosEscPosEpson supplies the default
 * byte table, and the free bar-code functions build GS k commands that other model classes call
 * directly. TNerraEscPosEpson turns the owner's configuration into command bytes for bar codes, QR
 * codes, drawer, logo and page mode, and rebuilds the ESC ! byte from the owner's current font
 * state. Status and identification go through the owner's TxRx, and subclasses replace the table
 * in their constructors and override single commands.
 */
#include "posprinter/NerraEscPosEpson.h"

#include <algorithm>

#include "posprinter/NerraPosImagem.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

namespace {

Bytes LE16(int v) {
    // The value is sent low byte first and cut to 16 bits, so 300 gives 0x2C 0x01 and -1 gives
    // 0xFF 0xFF.
    const auto u = static_cast<uint16_t>(v);
    return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

Bytes B(std::initializer_list<int> bytes) {
    Bytes s;
    // Each value is cut to one byte, so 256 would send 0x00.
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

bool Bit(unsigned char b, int n) {
    return (b >> n) & 1u;
}

constexpr size_t TamanhoMaximoCodBarras = 255;      // the length travels in one byte
constexpr size_t TamanhoMaximoQrCode = 0xFFFF - 3;  // the length (+3) travels in 16 bits

struct TTipoCodBarras {
    const char* tag;
    char tipo;
    const char* prefixo;
};

// Code 128 entries carry the subset switch that the data must start with; plain <code128> uses
// subset B.
constexpr TTipoCodBarras tiposCodBarras[] = {
    {"<upca>", 0x41, ""},       {"<upce>", 0x42, ""},       {"<ean13>", 0x43, ""},
    {"<ean8>", 0x44, ""},       {"<code39>", 0x45, ""},     {"<inter>", 0x46, ""},
    {"<codabar>", 0x47, ""},    {"<code93>", 0x48, ""},     {"<code128>", 0x49, "{B"},
    {"<code128b>", 0x49, "{B"}, {"<code128a>", 0x49, "{A"}, {"<code128c>", 0x49, "{C"},
    {"<msi>", 0x52, ""},
};

// "12345" becomes the bytes 01 23 45 (decimal pairs), a "0" added in front of an odd count.
Bytes EmpacotarDigitos(const Bytes& ACodigo) {
    Bytes digitos;
    for (char c : ACodigo)
        if (c >= '0' && c <= '9') digitos += c;
    // Non-digits are dropped first: "12-3" becomes "123", then "0123", and finally the bytes 1 and
    // 23.
    if (digitos.size() % 2) digitos.insert(digitos.begin(), '0');
    Bytes dados;
    for (size_t i = 0; i < digitos.size(); i += 2)
        dados += static_cast<char>((digitos[i] - '0') * 10 + (digitos[i + 1] - '0'));
    return dados;
}

std::string ValorInfo(const Bytes& AResposta) {
    std::string v = nerra::Trim(AResposta);
    // A leading '_' and any blanks after it are removed, so "_ ABC" becomes "ABC".
    if (!v.empty() && v.front() == '_') v = nerra::Trim(v.substr(1));
    return v;
}

}  // namespace

TNerraPosComandos ComandosEscPosEpson() {
    TNerraPosComandos c;
    c.Zera = B({0x1B, 0x40});
    c.PuloDeLinha = B({0x0A});
    c.PuloDePagina = B({0x0C});
    c.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
    c.EspacoEntreLinhas = B({0x1B, 0x33});
    c.FonteNormal = B({0x1B, 0x21, 0x00});
    c.FonteA = B({0x1B, 0x4D, 0x00});
    c.FonteB = B({0x1B, 0x4D, 0x01});
    c.LigaNegrito = B({0x1B, 0x45, 0x01});
    c.DesligaNegrito = B({0x1B, 0x45, 0x00});
    // GS ! 0x10 doubles width and 0x01 doubles height, but both off commands send GS ! 0, so
    // turning either off clears the other too.
    c.LigaExpandido = B({0x1D, 0x21, 0x10});
    c.DesligaExpandido = B({0x1D, 0x21, 0x00});
    c.LigaAlturaDupla = B({0x1D, 0x21, 0x01});
    c.DesligaAlturaDupla = B({0x1D, 0x21, 0x00});
    c.LigaSublinhado = B({0x1B, 0x2D, 0x01});
    c.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
    c.LigaInvertido = B({0x1D, 0x42, 0x01});
    c.DesligaInvertido = B({0x1D, 0x42, 0x00});
    c.LigaCondensado = B({0x0F});
    c.DesligaCondensado = B({0x12});
    c.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
    c.AlinhadoCentro = B({0x1B, 0x61, 0x01});
    c.AlinhadoDireita = B({0x1B, 0x61, 0x02});
    c.CorteTotal = B({0x1D, 0x56, 0x00});
    c.CorteParcial = B({0x1D, 0x56, 0x01});
    c.Beep = B({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
    c.LigaModoPagina = B({0x1B, 0x4C});
    c.DesligaModoPagina = B({0x1B, 0x53});
    c.ImprimePagina = B({0x1B, 0x0C});
    return c;
}

Bytes ComandoCodBarrasEscPosEpson(const std::string& ATag, const Bytes& ACodigo, bool MostrarCodigo,
                                  int AAltura, int ALarguraBarra) {
    const auto tipo = std::find_if(std::begin(tiposCodBarras), std::end(tiposCodBarras),
                                   [&](const TTipoCodBarras& t) { return ATag == t.tag; });
    // An unknown tag returns the code unchanged, so it is printed as text.
    if (tipo == std::end(tiposCodBarras)) return ACodigo;

    Bytes dados = ATag == "<code128c>" ? EmpacotarDigitos(ACodigo) : ACodigo;
    // The prefix is added only when the data does not already begin with '{', so a caller can
    // choose its own subset. For example, <code128> "ABC" becomes "{BABC" with length 5, while a
    // 255-byte code grows to 257 and loses its last two bytes below.
    if (tipo->prefixo[0] && (dados.empty() || dados.front() != '{')) dados.insert(0, tipo->prefixo);
    // The prefix may push a 255-byte code past what the length byte can say.
    if (dados.size() > TamanhoMaximoCodBarras) dados.resize(TamanhoMaximoCodBarras);

    // Width 0 means 2 and other widths are clamped to 1..4; height 0 means 50 and other heights
    // are clamped to 1..255.
    const int largura = ALarguraBarra == 0 ? 2 : std::clamp(ALarguraBarra, 1, 4);
    const int altura = AAltura == 0 ? 50 : std::clamp(AAltura, 1, 255);
    // GS H 2 prints the readable text below the bars and 0 hides it; the length byte then counts
    // the prefixed data.
    return B({0x1D, 0x77, largura, 0x1D, 0x68, altura, 0x1D, 0x48, MostrarCodigo ? 2 : 0, 0x1D, 0x6B}) +
           tipo->tipo + static_cast<char>(dados.size()) + dados;
}

Bytes ComandoCodBarrasEscPosNo128ABC(const std::string& ATag, const Bytes& ACodigo, bool MostrarCodigo,
                                     int AAltura, int ALarguraBarra) {
    if (ATag != "<code128>" && ATag != "<code128a>" && ATag != "<code128b>" && ATag != "<code128c>")
        return ComandoCodBarrasEscPosEpson(ATag, ACodigo, MostrarCodigo, AAltura, ALarguraBarra);
    // Any other tag gives a code 128 prelude; the type byte and data are then replaced.
    const Bytes prelude = ComandoCodBarrasEscPosEpson("<code39>", "", MostrarCodigo, AAltura, ALarguraBarra);
    // The data goes without subset prefix or digit packing, even for <code128c>.
    const Bytes dados = ACodigo.substr(0, TamanhoMaximoCodBarras);
    return prelude.substr(0, prelude.size() - 2) + '\x49' + static_cast<char>(dados.size()) + dados;
}

uint8_t AjustarKeyCodeUnico(uint8_t AKeyCode) {
    // ASCII digits become their values ('5' gives 5), and any other key code passes through
    // unchanged.
    return (AKeyCode >= '0' && AKeyCode <= '9') ? static_cast<uint8_t>(AKeyCode - '0') : AKeyCode;
}

TNerraEscPosEpson::TNerraEscPosEpson(TNerraPosPrinter& AOwner) : TNerraPosPrinterClass(AOwner) {
    Cmd = ComandosEscPosEpson();
    ModeloStr = "EscPosEpson";
    TagsNaoSuportadas = {"<msi>", "<i>", "</i>"};
}

Bytes TNerraEscPosEpson::ComandoCodBarras(const std::string& ATag, const Bytes& ACodigo) {
    const TNerraECFConfigBarras& c = fpPosPrinter.ConfigBarras();
    return ComandoCodBarrasEscPosEpson(ATag, ACodigo, c.MostrarCodigo(), c.Altura(), c.LarguraLinha());
}

Bytes TNerraEscPosEpson::ComandoQrCode(const Bytes& ACodigo) {
    // A code that is too long raises an error instead of being cut.
    if (ACodigo.size() > TamanhoMaximoQrCode)
        throw EPosPrinterException("QRCode muito grande: " + std::to_string(ACodigo.size()) +
                                   " bytes (máximo " + std::to_string(TamanhoMaximoQrCode) + ")");
    const TNerraConfigQRCode& c = fpPosPrinter.ConfigQRCode();
    // Model, module size and error level are set before GS ( k 0x50 stores the data and 0x51
    // prints it. Tipo and ErrorLevel go as ASCII digits, so Tipo 2 gives '2'. The length counts
    // the three bytes 0x31 0x50 0x30, so a 100-byte code gives 0x67 0x00.
    return B({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, '0' + c.Tipo(), 0x00}) +
           B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, c.LarguraModulo()}) +
           B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, '0' + c.ErrorLevel()}) + B({0x1D, 0x28, 0x6B}) +
           LE16(static_cast<int>(ACodigo.size()) + 3) + B({0x31, 0x50, 0x30}) + ACodigo +
           B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

Bytes TNerraEscPosEpson::ComandoPaginaCodigo(TNerraPosPaginaCodigo APagCodigo) {
    int n;
    switch (APagCodigo) {
        case pc437:
            n = 0x00;
            break;
        case pc850:
            n = 0x02;
            break;
        case pc852:
            n = 0x12;
            break;
        case pc860:
            n = 0x03;
            break;
        case pc1252:
            n = 0x10;
            break;
        default:
            return {};  // the printer keeps its own table
    }
    // ESC t selects the character table; for example, pc850 sends 1B 74 02.
    return B({0x1B, 0x74, n});
}

Bytes TNerraEscPosEpson::ComandoGaveta(int NumGaveta) {
    const TNerraConfigGaveta& g = fpPosPrinter.ConfigGaveta();
    // Drawers 2 and up use pin 1 and lower numbers use pin 0; the on and off times go as the
    // configured raw bytes.
    return B({0x1B, 0x70, NumGaveta >= 2 ? 1 : 0, g.TempoON(), g.TempoOFF()});
}

Bytes TNerraEscPosEpson::ComandoFonte(TNerraPosTipoFonte TipoFonte, bool Ligar) {
    switch (TipoFonte) {
        case ftCondensado:
        case ftExpandido:
        case ftNegrito:
        case ftSublinhado:
        case ftAlturaDupla:
            break;
        default:
            // Types outside the ESC ! byte go to the base class.
            return TNerraPosPrinterClass::ComandoFonte(TipoFonte, Ligar);
    }
    return ComandoModoImpressao(TipoFonte, Ligar, false);
}

// ESC ! sets every print mode at once, so the command carries the whole new state.
Bytes TNerraEscPosEpson::ComandoModoImpressao(TNerraPosTipoFonte TipoFonte, bool Ligar, bool ItalicoNoModo) {
    // A copy of the owner's current font state gets the change, so the byte keeps every style
    // already on. Turning underline on while bold is on gives 0x08 | 0x80 = 0x88.
    TNerraPosFonte fonte = fpPosPrinter.FonteStatus();
    Ligar ? fonte.Incluir(TipoFonte) : fonte.Excluir(TipoFonte);
    int n = 0;
    if (fonte.Contem(ftCondensado)) n |= 0x01;
    if (fonte.Contem(ftNegrito)) n |= 0x08;
    if (fonte.Contem(ftAlturaDupla)) n |= 0x10;
    if (fonte.Contem(ftExpandido)) n |= 0x20;
    if (ItalicoNoModo && fonte.Contem(ftItalico)) n |= 0x40;
    if (fonte.Contem(ftSublinhado)) n |= 0x80;
    Bytes cmd = B({0x1B, 0x21, n});
    // Inverted, and italic when it is not in the mode byte, are appended after ESC ! only while
    // they are on.
    if (fonte.Contem(ftInvertido)) cmd += Cmd.LigaInvertido;
    if (!ItalicoNoModo && fonte.Contem(ftItalico)) cmd += Cmd.LigaItalico;
    return cmd;
}

Bytes TNerraEscPosEpson::ComandoConfiguraModoPagina() {
    TNerraConfigModoPagina& m = fpPosPrinter.ConfigModoPagina();
    int direcao;
    switch (m.Direcao()) {
        case dirTopoParaBaixo:
            direcao = 3;
            break;
        case dirDireitaParaEsquerda:
            direcao = 2;
            break;
        case dirBaixoParaTopo:
            direcao = 1;
            break;
        default:
            direcao = 0;
            break;
    }
    // Direction maps top-to-bottom to 3, right-to-left to 2, bottom-to-top to 1 and anything else
    // to 0. ESC W then gives left, top, width and height, each as LE16, so width 512 is 0x00 0x02.
    return B({0x1B, 0x54, direcao}) + ComandoEspacoEntreLinhas(m.EspacoEntreLinhas()) + B({0x1B, 0x57}) +
           LE16(m.Esquerda()) + LE16(m.Topo()) + LE16(m.Largura()) + LE16(m.Altura());
}

Bytes TNerraEscPosEpson::ComandoPosicionaModoPagina(TNerraPonto APoint) {
    // ESC $ sets the horizontal position and GS $ the vertical position, each as LE16.
    return B({0x1B, 0x24}) + LE16(APoint.X) + B({0x1D, 0x24}) + LE16(APoint.Y);
}

void TNerraEscPosEpson::LerStatus(TNerraPosPrinterStatus& AStatus) {
    // Real-time queries (DLE EOT n); one answer byte each. No answer leaves its flags alone.
    auto consultar = [&](const Bytes& ACmd, auto&& interpretar) {
        const Bytes r = fpPosPrinter.TxRx(ACmd, 1, 500);
        if (!r.empty()) interpretar(static_cast<unsigned char>(r[0]));
    };
    try {
        fpPosPrinter.Ativar();
        consultar(B({0x10, 0x04, 0x01}), [&](unsigned char b) {
            if (!Bit(b, 2)) AStatus.Incluir(stGavetaAberta);
            if (Bit(b, 3)) AStatus.Incluir(stOffLine);
            if (Bit(b, 5)) AStatus.Incluir(stErro);
            if (Bit(b, 6)) AStatus.Incluir(stImprimindo);
        });
        consultar(B({0x10, 0x04, 0x02}), [&](unsigned char b) {
            if (Bit(b, 2)) AStatus.Incluir(stTampaAberta);
            if (Bit(b, 3)) AStatus.Incluir(stImprimindo);
            if (Bit(b, 5)) AStatus.Incluir(stSemPapel);
            if (Bit(b, 6)) AStatus.Incluir(stErro);
        });
        consultar(B({0x10, 0x04, 0x04}), [&](unsigned char b) {
            // Near end and paper out each need both of their two bits set.
            if (Bit(b, 2) && Bit(b, 3)) AStatus.Incluir(stPoucoPapel);
            if (Bit(b, 5) && Bit(b, 6)) AStatus.Incluir(stSemPapel);
        });
        // Slip queries only for printers already known to take cheques; asking for the
        // capabilities here would send identification queries with every status read.
        if (fpPosPrinter.CapacidadeCheque() == 1) {
            // This check is shared by the slip and MICR answers; only the status added for a clear
            // bit 2 differs.
            auto slip = [&](unsigned char b, TNerraPosTipoStatus bit2Limpo) {
                if (!Bit(b, 2)) AStatus.Incluir(bit2Limpo);
                if (Bit(b, 3)) AStatus.Incluir(stAguardandoSlip);
                if (!Bit(b, 5)) AStatus.Incluir(stTOF);
                if (!Bit(b, 6)) AStatus.Incluir(stBOF);
            };
            consultar(B({0x10, 0x04, 0x05}), [&](unsigned char b) { slip(b, stSlip); });
            consultar(B({0x10, 0x04, 0x08, 0x01}), [&](unsigned char b) { slip(b, stMICR); });
        }
    } catch (const std::exception&) {
        // This is reached when Ativar or any query throws; flags added before the failure stay.
        AStatus.Incluir(stErroLeitura);
    }
}

std::string TNerraEscPosEpson::LerInfo() {
    Info.clear();
    auto adicionar = [&](const std::string& chave, const std::string& valor) {
        Info += chave + "=" + ValorInfo(valor) + "\r\n";
    };
    const uint8_t nul = 0;  // GS I answers end with NUL
    // These three queries are not guarded, so a failure here leaves LerInfo with the exception.
    adicionar("Fabricante", fpPosPrinter.TxRx(B({0x1D, 0x49, 0x42}), nul, 500, true));
    adicionar("Firmware", fpPosPrinter.TxRx(B({0x1D, 0x49, 0x41}), nul, 500, true));
    adicionar("Modelo", fpPosPrinter.TxRx(B({0x1D, 0x49, 0x43}), nul, 500, true));

    Bytes serial;
    try {
        serial = fpPosPrinter.TxRx(B({0x1D, 0x49, 0x44}), nul, 500, true);
    } catch (const std::exception&) {
        // Many printers have no serial-number query; ask once more for whatever comes.
    }
    // The retry uses the other TxRx form (0, false); an empty result leaves Serial out.
    if (serial.empty()) serial = fpPosPrinter.TxRx(B({0x1D, 0x49, 0x44}), 0, 500, false);
    if (!serial.empty()) adicionar("Serial", serial);

    // With no answer, none of the four capability keys is written.
    const Bytes tipo = fpPosPrinter.TxRx(B({0x1D, 0x49, 0x32}), 1, 500);
    if (!tipo.empty()) {
        const unsigned char b = static_cast<unsigned char>(tipo[0]);
        adicionar("Guilhotina", Bit(b, 1) ? "1" : "0");
        adicionar("Cheque", Bit(b, 3) ? "1" : "0");
        adicionar(" MICR", Bit(b, 3) ? "1" : "0");
        adicionar("Autenticacao", Bit(b, 6) ? "1" : "0");
    }
    return Info;
}

Bytes TNerraEscPosEpson::ComandoLogo() {
    const TNerraConfigLogo& l = fpPosPrinter.ConfigLogo();
    // Two key codes select the GS ( L stored graphic, but only after VerificarKeyCodes, which
    // throws for codes outside 32..126.
    if (l.KeyCode2() != 0) {
        VerificarKeyCodes();
        return B(
            {0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45, l.KeyCode1(), l.KeyCode2(), l.FatorX(), l.FatorY()});
    }
    // The older single-key logo (FS p).
    const int modo = (l.FatorX() > 1 ? 1 : 0) + (l.FatorY() > 1 ? 2 : 0);
    return B({0x1C, 0x70, AjustarKeyCodeUnico(l.KeyCode1()), modo});
}

Bytes TNerraEscPosEpson::ComandoImprimirImagemRasterStr(const Bytes& RasterStr, int AWidth, int AHeight) {
    // This is the same KeyCode2 test that ComandoLogo uses for its single-key path; here it
    // selects column-mode image data instead of raster.
    if (fpPosPrinter.ConfigLogo().KeyCode2() == 0)
        return ComandoImprimirImagemColumnStr(fpPosPrinter, RasterStr, AWidth, AHeight, true);
    return ComandoImprimirImagemRasterEscPos(RasterStr, AWidth, AHeight);
}

void TNerraEscPosEpson::VerificarKeyCodes() {
    const TNerraConfigLogo& l = fpPosPrinter.ConfigLogo();
    auto verificar = [](const char* nome, uint8_t valor) {
        // Only printable ASCII passes: '0' (48) is accepted, while 0 or 127 throws.
        if (valor < 32 || valor > 126)
            throw EPosPrinterException(std::string(nome) + " deve estar entre 32 a 126");
    };
    verificar("KeyCode1", l.KeyCode1());
    verificar("KeyCode2", l.KeyCode2());
}

}  // namespace nerra::posprinter

// The receipt tag vocabulary, in the order the tag listing shows it, and what each tag becomes.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

namespace {

// How a tag is translated: simple tags by the printer's state and commands, blocks by their
// content, bar codes by their type's rules.
enum class TTipoTag { Simples, Bloco, CodBarras };

// The translations a tag row can name. All bar-code tags share CodBarras and are told apart by
// their name; the order here is not the listing's, which kTags sets.
enum class TTag {
    LigaExpandido,
    DesligaExpandido,
    LigaAlturaDupla,
    DesligaAlturaDupla,
    LigaNegrito,
    DesligaNegrito,
    LigaSublinhado,
    DesligaSublinhado,
    LigaCondensado,
    DesligaCondensado,
    LigaItalico,
    DesligaItalico,
    LigaInvertido,
    DesligaInvertido,
    FonteB,
    FonteA,
    FonteNormal,
    Zera,
    Reset,
    LinhaSimples,
    LinhaDupla,
    PularLinhas,
    CorteParcial,
    CorteTotal,
    Corte,
    AbreGaveta,
    Beep,
    Logo,
    LF,
    CR,
    AlinhaEsquerda,
    AlinhaDireita,
    AlinhaCentro,
    LigaModoPagina,
    DesligaModoPagina,
    ImprimirModoPagina,
    ConfigurarModoPagina,
    // Blocks
    TextoEsquerda,
    TextoDireita,
    TextoCentro,
    AbreGavetaN,
    QrCode,
    QrCodeTipo,
    QrCodeLargura,
    QrCodeError,
    Bmp,
    MpDirecao,
    MpEsquerda,
    MpTopo,
    MpLargura,
    MpAltura,
    MpEspaco,
    MpPos,
    BarraMostrar,
    BarraLargura,
    BarraAltura,
    LogoImprimir,
    LogoKc1,
    LogoKc2,
    LogoFatorX,
    LogoFatorY,
    IgnorarTags,
    CodBarras
};

// One listing row: the tag as written in receipt text, how it is translated, what it becomes and
// the help text the tag listing shows.
struct TLinhaTag {
    const char* nome;
    TTipoTag tipo;
    TTag traducao;
    const char* ajuda;
};

using T = TTag;
// One-letter names for the kinds, to keep each kTags row on one line.
constexpr TTipoTag S = TTipoTag::Simples, B = TTipoTag::Bloco, CB = TTipoTag::CodBarras;

// Every tag, in the order the tag listing shows it. "<qrcode>" is listed twice, with the bar codes
// and with the QR code settings; the first row translates it.
constexpr TLinhaTag kTags[] = {
    {"<e>", S, T::LigaExpandido, "Liga Expandido"},
    {"</e>", S, T::DesligaExpandido, "Desliga Expandido"},
    {"<a>", S, T::LigaAlturaDupla, "Liga Altura Dupla"},
    {"</a>", S, T::DesligaAlturaDupla, "Desliga Altura Dupla"},
    {"<n>", S, T::LigaNegrito, "Liga Negrito"},
    {"</n>", S, T::DesligaNegrito, "Desliga Negrito"},
    {"<s>", S, T::LigaSublinhado, "Liga Sublinhado"},
    {"</s>", S, T::DesligaSublinhado, "Desliga Sublinhado"},
    {"<c>", S, T::LigaCondensado, "Liga Condensado"},
    {"</c>", S, T::DesligaCondensado, "Desliga Condensado"},
    {"<i>", S, T::LigaItalico, "Liga Italico"},
    {"</i>", S, T::DesligaItalico, "Desliga Italico"},
    {"</fn>", S, T::FonteNormal, "Fonte Normal"},
    {"</fa>", S, T::FonteA, "Liga Fonte Tipo A (normal)"},
    {"</fb>", S, T::FonteB, "Liga Fonte Tipo B (condensada)"},
    {"<in>", S, T::LigaInvertido, "Liga Fonte Invertida (Fundo Preto)"},
    {"</in>", S, T::DesligaInvertido, "Desliga Fonte Invertida"},
    {"</ae>", S, T::AlinhaEsquerda, "Liga Alinhamento a Esquerda"},
    {"</ce>", S, T::AlinhaCentro, "Liga Alinhamento ao Centro"},
    {"</ad>", S, T::AlinhaDireita, "Liga Alinhamento a Direita"},
    {"</linha_simples>", S, T::LinhaSimples, "Imprime Linha Simples"},
    {"</linha_dupla>", S, T::LinhaDupla, "Imprime Linha Dupla"},
    {"</pular_linhas>", S, T::PularLinhas, "Pula N Linhas de acordo com propriedade do componente"},
    {"</logo>", S, T::Logo, "Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)"},
    {"</corte>", S, T::Corte, "Efetua Corte, conforme configuração de \"TipoCorte\""},
    {"</corte_parcial>", S, T::CorteParcial,
     "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)"},
    {"</corte_total>", S, T::CorteTotal, "Efetua Corte Total no papel"},
    {"</abre_gaveta>", S, T::AbreGaveta, "Aciona a abertura da Gaveta de Dinheiro"},
    {"</beep>", S, T::Beep, "Emite um Beep na Impressora (não disponivel em alguns modelos)"},
    {"</zera>", S, T::Zera,
     "Reseta as configurações de Fonte Alinhamento.<LF>Ajusta Página de Código e Espaço entre Linhas"},
    {"</lf>", S, T::LF, "Pula para a própxima linha"},
    {"</cr>", S, T::CR, "Retorna para o Inicio da Linha"},
    {"</reset>", S, T::Reset, "Reseta as configurações de Fonte Alinhamento"},
    {"<ad>", B, T::TextoDireita, "Texto Alinhado a Direita"},
    {"<ae>", B, T::TextoEsquerda, "Texto Alinhado a Esquerda"},
    {"<ce>", B, T::TextoCentro, "Texto Centralizado"},
    {"<ean8>", CB, T::CodBarras, "Cod.Barras EAN8 - 7 numeros e 1 dig.verificador"},
    {"<ean13>", CB, T::CodBarras, "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador"},
    {"<std>", CB, T::CodBarras, "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre"},
    {"<inter>", CB, T::CodBarras, "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR"},
    {"<code11>", CB, T::CodBarras, "Cod.Barras Code11 - apenas números, tamanho livre"},
    {"<code39>", CB, T::CodBarras, "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre"},
    {"<code93>", CB, T::CodBarras, "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre"},
    {"<code128>", CB, T::CodBarras, "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre"},
    {"<upca>", CB, T::CodBarras, "Cod.Barras UPCA - 11 numeros e 1 dig.verificador"},
    {"<upce>", CB, T::CodBarras, "Cod.Barras UPCE - 11 numeros e 1 dig.verificador"},
    {"<codabar>", CB, T::CodBarras, "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre"},
    {"<msi>", CB, T::CodBarras, "Cod.Barra MSI - Apenas números, 1 dígito verificador"},
    {"<code128a>", CB, T::CodBarras, "Cod.Barras Code128 - Subtipo A"},
    {"<code128b>", CB, T::CodBarras, "Cod.Barras Code128 - Subtipo B (padrão) = <code128>"},
    {"<code128c>", CB, T::CodBarras, "Cod.Barras Code128 - Subtipo C (informar valores em BCD)"},
    {"<qrcode>", B, T::QrCode, "Cod.Barras QrCode"},
    {"<abre_gaveta>", B, T::AbreGavetaN, "Abertura de Gaveta Específica (1 ou 2)"},
    {"<barra_mostrar>", B, T::BarraMostrar,
     "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM"},
    {"<barra_largura>", B, T::BarraLargura,
     "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)"},
    {"<barra_altura>", B, T::BarraAltura, "Configura a Altura do Cod.Barras: 0 a 255. (0=default)"},
    {"<qrcode>", B, T::QrCode, "Imprime QRCode de acordo com \"ConfigQRCode\""},
    {"<qrcode_tipo>", B, T::QrCodeTipo, "Configura o Tipo de QRCode: 1,2"},
    {"<qrcode_largura>", B, T::QrCodeLargura, "Configura a Largura do QRCode: 1 a 16"},
    {"<qrcode_error>", B, T::QrCodeError, "Configura o Error Level do QRCode: 0 a 3"},
    {"<bmp>", B, T::Bmp,
     "Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream em Base64 ou AscII Art (0 "
     "e 1)"},
    {"<mp>", S, T::LigaModoPagina, "Liga Modo de Impressão em Página (em memória)"},
    {"</mp>", S, T::DesligaModoPagina, "Desliga Modo de Impressão Página (em memória)"},
    {"</mp_imprimir>", S, T::ImprimirModoPagina, "Comanda a Impressão da Página na memória"},
    {"<mp_direcao>", B, T::MpDirecao,
     "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, 3-Baixo/Topo"},
    {"<mp_esquerda>", B, T::MpEsquerda, "Posição Inicial Horizontal Modo Página (Esquerda)"},
    {"<mp_topo>", B, T::MpTopo, "Posição Inicial Vertical Modo Página (Topo)"},
    {"<mp_largura>", B, T::MpLargura, "Largura da Região no Modo Página"},
    {"<mp_altura>", B, T::MpAltura, "Altura da Região no Modo Página"},
    {"<mp_espaco>", B, T::MpEspaco, "Espaço entre Linhas na Região no Modo Página"},
    {"</mp_configurar>", S, T::ConfigurarModoPagina,
     "Envia a configuração de Coordenadas da Região e direção do Modo Página"},
    {"<mp_pos>", B, T::MpPos, "Define Posição X,Y no Modo Página"},
    {"<logo_imprimir>", B, T::LogoImprimir,
     "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)"},
    {"<logo_kc1>", B, T::LogoKc1, "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48"},
    {"<logo_kc2>", B, T::LogoKc2, "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49"},
    {"<logo_fatorx>", B, T::LogoFatorX, "Configura o aumento Horizonal do Logo, de 1 a 4"},
    {"<logo_fatory>", B, T::LogoFatorY, "Configura o aumento Vertical do Logo, de 1 a 4"},
    {"<ignorar_tags>", B, T::IgnorarTags, "Ignora todas as Tags contidas no Bloco"},
};

// The first row of a tag name, by name.
const TLinhaTag* LinhaDaTag(const std::string& ANome) {
    // Built once on the first call from kTags; each later lookup is one hash search for the exact
    // text passed in, so a name differing only in case is not found.
    static const std::unordered_map<std::string, const TLinhaTag*> porNome = [] {
        std::unordered_map<std::string, const TLinhaTag*> mapa;
        for (const TLinhaTag& linha : kTags) mapa.emplace(linha.nome, &linha);  // emplace keeps the first
        return mapa;
    }();
    const auto it = porNome.find(ANome);
    return it == porNome.end() ? nullptr : it->second;
}

// The run-time library's StrToIntDef: blanks around a signed decimal number, else the default.
int StrToIntDef(const Bytes& ATexto, int ADefault) {
    return nerra::InteiroDecimal(nerra::Trim(ATexto)).value_or(ADefault);
}

// "0" and "False" are false, other integers and "True" true (any case); anything else the default.
bool StrToBoolDef(const Bytes& ATexto, bool ADefault) {
    // Trims and lowercases first, so " TRUE " is true; texts that are neither word go through
    // StrToIntDef, e.g. "2" is true and "0" false, and a non-number falls back to ADefault.
    const std::string t = nerra::LowerCase(nerra::Trim(ATexto));
    if (t == "true") return true;
    if (t == "false") return false;
    constexpr int naoNumero = -0x7FFFFFFF;
    const int n = StrToIntDef(t, naoNumero);
    return n == naoNumero ? ADefault : n != 0;
}

// Keeps the bytes of ATexto found in APermitidos, in order; a NUL byte is skipped by hand because
// strchr would match the list's own terminator.
Bytes ApenasCaracteres(const Bytes& ATexto, const char* APermitidos) {
    Bytes saida;
    for (char c : ATexto)
        if (c != '\0' && std::strchr(APermitidos, c)) saida += c;
    return saida;
}

Bytes ApenasDigitos(const Bytes& ATexto) {
    return ApenasCaracteres(ATexto, "0123456789");
}

// Digits only, filled with "0" on the left or cut to the first n.
Bytes DigitosFixos(const Bytes& ATexto, size_t n) {
    // E.g. "12-34" with n = 7 gives "0001234", and 13 digits with n = 12 keep the first 12.
    Bytes d = ApenasDigitos(ATexto);
    return d.size() >= n ? d.substr(0, n) : Bytes(n - d.size(), '0') + d;
}

// Longest bar-code content passed on; longer normalised codes are cut to this many bytes.
constexpr size_t TamanhoMaximoCodBarras = 255;

// What each bar-code type accepts; the printer computes the EAN and UPC check digits itself.
Bytes NormalizarCodBarras(const std::string& ATag, const Bytes& ACodigo) {
    // UPC-A, EAN-13 and EAN-8 keep only their data digits (11, 12 and 7), so a check digit typed
    // in is dropped and a short code is padded with zeros.
    if (ATag == "<upca>") return DigitosFixos(ACodigo, 11);
    if (ATag == "<ean13>") return DigitosFixos(ACodigo, 12);
    if (ATag == "<ean8>") return DigitosFixos(ACodigo, 7);
    if (ATag == "<code39>") return ApenasCaracteres(ACodigo, " $%*+-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    // Code 93 keeps each 7-bit byte and drops those above 0x7F.
    if (ATag == "<code93>") {
        Bytes saida;
        for (char c : ACodigo)
            if (static_cast<unsigned char>(c) <= 0x7F) saida += c;
        return saida;
    }
    if (ATag == "<inter>") {
        // Interleaved 2 of 5 needs an even count, so an odd one gets a leading zero: "123" becomes
        // "0123".
        Bytes d = ApenasDigitos(ACodigo);
        return d.size() % 2 ? "0" + d : d;
    }
    if (ATag == "<codabar>") return ApenasCaracteres(ACodigo, "$+-./0123456789:ABCDabcd");
    // These types keep digits only, with no length rule.
    if (ATag == "<upce>" || ATag == "<code128c>" || ATag == "<std>" || ATag == "<code11>" || ATag == "<msi>")
        return ApenasDigitos(ACodigo);
    return ACodigo;  // Code 128 A and B take any byte
}

}  // namespace

// Adds one tag per kTags row in table order, duplicates included, so "<qrcode>" is registered
// twice; bar-code rows are marked as blocks just like the Bloco rows.
void TNerraPosPrinter::RegistrarTags() {
    for (const TLinhaTag& linha : kTags) {
        TNerraTag& tag = fsTagProcessor->Tags().New();
        tag.SetNome(linha.nome);
        tag.SetEhBloco(linha.tipo != TTipoTag::Simples);
        tag.SetAjuda(linha.ajuda);
    }
}

// Drops every style flag but the ones named; those stay as they are.
static void ManterApenas(TNerraPosFonte& AFonte, std::initializer_list<TNerraPosTipoFonte> AManter) {
    // Builds a fresh set: keeping {ftNormal, ftFonteB} from a set holding bold and Font B leaves
    // just Font B.
    TNerraPosFonte nova;
    for (TNerraPosTipoFonte t : AManter)
        if (AFonte.Contem(t)) nova.Incluir(t);
    AFonte = nova;
}

// Keeps ftNormal and the Font B choice; both "</zera>" and "</reset>" call it.
void TNerraPosPrinter::ZerarFontes() {
    ManterApenas(fsFonteStatus, {ftNormal, ftFonteB});
}

// Feeds the configured lines between receipts first, then appends the cut only when paper cutting
// is on; with it off the tag only feeds paper.
Bytes TNerraPosPrinter::ComandoCorte(bool Parcial) {
    TNerraPosPrinterClass& c = *fsPosPrinterClass;
    Bytes r = c.ComandoPuloLinhas(fsLinhasEntreCupons);
    if (fsCortaPapel) r += Parcial ? c.Cmd.CorteParcial : c.Cmd.CorteTotal;
    return r;
}

// The model class may translate the tag itself; only when it declines is the table's default used,
// and only that default result is logged.
Bytes TNerraPosPrinter::DoTraduzirTag(const std::string& ATag) {
    Bytes resultado;
    if (fsPosPrinterClass->TraduzirTag(ATag, resultado)) return resultado;
    resultado = TraduzirTagPadrao(ATag);
    if (Logando()) GravarLog("TraduzirTag(" + ATag + ") -> " + resultado, true);
    return resultado;
}

// Turns a simple tag into printer bytes and keeps the component's state (font flags, alignment,
// page mode, initialised flag) in step with what was sent.
Bytes TNerraPosPrinter::TraduzirTagPadrao(const std::string& ATag) {
    // Unknown tags and block or bar-code tags give no bytes here; blocks go through
    // TraduzirTagBlocoPadrao.
    const TLinhaTag* linha = LinhaDaTag(ATag);
    if (!linha || linha->tipo != TTipoTag::Simples) return {};
    TNerraPosPrinterClass& c = *fsPosPrinterClass;
    const TNerraPosComandos& cmd = c.Cmd;
    // A style command is computed from the state before the change, then the state follows.
    auto fonte = [&](TNerraPosTipoFonte tipo, bool ligar) {
        Bytes r = c.ComandoFonte(tipo, ligar);
        ligar ? fsFonteStatus.Incluir(tipo) : fsFonteStatus.Excluir(tipo);
        return r;
    };
    switch (linha->traducao) {
        // Each style tag sends the model's command for that style and on/off flag, then records
        // the change in fsFonteStatus.
        case TTag::LigaExpandido:
            return fonte(ftExpandido, true);
        case TTag::DesligaExpandido:
            return fonte(ftExpandido, false);
        case TTag::LigaAlturaDupla:
            return fonte(ftAlturaDupla, true);
        case TTag::DesligaAlturaDupla:
            return fonte(ftAlturaDupla, false);
        case TTag::LigaNegrito:
            return fonte(ftNegrito, true);
        case TTag::DesligaNegrito:
            return fonte(ftNegrito, false);
        case TTag::LigaSublinhado:
            return fonte(ftSublinhado, true);
        case TTag::DesligaSublinhado:
            return fonte(ftSublinhado, false);
        case TTag::LigaCondensado:
            return fonte(ftCondensado, true);
        case TTag::DesligaCondensado:
            return fonte(ftCondensado, false);
        case TTag::LigaItalico:
            return fonte(ftItalico, true);
        case TTag::DesligaItalico:
            return fonte(ftItalico, false);
        case TTag::LigaInvertido:
            return fonte(ftInvertido, true);
        case TTag::DesligaInvertido:
            return fonte(ftInvertido, false);
        // Font B and Font A share one flag: "</fb>" sets ftFonteB and "</fa>" clears it.
        case TTag::FonteB:
            return fonte(ftFonteB, true);
        case TTag::FonteA:
            return fonte(ftFonteB, false);
        // Unlike ZerarFontes this also drops Font B, leaving only ftNormal.
        case TTag::FonteNormal:
            ManterApenas(fsFonteStatus, {ftNormal});
            return cmd.FonteNormal;
        // Sends the reset, then the model's initialisation, and records the printer as
        // initialised.
        case TTag::Zera: {
            Bytes r = cmd.Zera + c.ComandoInicializa();
            fsInicializada = true;
            ZerarFontes();
            return r;
        }
        // Sends the same reset as "</zera>" without the initialisation, and records the printer as
        // not initialised.
        case TTag::Reset:
            fsInicializada = false;
            ZerarFontes();
            return cmd.Zera;
        // One character per column, e.g. 48 columns give 48 dashes; a negative column count gives
        // an empty line.
        case TTag::LinhaSimples:
            return Bytes(std::max(Colunas(), 0), '-');
        case TTag::LinhaDupla:
            return Bytes(std::max(Colunas(), 0), '=');
        // Feeds the same number of lines as between receipts.
        case TTag::PularLinhas:
            return c.ComandoPuloLinhas(fsLinhasEntreCupons);
        case TTag::CorteParcial:
            return ComandoCorte(true);
        case TTag::CorteTotal:
            return ComandoCorte(false);
        case TTag::Corte:
            return ComandoCorte(fsTipoCorte == ctParcial);
        // The plain drawer tag always opens drawer 1; "<abre_gaveta>" as a block picks the drawer.
        case TTag::AbreGaveta:
            return c.ComandoGaveta(1);
        case TTag::Beep:
            return cmd.Beep;
        // Empty when the logo is set to be ignored, as "<logo_imprimir>0" does.
        case TTag::Logo:
            return fsConfigLogo.IgnorarLogo() ? Bytes() : c.ComandoLogo();
        case TTag::LF:
            return c.ComandoPuloLinhas(1);
        // A bare carriage-return byte, the same for every model.
        case TTag::CR:
            return "\x0D";
        // Alignment tags record the new alignment in fsAlinhamento as well as sending the command.
        case TTag::AlinhaEsquerda:
            fsAlinhamento = alEsquerda;
            return cmd.AlinhadoEsquerda;
        case TTag::AlinhaDireita:
            fsAlinhamento = alDireita;
            return cmd.AlinhadoDireita;
        case TTag::AlinhaCentro:
            fsAlinhamento = alCentro;
            return cmd.AlinhadoCentro;
        case TTag::LigaModoPagina:
            fsModoPagina = true;
            return cmd.LigaModoPagina;
        // Sends the print-page command before the one that leaves page mode.
        case TTag::DesligaModoPagina:
            fsModoPagina = false;
            return cmd.ImprimePagina + cmd.DesligaModoPagina;
        case TTag::ImprimirModoPagina:
            return cmd.ImprimePagina;
        case TTag::ConfigurarModoPagina:
            return c.ComandoConfiguraModoPagina();
        default:
            break;
    }
    return {};
}

// Same order as DoTraduzirTag: the model class first, then the default translation, which alone is
// logged, together with the block.
Bytes TNerraPosPrinter::DoTraduzirTagBloco(const std::string& ATag, const Bytes& ABloco) {
    Bytes resultado;
    if (fsPosPrinterClass->TraduzirTagBloco(ATag, ABloco, resultado)) return resultado;
    resultado = TraduzirTagBlocoPadrao(ATag, ABloco);
    if (Logando()) GravarLog("TraduzirTagBloco(" + ATag + ", " + ABloco + ") -> " + resultado, true);
    return resultado;
}

// Translates a block tag given its content: text blocks become padded text, commands become
// printer bytes, and settings change the component's state and return no bytes.
Bytes TNerraPosPrinter::TraduzirTagBlocoPadrao(const std::string& ATag, const Bytes& ABloco) {
    const TLinhaTag* linha = LinhaDaTag(ATag);
    // "<ignorar_tags>" and any block without a meaning of its own print their content.
    if (!linha || linha->tipo == TTipoTag::Simples) return ABloco;
    TNerraPosPrinterClass& c = *fsPosPrinterClass;
    // Conversion to uint8_t wraps modulo 256, e.g. 300 is stored as 44 and -1 as 255.
    auto byte = [](int v) { return static_cast<uint8_t>(v); };  // kept in a byte, as stored
    auto& qr = fsConfigQRCode;
    auto& mp = fsConfigModoPagina;
    auto& barras = fsConfigBarras;
    auto& logo = fsConfigLogo;

    switch (linha->traducao) {
        // Text blocks are fitted to the printer's column count; the tag name gives the side the
        // text keeps.
        case TTag::TextoEsquerda:
            return nerra::PadRightA(ABloco, Colunas());
        case TTag::TextoDireita:
            return nerra::PadLeftA(ABloco, Colunas());
        case TTag::TextoCentro:
            return nerra::PadCenterA(ABloco, Colunas());
        // A block that is not a number opens drawer 1.
        case TTag::AbreGavetaN:
            return c.ComandoGaveta(StrToIntDef(ABloco, 1));
        case TTag::QrCode:
            return c.ComandoQrCode(ABloco);
        case TTag::Bmp:
            return ProcessarComandoBMP(ABloco);
        case TTag::MpPos: {
            // Splits at the first comma: "10,20" gives (10,20), "10" gives (10,0), and a part that
            // is not a number counts as 0.
            const size_t virgula = ABloco.find(',');
            const Bytes x = ABloco.substr(0, virgula);
            const Bytes y = virgula == Bytes::npos ? Bytes() : ABloco.substr(virgula + 1);
            return c.ComandoPosicionaModoPagina({StrToIntDef(x, 0), StrToIntDef(y, 0)});
        }
        case TTag::CodBarras: {
            // The tag name picks both the normalisation and the bar-code type, and the result is
            // cut to TamanhoMaximoCodBarras bytes.
            Bytes codigo = NormalizarCodBarras(ATag, ABloco);
            if (codigo.size() > TamanhoMaximoCodBarras) codigo.resize(TamanhoMaximoCodBarras);
            return c.ComandoCodBarras(ATag, codigo);
        }
        // Settings: they change what later tags print and print nothing themselves.
        case TTag::QrCodeTipo:
            // Each setting falls back to its current value when the block is not a number, so a
            // bad block changes nothing.
            qr.SetTipo(StrToIntDef(ABloco, qr.Tipo()));
            break;
        case TTag::QrCodeLargura:
            qr.SetLarguraModulo(StrToIntDef(ABloco, qr.LarguraModulo()));
            break;
        case TTag::QrCodeError:
            qr.SetErrorLevel(StrToIntDef(ABloco, qr.ErrorLevel()));
            break;
        // Unlike the others, a block that is not a number sets direction 0 rather than keeping the
        // current one.
        case TTag::MpDirecao:
            mp.SetDirecao(static_cast<TNerraPosDirecao>(StrToIntDef(ABloco, 0)));
            break;
        case TTag::MpEsquerda:
            mp.SetEsquerda(StrToIntDef(ABloco, mp.Esquerda()));
            break;
        case TTag::MpTopo:
            mp.SetTopo(StrToIntDef(ABloco, mp.Topo()));
            break;
        case TTag::MpAltura:
            mp.SetAltura(StrToIntDef(ABloco, mp.Altura()));
            break;
        case TTag::MpLargura:
            mp.SetLargura(StrToIntDef(ABloco, mp.Largura()));
            break;
        case TTag::MpEspaco:
            mp.SetEspacoEntreLinhas(byte(StrToIntDef(ABloco, mp.EspacoEntreLinhas())));
            break;
        case TTag::BarraMostrar:
            barras.SetMostrarCodigo(StrToBoolDef(ABloco, barras.MostrarCodigo()));
            break;
        case TTag::BarraLargura:
            barras.SetLarguraLinha(StrToIntDef(ABloco, barras.LarguraLinha()));
            break;
        case TTag::BarraAltura:
            barras.SetAltura(StrToIntDef(ABloco, barras.Altura()));
            break;
        // The setting is stored as its opposite: "1" means print, so IgnorarLogo becomes false;
        // the fallback negates the current value so a bad block keeps it.
        case TTag::LogoImprimir:
            logo.SetIgnorarLogo(!StrToBoolDef(ABloco, !logo.IgnorarLogo()));
            break;
        case TTag::LogoKc1:
            // Key codes and logo factors pass through the byte wrap above.
            logo.SetKeyCode1(byte(StrToIntDef(ABloco, logo.KeyCode1())));
            break;
        case TTag::LogoKc2:
            logo.SetKeyCode2(byte(StrToIntDef(ABloco, logo.KeyCode2())));
            break;
        case TTag::LogoFatorX:
            logo.SetFatorX(byte(StrToIntDef(ABloco, logo.FatorX())));
            break;
        case TTag::LogoFatorY:
            logo.SetFatorY(byte(StrToIntDef(ABloco, logo.FatorY())));
            break;
        default:
            return ABloco;
    }
    return {};
}

}  // namespace nerra::posprinter

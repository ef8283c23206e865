// The receipt tag vocabulary, in the order the tag listing shows it, and what each tag becomes.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "posprinter/NerraPosPrinter.h"

namespace nerra::posprinter {

namespace {

const std::vector<std::string> cTAGS_CARACTER = {
    "<e>", "</e>", "<a>", "</a>", "<n>", "</n>", "<s>", "</s>", "<c>", "</c>", "<i>", "</i>", "</fn>"};
const std::vector<std::string> cTAGS_CARACTER_HELP = {
    "Liga Expandido", "Desliga Expandido", "Liga Altura Dupla", "Desliga Altura Dupla", "Liga Negrito",
    "Desliga Negrito", "Liga Sublinhado", "Desliga Sublinhado", "Liga Condensado", "Desliga Condensado",
    "Liga Italico", "Desliga Italico", "Fonte Normal"};

const std::vector<std::string> CTAGS_TIPOFONTE = {"</fa>", "</fb>", "<in>", "</in>", "</ae>", "</ce>", "</ad>"};
const std::vector<std::string> CTAGS_TIPOFONTE_HELP = {
    "Liga Fonte Tipo A (normal)", "Liga Fonte Tipo B (condensada)", "Liga Fonte Invertida (Fundo Preto)",
    "Desliga Fonte Invertida", "Liga Alinhamento a Esquerda", "Liga Alinhamento ao Centro",
    "Liga Alinhamento a Direita"};

const std::vector<std::string> cTAGS_LINHAS = {"</linha_simples>", "</linha_dupla>", "</pular_linhas>"};
const std::vector<std::string> cTAGS_LINHAS_HELP = {
    "Imprime Linha Simples", "Imprime Linha Dupla", "Pula N Linhas de acordo com propriedade do componente"};

const std::vector<std::string> cTAGS_FUNCOES = {
    "</logo>", "</corte>", "</corte_parcial>", "</corte_total>", "</abre_gaveta>",
    "</beep>", "</zera>", "</lf>", "</cr>", "</reset>"};
const std::vector<std::string> cTAGS_FUNCOES_HELP = {
    "Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)",
    "Efetua Corte, conforme configuração de \"TipoCorte\"",
    "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)",
    "Efetua Corte Total no papel",
    "Aciona a abertura da Gaveta de Dinheiro",
    "Emite um Beep na Impressora (não disponivel em alguns modelos)",
    "Reseta as configurações de Fonte Alinhamento.<LF>Ajusta Página de Código e Espaço entre Linhas",
    "Pula para a própxima linha",
    "Retorna para o Inicio da Linha",
    "Reseta as configurações de Fonte Alinhamento"};

const std::vector<std::string> cTAGS_ALINHAMENTO = {"<ad>", "<ae>", "<ce>"};
const std::vector<std::string> cTAGS_ALINHAMENTO_HELP = {
    "Texto Alinhado a Direita", "Texto Alinhado a Esquerda", "Texto Centralizado"};

const std::vector<std::string> cTAGS_BARRAS = {
    "<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>", "<code128>",
    "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>", "<code128c>", "<qrcode>"};
const std::vector<std::string> cTAGS_BARRAS_HELP = {
    "Cod.Barras EAN8 - 7 numeros e 1 dig.verificador",
    "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador",
    "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre",
    "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR",
    "Cod.Barras Code11 - apenas números, tamanho livre",
    "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre",
    "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre",
    "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre",
    "Cod.Barras UPCA - 11 numeros e 1 dig.verificador",
    "Cod.Barras UPCE - 11 numeros e 1 dig.verificador",
    "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre",
    "Cod.Barra MSI - Apenas números, 1 dígito verificador",
    "Cod.Barras Code128 - Subtipo A",
    "Cod.Barras Code128 - Subtipo B (padrão) = <code128>",
    "Cod.Barras Code128 - Subtipo C (informar valores em BCD)",
    "Cod.Barras QrCode"};

struct TTagAvulsa {
    const char* nome;
    bool bloco;
    const char* ajuda;
};

const TTagAvulsa tagsAvulsas[] = {
    {"<abre_gaveta>", true, "Abertura de Gaveta Específica (1 ou 2)"},
    {"<barra_mostrar>", true, "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM"},
    {"<barra_largura>", true, "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)"},
    {"<barra_altura>", true, "Configura a Altura do Cod.Barras: 0 a 255. (0=default)"},
    {"<qrcode>", true, "Imprime QRCode de acordo com \"ConfigQRCode\""},
    {"<qrcode_tipo>", true, "Configura o Tipo de QRCode: 1,2"},
    {"<qrcode_largura>", true, "Configura a Largura do QRCode: 1 a 16"},
    {"<qrcode_error>", true, "Configura o Error Level do QRCode: 0 a 3"},
    {"<bmp>", true,
     "Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream em Base64 ou AscII Art (0 e 1)"},
    {"<mp>", false, "Liga Modo de Impressão em Página (em memória)"},
    {"</mp>", false, "Desliga Modo de Impressão Página (em memória)"},
    {"</mp_imprimir>", false, "Comanda a Impressão da Página na memória"},
    {"<mp_direcao>", true,
     "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, 3-Baixo/Topo"},
    {"<mp_esquerda>", true, "Posição Inicial Horizontal Modo Página (Esquerda)"},
    {"<mp_topo>", true, "Posição Inicial Vertical Modo Página (Topo)"},
    {"<mp_largura>", true, "Largura da Região no Modo Página"},
    {"<mp_altura>", true, "Altura da Região no Modo Página"},
    {"<mp_espaco>", true, "Espaço entre Linhas na Região no Modo Página"},
    {"</mp_configurar>", false, "Envia a configuração de Coordenadas da Região e direção do Modo Página"},
    {"<mp_pos>", true, "Define Posição X,Y no Modo Página"},
    {"<logo_imprimir>", true, "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)"},
    {"<logo_kc1>", true, "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48"},
    {"<logo_kc2>", true, "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49"},
    {"<logo_fatorx>", true, "Configura o aumento Horizonal do Logo, de 1 a 4"},
    {"<logo_fatory>", true, "Configura o aumento Vertical do Logo, de 1 a 4"},
    {"<ignorar_tags>", true, "Ignora todas as Tags contidas no Bloco"},
};

// Simple tags the component translates, as a switchable code.
enum class TTag {
    LigaExpandido, DesligaExpandido, LigaAlturaDupla, DesligaAlturaDupla, LigaNegrito, DesligaNegrito,
    LigaSublinhado, DesligaSublinhado, LigaCondensado, DesligaCondensado, LigaItalico, DesligaItalico,
    LigaInvertido, DesligaInvertido, FonteB, FonteA, FonteNormal, Zera, Reset, LinhaSimples, LinhaDupla,
    PularLinhas, CorteParcial, CorteTotal, Corte, AbreGaveta, Beep, Logo, LF, CR, AlinhaEsquerda,
    AlinhaDireita, AlinhaCentro, LigaModoPagina, DesligaModoPagina, ImprimirModoPagina, ConfigurarModoPagina
};

const std::unordered_map<std::string, TTag>& TagsSimples() {
    static const std::unordered_map<std::string, TTag> mapa = {
        {"<e>", TTag::LigaExpandido}, {"</e>", TTag::DesligaExpandido},
        {"<a>", TTag::LigaAlturaDupla}, {"</a>", TTag::DesligaAlturaDupla},
        {"<n>", TTag::LigaNegrito}, {"</n>", TTag::DesligaNegrito},
        {"<s>", TTag::LigaSublinhado}, {"</s>", TTag::DesligaSublinhado},
        {"<c>", TTag::LigaCondensado}, {"</c>", TTag::DesligaCondensado},
        {"<i>", TTag::LigaItalico}, {"</i>", TTag::DesligaItalico},
        {"<in>", TTag::LigaInvertido}, {"</in>", TTag::DesligaInvertido},
        {"</fb>", TTag::FonteB}, {"</fa>", TTag::FonteA}, {"</fn>", TTag::FonteNormal},
        {"</zera>", TTag::Zera}, {"</reset>", TTag::Reset},
        {"</linha_simples>", TTag::LinhaSimples}, {"</linha_dupla>", TTag::LinhaDupla},
        {"</pular_linhas>", TTag::PularLinhas}, {"</corte_parcial>", TTag::CorteParcial},
        {"</corte_total>", TTag::CorteTotal}, {"</corte>", TTag::Corte},
        {"</abre_gaveta>", TTag::AbreGaveta}, {"</beep>", TTag::Beep}, {"</logo>", TTag::Logo},
        {"</lf>", TTag::LF}, {"</cr>", TTag::CR},
        {"</ae>", TTag::AlinhaEsquerda}, {"</ad>", TTag::AlinhaDireita}, {"</ce>", TTag::AlinhaCentro},
        {"<mp>", TTag::LigaModoPagina}, {"</mp>", TTag::DesligaModoPagina},
        {"</mp_imprimir>", TTag::ImprimirModoPagina}, {"</mp_configurar>", TTag::ConfigurarModoPagina},
    };
    return mapa;
}

// The run-time library's StrToIntDef: blanks around a signed decimal number, else the default.
int StrToIntDef(const Bytes& ATexto, int ADefault) {
    const std::string t = nerra::Trim(ATexto);
    const char* ini = t.data();
    const char* fim = t.data() + t.size();
    if (ini != fim && *ini == '+') ++ini;
    int valor = 0;
    auto [ptr, erro] = std::from_chars(ini, fim, valor);
    return (erro == std::errc() && ptr == fim && ini != fim) ? valor : ADefault;
}

// "0" and "False" are false, other integers and "True" true (any case); anything else the default.
bool StrToBoolDef(const Bytes& ATexto, bool ADefault) {
    const std::string t = nerra::LowerCase(nerra::Trim(ATexto));
    if (t == "true") return true;
    if (t == "false") return false;
    constexpr int naoNumero = -0x7FFFFFFF;
    const int n = StrToIntDef(t, naoNumero);
    return n == naoNumero ? ADefault : n != 0;
}

Bytes ApenasCaracteres(const Bytes& ATexto, const char* APermitidos) {
    Bytes saida;
    for (char c : ATexto)
        if (c != '\0' && std::strchr(APermitidos, c)) saida += c;
    return saida;
}

Bytes ApenasDigitos(const Bytes& ATexto) { return ApenasCaracteres(ATexto, "0123456789"); }

// Digits only, filled with "0" on the left or cut to the first n.
Bytes DigitosFixos(const Bytes& ATexto, size_t n) {
    Bytes d = ApenasDigitos(ATexto);
    return d.size() >= n ? d.substr(0, n) : Bytes(n - d.size(), '0') + d;
}

constexpr size_t TamanhoMaximoCodBarras = 255;

const char* const tagsCodBarras[] = {
    "<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>", "<code128>",
    "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>", "<code128c>"};

bool EhTagCodBarras(const std::string& ATag) {
    return std::any_of(std::begin(tagsCodBarras), std::end(tagsCodBarras),
                       [&](const char* t) { return ATag == t; });
}

// What each bar-code type accepts; the printer computes the EAN and UPC check digits itself.
Bytes NormalizarCodBarras(const std::string& ATag, const Bytes& ACodigo) {
    if (ATag == "<upca>") return DigitosFixos(ACodigo, 11);
    if (ATag == "<ean13>") return DigitosFixos(ACodigo, 12);
    if (ATag == "<ean8>") return DigitosFixos(ACodigo, 7);
    if (ATag == "<code39>") return ApenasCaracteres(ACodigo, " $%*+-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    if (ATag == "<code93>") {
        Bytes saida;
        for (char c : ACodigo)
            if (static_cast<unsigned char>(c) <= 0x7F) saida += c;
        return saida;
    }
    if (ATag == "<inter>") {
        Bytes d = ApenasDigitos(ACodigo);
        return d.size() % 2 ? "0" + d : d;
    }
    if (ATag == "<codabar>") return ApenasCaracteres(ACodigo, "$+-./0123456789:ABCDabcd");
    if (ATag == "<upce>" || ATag == "<code128c>" || ATag == "<std>" || ATag == "<code11>" || ATag == "<msi>")
        return ApenasDigitos(ACodigo);
    return ACodigo;  // Code 128 A and B take any byte
}

Bytes PreencherDireita(const Bytes& s, int n) {
    if (n <= 0) return {};
    const size_t colunas = static_cast<size_t>(n);
    return s.size() >= colunas ? s.substr(0, colunas) : s + Bytes(colunas - s.size(), ' ');
}

Bytes PreencherEsquerda(const Bytes& s, int n) {
    if (n <= 0) return {};
    const size_t colunas = static_cast<size_t>(n);
    return s.size() >= colunas ? s.substr(0, colunas) : Bytes(colunas - s.size(), ' ') + s;
}

Bytes Centralizar(const Bytes& s, int n) {
    if (n <= 0) return {};
    const size_t colunas = static_cast<size_t>(n);
    if (s.size() >= colunas) return s.substr(0, colunas);
    return PreencherDireita(Bytes((colunas - s.size()) / 2, ' ') + s, n);
}

}  // namespace

void TNerraPosPrinter::RegistrarTags() {
    TNerraTagProcessor& p = *fsTagProcessor;
    p.AddTags(cTAGS_CARACTER, cTAGS_CARACTER_HELP, false);
    p.AddTags(CTAGS_TIPOFONTE, CTAGS_TIPOFONTE_HELP, false);
    p.AddTags(cTAGS_LINHAS, cTAGS_LINHAS_HELP, false);
    p.AddTags(cTAGS_FUNCOES, cTAGS_FUNCOES_HELP, false);
    p.AddTags(cTAGS_ALINHAMENTO, cTAGS_ALINHAMENTO_HELP, true);
    p.AddTags(cTAGS_BARRAS, cTAGS_BARRAS_HELP, true);
    for (const TTagAvulsa& t : tagsAvulsas) {
        TNerraTag& tag = p.Tags().New();
        tag.SetNome(t.nome);
        tag.SetEhBloco(t.bloco);
        tag.SetAjuda(t.ajuda);
    }
}

// Drops every style flag but the ones named; those stay as they are.
static void ManterApenas(TNerraPosFonte& AFonte, std::initializer_list<TNerraPosTipoFonte> AManter) {
    TNerraPosFonte nova;
    for (TNerraPosTipoFonte t : AManter)
        if (AFonte.Contem(t)) nova.Incluir(t);
    AFonte = nova;
}

void TNerraPosPrinter::ZerarFontes() { ManterApenas(fsFonteStatus, {ftNormal, ftFonteB}); }

Bytes TNerraPosPrinter::ComandoCorte(bool Parcial) {
    TNerraPosPrinterClass& c = *fsPosPrinterClass;
    Bytes r = c.ComandoPuloLinhas(fsLinhasEntreCupons);
    if (fsCortaPapel) r += Parcial ? c.Cmd.CorteParcial : c.Cmd.CorteTotal;
    return r;
}

Bytes TNerraPosPrinter::DoTraduzirTag(const std::string& ATag) {
    Bytes resultado;
    if (fsPosPrinterClass->TraduzirTag(ATag, resultado)) return resultado;
    resultado = TraduzirTagPadrao(ATag);
    if (Logando()) GravarLog("TraduzirTag(" + ATag + ") -> " + resultado, true);
    return resultado;
}

Bytes TNerraPosPrinter::TraduzirTagPadrao(const std::string& ATag) {
    const auto it = TagsSimples().find(ATag);
    if (it == TagsSimples().end()) return {};
    TNerraPosPrinterClass& c = *fsPosPrinterClass;
    const TNerraPosComandos& cmd = c.Cmd;
    // A style command is computed from the state before the change, then the state follows.
    auto fonte = [&](TNerraPosTipoFonte tipo, bool ligar) {
        Bytes r = c.ComandoFonte(tipo, ligar);
        ligar ? fsFonteStatus.Incluir(tipo) : fsFonteStatus.Excluir(tipo);
        return r;
    };
    switch (it->second) {
        case TTag::LigaExpandido: return fonte(ftExpandido, true);
        case TTag::DesligaExpandido: return fonte(ftExpandido, false);
        case TTag::LigaAlturaDupla: return fonte(ftAlturaDupla, true);
        case TTag::DesligaAlturaDupla: return fonte(ftAlturaDupla, false);
        case TTag::LigaNegrito: return fonte(ftNegrito, true);
        case TTag::DesligaNegrito: return fonte(ftNegrito, false);
        case TTag::LigaSublinhado: return fonte(ftSublinhado, true);
        case TTag::DesligaSublinhado: return fonte(ftSublinhado, false);
        case TTag::LigaCondensado: return fonte(ftCondensado, true);
        case TTag::DesligaCondensado: return fonte(ftCondensado, false);
        case TTag::LigaItalico: return fonte(ftItalico, true);
        case TTag::DesligaItalico: return fonte(ftItalico, false);
        case TTag::LigaInvertido: return fonte(ftInvertido, true);
        case TTag::DesligaInvertido: return fonte(ftInvertido, false);
        case TTag::FonteB: return fonte(ftFonteB, true);
        case TTag::FonteA: return fonte(ftFonteB, false);
        case TTag::FonteNormal:
            ManterApenas(fsFonteStatus, {ftNormal});
            return cmd.FonteNormal;
        case TTag::Zera: {
            Bytes r = cmd.Zera + c.ComandoInicializa();
            fsInicializada = true;
            ZerarFontes();
            return r;
        }
        case TTag::Reset:
            fsInicializada = false;
            ZerarFontes();
            return cmd.Zera;
        case TTag::LinhaSimples: return Bytes(std::max(Colunas(), 0), '-');
        case TTag::LinhaDupla: return Bytes(std::max(Colunas(), 0), '=');
        case TTag::PularLinhas: return c.ComandoPuloLinhas(fsLinhasEntreCupons);
        case TTag::CorteParcial: return ComandoCorte(true);
        case TTag::CorteTotal: return ComandoCorte(false);
        case TTag::Corte: return ComandoCorte(fsTipoCorte == ctParcial);
        case TTag::AbreGaveta: return c.ComandoGaveta(1);
        case TTag::Beep: return cmd.Beep;
        case TTag::Logo: return fsConfigLogo.IgnorarLogo() ? Bytes() : c.ComandoLogo();
        case TTag::LF: return c.ComandoPuloLinhas(1);
        case TTag::CR: return "\x0D";
        case TTag::AlinhaEsquerda: fsAlinhamento = alEsquerda; return cmd.AlinhadoEsquerda;
        case TTag::AlinhaDireita: fsAlinhamento = alDireita; return cmd.AlinhadoDireita;
        case TTag::AlinhaCentro: fsAlinhamento = alCentro; return cmd.AlinhadoCentro;
        case TTag::LigaModoPagina: fsModoPagina = true; return cmd.LigaModoPagina;
        case TTag::DesligaModoPagina: fsModoPagina = false; return cmd.ImprimePagina + cmd.DesligaModoPagina;
        case TTag::ImprimirModoPagina: return cmd.ImprimePagina;
        case TTag::ConfigurarModoPagina: return c.ComandoConfiguraModoPagina();
    }
    return {};
}

Bytes TNerraPosPrinter::DoTraduzirTagBloco(const std::string& ATag, const Bytes& ABloco) {
    Bytes resultado;
    if (fsPosPrinterClass->TraduzirTagBloco(ATag, ABloco, resultado)) return resultado;
    resultado = TraduzirTagBlocoPadrao(ATag, ABloco);
    if (Logando()) GravarLog("TraduzirTagBloco(" + ATag + ", " + ABloco + ") -> " + resultado, true);
    return resultado;
}

Bytes TNerraPosPrinter::TraduzirTagBlocoPadrao(const std::string& ATag, const Bytes& ABloco) {
    TNerraPosPrinterClass& c = *fsPosPrinterClass;
    auto byte = [](int v) { return static_cast<uint8_t>(v); };  // kept in a byte, as stored

    if (ATag == "<ae>") return PreencherDireita(ABloco, Colunas());
    if (ATag == "<ad>") return PreencherEsquerda(ABloco, Colunas());
    if (ATag == "<ce>") return Centralizar(ABloco, Colunas());
    if (ATag == "<abre_gaveta>") return c.ComandoGaveta(StrToIntDef(ABloco, 1));
    if (ATag == "<qrcode>") return c.ComandoQrCode(ABloco);
    if (ATag == "<qrcode_tipo>") fsConfigQRCode.SetTipo(StrToIntDef(ABloco, fsConfigQRCode.Tipo()));
    else if (ATag == "<qrcode_largura>") fsConfigQRCode.SetLarguraModulo(StrToIntDef(ABloco, fsConfigQRCode.LarguraModulo()));
    else if (ATag == "<qrcode_error>") fsConfigQRCode.SetErrorLevel(StrToIntDef(ABloco, fsConfigQRCode.ErrorLevel()));
    else if (ATag == "<bmp>") return ProcessarComandoBMP(ABloco);
    else if (ATag == "<mp_direcao>") fsConfigModoPagina.SetDirecao(static_cast<TNerraPosDirecao>(StrToIntDef(ABloco, 0)));
    else if (ATag == "<mp_esquerda>") fsConfigModoPagina.SetEsquerda(StrToIntDef(ABloco, fsConfigModoPagina.Esquerda()));
    else if (ATag == "<mp_topo>") fsConfigModoPagina.SetTopo(StrToIntDef(ABloco, fsConfigModoPagina.Topo()));
    else if (ATag == "<mp_altura>") fsConfigModoPagina.SetAltura(StrToIntDef(ABloco, fsConfigModoPagina.Altura()));
    else if (ATag == "<mp_largura>") fsConfigModoPagina.SetLargura(StrToIntDef(ABloco, fsConfigModoPagina.Largura()));
    else if (ATag == "<mp_espaco>") fsConfigModoPagina.SetEspacoEntreLinhas(byte(StrToIntDef(ABloco, fsConfigModoPagina.EspacoEntreLinhas())));
    else if (ATag == "<mp_pos>") {
        const size_t virgula = ABloco.find(',');
        const Bytes x = ABloco.substr(0, virgula);
        const Bytes y = virgula == Bytes::npos ? Bytes() : ABloco.substr(virgula + 1);
        return c.ComandoPosicionaModoPagina({StrToIntDef(x, 0), StrToIntDef(y, 0)});
    }
    else if (ATag == "<barra_mostrar>") fsConfigBarras.SetMostrarCodigo(StrToBoolDef(ABloco, fsConfigBarras.MostrarCodigo()));
    else if (ATag == "<barra_largura>") fsConfigBarras.SetLarguraLinha(StrToIntDef(ABloco, fsConfigBarras.LarguraLinha()));
    else if (ATag == "<barra_altura>") fsConfigBarras.SetAltura(StrToIntDef(ABloco, fsConfigBarras.Altura()));
    else if (ATag == "<logo_imprimir>") fsConfigLogo.SetIgnorarLogo(!StrToBoolDef(ABloco, !fsConfigLogo.IgnorarLogo()));
    else if (ATag == "<logo_kc1>") fsConfigLogo.SetKeyCode1(byte(StrToIntDef(ABloco, fsConfigLogo.KeyCode1())));
    else if (ATag == "<logo_kc2>") fsConfigLogo.SetKeyCode2(byte(StrToIntDef(ABloco, fsConfigLogo.KeyCode2())));
    else if (ATag == "<logo_fatorx>") fsConfigLogo.SetFatorX(byte(StrToIntDef(ABloco, fsConfigLogo.FatorX())));
    else if (ATag == "<logo_fatory>") fsConfigLogo.SetFatorY(byte(StrToIntDef(ABloco, fsConfigLogo.FatorY())));
    else if (EhTagCodBarras(ATag)) {
        Bytes codigo = NormalizarCodBarras(ATag, ABloco);
        if (codigo.size() > TamanhoMaximoCodBarras) codigo.resize(TamanhoMaximoCodBarras);
        return c.ComandoCodBarras(ATag, codigo);
    }
    else return ABloco;  // "<ignorar_tags>" and any block without a meaning of its own
    return {};  // a setting changed; it prints nothing
}

}  // namespace nerra::posprinter

/*
 * Builds the JSON reply objects of the developer methods by plain string concatenation. Small
 * helpers write each kind of value (quoted text, raw bytes, booleans, numbers, lists, UTC
 * instants), and every text goes through JsonQuote, so the replies stay 7-bit ASCII.
 * SituacaoDoPeso turns a component code into the situation word that the weight reading carries.
 */
#include "rest/NerraMetodosWeb.h"

#include <charconv>
#include <cmath>
#include <ctime>

#include "rest/NerraJsonReply.h"
#include "rest/NerraTextUtf.h"

namespace nerra::rest {

namespace {

std::string Texto(const std::string& utf8) {
    return JsonQuote(Utf8ToUtf16(utf8));
}

// Raw bytes, one unit per byte: a scale's control characters show as "\u0002" and its
// 8-bit characters are not taken for UTF-8.
std::string Bytes(const std::string& bytes) {
    std::u16string unidades;
    for (unsigned char c : bytes) unidades.push_back(c);
    return JsonQuote(unidades);
}

std::string Logico(bool valor) {
    return valor ? "true" : "false";
}

// Shortest text that reads back as the same number ("1.234", "-1"); JSON has no NaN.
std::string Numero(double valor) {
    // NaN and infinities are written as null.
    if (!std::isfinite(valor)) return "null";
    char texto[32];
    // to_chars writes the shortest round-trip form with a "." separator whatever the locale; 32
    // bytes holds any double written this way.
    const auto fim = std::to_chars(texto, texto + sizeof texto, valor).ptr;
    return std::string(texto, fim);
}

std::string Lista(const std::vector<std::string>& itens) {
    std::string out = "[";
    // A comma goes before every item but the first; an empty list gives "[]".
    for (size_t i = 0; i < itens.size(); ++i) out += (i ? "," : "") + Texto(itens[i]);
    return out + "]";
}

std::string IsoUtc(std::chrono::system_clock::time_point instante) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(instante.time_since_epoch()).count();
    // Seconds and milliseconds come from the same count: 5123 ms gives second 5 and ".123".
    const std::time_t segundos = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    // gmtime_r fills the fields in UTC, so the text always ends in "Z".
    gmtime_r(&segundos, &utc);
    char texto[96];  // room for any int the fields could hold
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return texto;
}

}  // namespace

std::string SituacaoDoPeso(double codigo, bool houveResposta) {
    // A port that takes requests and gives nothing back (a file, a scale switched off) reads 0.
    if (!houveResposta) return "sem_resposta";
    // Any non-negative code is a weight, so it is tested before the negative codes; a code not
    // named below, such as -3, gives "erro".
    if (codigo >= 0) return "estavel";
    if (codigo == -1) return "instavel";
    if (codigo == -2) return "negativo";
    if (codigo == -10) return "sobrecarga";
    return "erro";
}

std::string JsonVersao(const TSistemaInfo& info, const std::vector<std::string>& metodos) {
    return "{\"versao\":" + Texto(info.versao) + ",\"metodos\":" + Lista(metodos) +
           ",\"modelosImpressora\":" + Lista(info.modelosImpressora) +
           ",\"modelosBalanca\":" + Lista(info.modelosBalanca) + "}";
}

std::string JsonImpressora(const TImpressoraEstado& p) {
    std::string out = "{\"nome\":" + Texto(p.nome) + ",\"descricao\":" + Texto(p.descricao) +
                      ",\"local\":" + Texto(p.local) + ",\"estado\":" + Texto(p.estado) +
                      ",\"motivos\":" + Lista(p.motivos) + ",\"aceitando\":" + Logico(p.aceitando);
    // The pos object appears only when the printer answered its status bits; each pair becomes
    // "name":true or false.
    if (p.pos) {
        out += ",\"pos\":{";
        for (size_t i = 0; i < p.pos->size(); ++i)
            out += (i ? "," : "") + Texto((*p.pos)[i].first) + ":" + Logico((*p.pos)[i].second);
        out += "}";
    }
    return out + "}";
}

std::string JsonListaImpressoras(const TListaImpressoras& lista) {
    std::string out = "{\"padrao\":" + Texto(lista.padrao) + ",\"impressoras\":[";
    for (size_t i = 0; i < lista.impressoras.size(); ++i)
        out += (i ? "," : "") + JsonImpressora(lista.impressoras[i]);
    return out + "]}";
}

std::string JsonLeituraPeso(const TLeituraPeso& l) {
    std::string out = "{\"peso\":" + Numero(l.peso) + ",\"situacao\":" + Texto(l.situacao) +
                      ",\"codigo\":" + Numero(l.codigo) + ",\"resposta\":" + Bytes(l.resposta) +
                      ",\"lidoEm\":" + Texto(IsoUtc(l.lidoEm)) + ",\"ms\":" + std::to_string(l.ms);
    // idadeMs appears only for monitored readings and mensagem only when it holds text.
    if (l.idadeMs) out += ",\"idadeMs\":" + std::to_string(*l.idadeMs);
    if (!l.mensagem.empty()) out += ",\"mensagem\":" + Texto(l.mensagem);
    return out + "}";
}

}  // namespace nerra::rest

#include "posprinter/NerraTagProcessor.h"

#include <algorithm>

#include "device/NerraUtils.h"

namespace nerra::posprinter {

namespace {

char MinusculaAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Decrements the nesting depth on every way out, also when a translation throws.
class TProfundidade {
public:
    explicit TProfundidade(int& AChamada) : fChamada(AChamada) { ++fChamada; }
    ~TProfundidade() { --fChamada; }
    TProfundidade(const TProfundidade&) = delete;
    TProfundidade& operator=(const TProfundidade&) = delete;

private:
    int& fChamada;
};

// Where each block's closing tag next occurs in one text. A closing tag found at P is still the
// first one for any later start up to P, and one that is missing stays missing, so each closing
// tag is searched for at most once per distinct answer; a text full of unclosed blocks stays linear.
class TFechamentos {
public:
    explicit TFechamentos(const Bytes& ATexto) : fTexto(ATexto) {}

    // AFechamento is lower case; the text is compared without regard to ASCII case.
    size_t Achar(const std::string& AFechamento, size_t AInicio) {
        auto it = fCache.find(AFechamento);
        if (it != fCache.end() && (it->second == Bytes::npos || it->second >= AInicio)) return it->second;
        const size_t pos = Procurar(AFechamento, AInicio);
        fCache[AFechamento] = pos;
        return pos;
    }

private:
    size_t Procurar(const std::string& AFechamento, size_t AInicio) const {
        const size_t n = AFechamento.size();
        for (size_t p = fTexto.find('<', AInicio); p != Bytes::npos && p + n <= fTexto.size();
             p = fTexto.find('<', p + 1)) {
            size_t k = 1;
            while (k < n && MinusculaAscii(fTexto[p + k]) == AFechamento[k]) ++k;
            if (k == n) return p;
        }
        return Bytes::npos;
    }

    const Bytes& fTexto;
    std::unordered_map<std::string, size_t> fCache;
};

}  // namespace

void TNerraTag::SetNome(const std::string& AValue) {
    std::string nome = LowerCase(Trim(AValue));
    if (nome.empty() || nome.front() != '<') nome.insert(nome.begin(), '<');
    if (nome.back() != '>') nome.push_back('>');
    fNome = nome;
}

TNerraTag& TNerraTags::New() {
    fItens.push_back(std::make_unique<TNerraTag>());
    fItens.back()->SetSequencia(static_cast<int>(fItens.size()));
    return *fItens.back();
}

const TNerraTag* TNerraTags::AcharTag(const std::string& ANome) const {
    // Names are set after New(), so the index catches up lazily; the first entry of a name wins.
    for (; fIndexados < fItens.size(); ++fIndexados)
        fIndice.emplace(fItens[fIndexados]->Nome(), fItens[fIndexados].get());
    auto it = fIndice.find(LowerCase(ANome));
    return it == fIndice.end() ? nullptr : it->second;
}

void TNerraTagProcessor::AcharProximaTag(const Bytes& ABinaryString, size_t APosicao, std::string& ATag,
                                         size_t& PosTag) {
    ATag.clear();
    PosTag = Bytes::npos;
    size_t ini = ABinaryString.find('<', APosicao);
    if (ini == Bytes::npos) return;
    size_t fim = ABinaryString.find('>', ini + 1);
    if (fim == Bytes::npos) return;
    // "a < b <n>" holds the tag "<n>": the tag begins at the last "<" before the ">".
    ini = ABinaryString.rfind('<', fim);
    ATag = LowerCase(ABinaryString.substr(ini, fim - ini + 1));
    PosTag = ini;
}

Bytes TNerraTagProcessor::DecodificarTagsFormatacao(const Bytes& AString) {
    if (!fTraduzirTags) return AString;
    TProfundidade profundidade(fChamada);
    const bool topo = fChamada == 1;
    Bytes resultado;
    resultado.reserve(AString.size());
    auto adicionar = [&](std::string_view pedaco) {
        if (pedaco.empty()) return;
        resultado += pedaco;
        if (topo && OnAdicionarBlocoResposta) OnAdicionarBlocoResposta(pedaco);
    };
    const std::string_view texto(AString);

    TFechamentos fechamentos(AString);
    std::string tag;
    size_t pos = 0, feito = 0;
    for (AcharProximaTag(AString, feito, tag, pos); !tag.empty(); AcharProximaTag(AString, feito, tag, pos)) {
        adicionar(texto.substr(feito, pos - feito));
        size_t consumido = tag.size();
        Bytes traducao;
        const TNerraTag* conhecida = fTags.AcharTag(tag);
        if (!conhecida) {
            traducao = tag;
        } else if (conhecida->EhBloco()) {
            const std::string fechamento = "</" + tag.substr(1);
            const size_t inicioConteudo = pos + tag.size();
            const size_t posFechamento = fechamentos.Achar(fechamento, inicioConteudo);
            if (posFechamento != Bytes::npos) {
                traducao =
                    TraduzirTagBloco(tag, AString.substr(inicioConteudo, posFechamento - inicioConteudo));
                consumido = posFechamento + fechamento.size() - pos;
            }
        } else {
            traducao = TraduzirTag(tag);
        }
        adicionar(traducao);
        feito = pos + consumido;
    }
    adicionar(texto.substr(feito));
    return resultado;
}

Bytes TNerraTagProcessor::TraduzirTag(const std::string& ATag) {
    if (ATag.empty() || fIgnorarTags || !OnTraduzirTag) return {};
    return OnTraduzirTag(ATag);
}

Bytes TNerraTagProcessor::TraduzirTagBloco(const std::string& ATag, const Bytes& ConteudoBloco) {
    if (ATag.empty() || fIgnorarTags || ATag == TagIgnorarTags) return ConteudoBloco;
    Bytes decodificado = DecodificarTagsFormatacao(ConteudoBloco);
    if (!OnTraduzirTagBloco) return ConteudoBloco;
    return OnTraduzirTagBloco(ATag, decodificado);
}

void TNerraTagProcessor::AddTags(const std::vector<std::string>& ArrayTags,
                                 const std::vector<std::string>& ArrayHelpTags, bool TagEhBloco) {
    for (size_t i = 0; i < ArrayTags.size(); ++i) {
        TNerraTag& tag = fTags.New();
        tag.SetNome(ArrayTags[i]);
        if (i < ArrayHelpTags.size()) tag.SetAjuda(ArrayHelpTags[i]);
        tag.SetEhBloco(TagEhBloco);
    }
}

void TNerraTagProcessor::RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda) const {
    AStringList.clear();
    for (size_t i = 0; i < fTags.Count(); ++i) {
        const TNerraTag& tag = fTags[i];
        std::string linha = tag.Nome();
        if (IncluiAjuda) linha += std::string(tag.EhBloco() ? " - Bloco" : "") + " - " + tag.Ajuda();
        AStringList.push_back(linha);
    }
}

}  // namespace nerra::posprinter

#pragma once
// The tag language's scanner. It finds tags such as "<n>" and blocks such as "<ce>...</ce>" in a
// byte string and asks its owner, through three callbacks, what each one becomes. It knows the
// vocabulary (names, help texts, which are blocks) but not what any tag means.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "device/NerraUtils.h"

namespace nerra::posprinter {

using nerra::Bytes;

class TNerraTag {
public:
    const std::string& Nome() const { return fNome; }
    // Trimmed, lower-cased, with "<" and ">" added when missing.
    void SetNome(const std::string& AValue);
    const std::string& Ajuda() const { return fAjuda; }
    void SetAjuda(const std::string& AValue) { fAjuda = AValue; }
    bool EhBloco() const { return fEhBloco; }
    void SetEhBloco(bool AValue) { fEhBloco = AValue; }
    int Sequencia() const { return fSequencia; }
    void SetSequencia(int AValue) { fSequencia = AValue; }
    int Tamanho() const { return static_cast<int>(fNome.size()); }

private:
    std::string fNome;
    std::string fAjuda;
    bool fEhBloco = false;
    int fSequencia = 0;
};

// The vocabulary in registration order. A name registered twice is listed twice; look-up finds
// the first.
class TNerraTags {
public:
    TNerraTag& New();
    size_t Count() const { return fItens.size(); }
    const TNerraTag& operator[](size_t i) const { return *fItens.at(i); }
    const TNerraTag* AcharTag(const std::string& ANome) const;

private:
    std::vector<std::unique_ptr<TNerraTag>> fItens;
    mutable std::unordered_map<std::string, const TNerraTag*> fIndice;
    mutable size_t fIndexados = 0;  // the index covers the first fIndexados items
};

class TNerraTagProcessor {
public:
    using TOnTraduzirTag = std::function<Bytes(const std::string& ATag)>;
    using TOnTraduzirTagBloco = std::function<Bytes(const std::string& ATag, const Bytes& ConteudoBloco)>;
    using TOnAdicionarBlocoResposta = std::function<void(std::string_view ConteudoBloco)>;

    static constexpr const char* TagIgnorarTags = "<ignorar_tags>";

    Bytes DecodificarTagsFormatacao(const Bytes& AString);
    Bytes TraduzirTag(const std::string& ATag);
    Bytes TraduzirTagBloco(const std::string& ATag, const Bytes& ConteudoBloco);

    // Finds the next tag at or after APosicao (0-based): the text from a "<" to the next ">",
    // starting at the last "<" before that ">", lower-cased. Empty ATag when there is none.
    static void AcharProximaTag(const Bytes& ABinaryString, size_t APosicao, std::string& ATag,
                                size_t& PosTag);

    void AddTags(const std::vector<std::string>& ArrayTags, const std::vector<std::string>& ArrayHelpTags,
                 bool TagEhBloco);
    void RetornarTags(std::vector<std::string>& AStringList, bool IncluiAjuda = true) const;

    TNerraTags& Tags() { return fTags; }
    const TNerraTags& Tags() const { return fTags; }
    bool IgnorarTags() const { return fIgnorarTags; }
    void SetIgnorarTags(bool AValue) { fIgnorarTags = AValue; }
    bool TraduzirTags() const { return fTraduzirTags; }
    void SetTraduzirTags(bool AValue) { fTraduzirTags = AValue; }
    int Chamada() const { return fChamada; }

    TOnTraduzirTag OnTraduzirTag;
    TOnTraduzirTagBloco OnTraduzirTagBloco;
    TOnAdicionarBlocoResposta OnAdicionarBlocoResposta;

private:
    TNerraTags fTags;
    bool fIgnorarTags = false;
    bool fTraduzirTags = true;
    int fChamada = 0;
};

}  // namespace nerra::posprinter

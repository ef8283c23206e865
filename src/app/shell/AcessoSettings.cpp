/*
 * Reads and writes the access section of the settings file through one table of keys. Each key
 * names a field of TAcessoTextos by member pointer, so every routine loops over the same keys in
 * the same order. MesclarAcesso compares texts by meaning through the rules compiler. Canonico
 * compiles one field on its own and turns the rules back into text. The file also builds the
 * listening URLs shown to people, new tokens and the HTTPS port.
 */
#include "app/shell/AcessoSettings.h"

#include <QRandomGenerator>

#include "app/shell/IniFile.h"
#include "device/NerraUtils.h"

namespace nerra::app {

using rest::TAcessoTextos;
using Campo = std::string TAcessoTextos::*;

const std::vector<TChaveAcesso>& ChavesAcesso() {
    // Built once, on the first call, and returned by reference. The lista flag marks keys whose
    // text MesclarAcesso splits into comma items.
    static const std::vector<TChaveAcesso> chaves = {
        {"Politica", &TAcessoTextos::politica, false},    {"Sites", &TAcessoTextos::sites, true},
        {"Bloqueados", &TAcessoTextos::bloqueados, true}, {"Redes", &TAcessoTextos::redes, true},
        {"SemTela", &TAcessoTextos::semTela, false},      {"Token", &TAcessoTextos::token, false},
        {"Enderecos", &TAcessoTextos::enderecos, true},   {"Nomes", &TAcessoTextos::nomes, true},
    };
    return chaves;
}

TAcessoTextos LerAcesso(const QString& arquivo) {
    const TIniSection ini = TIniSection::Ler(arquivo, QString::fromLatin1(kSecaoAcesso));
    TAcessoTextos textos;
    for (const TChaveAcesso& chave : ChavesAcesso())
        textos.*chave.campo = ini.Texto(QString::fromLatin1(chave.nome), QString()).toStdString();
    return textos;
}

void GravarAcesso(const QString& arquivo, const TAcessoTextos& textos) {
    TIniEntradas entradas;
    for (const TChaveAcesso& chave : ChavesAcesso())
        entradas.emplace_back(QString::fromLatin1(chave.nome), QString::fromStdString(textos.*chave.campo));
    GravarSecao(arquivo, QString::fromLatin1(kSecaoAcesso), entradas);
}

namespace {

// The key's text as the rules give it back: what a text means, to compare meanings.
std::string Canonico(Campo campo, const std::string& texto) {
    // Only this field is set, so no other key can change the compiled result or its errors.
    TAcessoTextos so;
    so.*campo = texto;
    return rest::TextosDoAcesso(rest::CompilarAcesso(so)).*campo;
}

}  // namespace

// Compiles the item on its own and returns the first error message, or an empty string when
// compiling reports none.
std::string ErroDoItem(Campo campo, const std::string& item) {
    TAcessoTextos so;
    so.*campo = item;
    const rest::TAcessoRegras regras = rest::CompilarAcesso(so);
    return regras.erros.empty() ? std::string() : regras.erros.front();
}

TAcessoTextos MesclarAcesso(const TAcessoTextos& atuais, const rest::TAcessoRegras& novas) {
    const TAcessoTextos canonicos = rest::TextosDoAcesso(novas);
    TAcessoTextos resultado = atuais;
    for (const TChaveAcesso& chave : ChavesAcesso()) {
        const std::string& atual = atuais.*chave.campo;
        const std::string& novo = canonicos.*chave.campo;
        // Comparing canonical forms lets two spellings with the same meaning count as unchanged.
        if (Canonico(chave.campo, atual) == novo) continue;  // same meaning: the user's text stays
        if (!chave.lista) {
            // A single-value key takes the new canonical text whole.
            resultado.*chave.campo = novo;
            continue;
        }
        // Merging a list keeps each current item in its place when it is malformed or matches a
        // new item not yet used. Current items that match nothing are dropped, and new items
        // nobody matched go at the end. Example: current "A, X, B" with X malformed, new list "A,
        // C", where A means A: result "A, X, C".
        std::vector<std::string> itensNovos = CommaItems(novo);
        std::vector<bool> usados(itensNovos.size(), false);
        std::vector<std::string> itens;
        for (const std::string& item : CommaItems(atual)) {
            if (!ErroDoItem(chave.campo, item).empty()) {
                itens.push_back(item);
                continue;
            }
            const std::string canonico = Canonico(chave.campo, item);
            // Each new item pairs with at most one current item. An item written twice but present
            // once in the new list survives once.
            for (size_t j = 0; j < itensNovos.size(); ++j) {
                if (!usados[j] && itensNovos[j] == canonico) {
                    usados[j] = true;
                    itens.push_back(item);
                    break;
                }
            }
        }
        for (size_t j = 0; j < itensNovos.size(); ++j)
            if (!usados[j]) itens.push_back(itensNovos[j]);
        resultado.*chave.campo = JoinCommas(itens);
    }
    return resultado;
}

QString UrlsDeEscuta(const std::vector<std::string>& enderecos, int porta) {
    // No listed addresses means listening on all of them, shown as the wildcard address.
    if (enderecos.empty()) return QStringLiteral("http://0.0.0.0:%1").arg(porta);
    QStringList urls;
    for (const std::string& endereco : enderecos) {
        const QString host = QString::fromStdString(endereco);
        urls
            << QStringLiteral("http://%1:%2").arg(host.contains(u':') ? u'[' + host + u']' : host).arg(porta);
    }
    return urls.join(QStringLiteral(" e "));
}

QString GerarToken() {
    static constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    for (int i = 0; i < 32; ++i)
        token += QChar::fromLatin1(kAlfabeto[QRandomGenerator::system()->bounded(int(sizeof kAlfabeto - 1))]);
    return token;
}

int LerPortaHttps(const QString& arquivo) {
    // Blank text gives the default. Otherwise the text must be a base-10 integer from 0 to 65535,
    // else -1: " 9443 " gives 9443, "70000" gives -1.
    const auto porta = [](const QString& texto, int padrao) {
        if (texto.trimmed().isEmpty()) return padrao;
        bool ok = false;
        const int valor = texto.trimmed().toInt(&ok, 10);
        return ok && valor >= 0 && valor <= 65535 ? valor : -1;
    };
    const QString ambiente = qEnvironmentVariable("NERRA_HTTPS_PORT");
    // A non-empty variable wins even when it is not a number (-1). A value of blanks only also
    // gives -1 instead of falling back to the file.
    if (!ambiente.isEmpty()) return porta(ambiente, -1);
    const TIniSection ini = TIniSection::Ler(arquivo, QString::fromLatin1(kSecaoAcesso));
    return porta(ini.Texto(QStringLiteral("PortaHttps"), QString()), 8443);
}

}  // namespace nerra::app

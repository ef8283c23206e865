/*
 * Gives the web engine's captions in Portuguese by looking up each context and source text pair in
 * a fixed table. translate answers the table's replacement on an exact match of both strings and
 * an empty string otherwise, which Qt takes as no translation from this translator, so other
 * translators or the original text apply.
 */
#include "app/shell/TraducoesMotorWeb.h"

#include <cstring>

namespace nerra::app {

namespace {

// One caption: the exact context and source text to match, and the UTF-8 replacement.
struct TTraducao {
    const char* contexto;
    const char* original;
    const char* traducao;
};

// The web engine's context menu names its entries in "RenderViewContextMenuQt"; the wording is
// the one Brazilian users know from Chromium.
constexpr TTraducao kTraducoes[] = {
    {"RenderViewContextMenuQt", "Back", "Voltar"},
    {"RenderViewContextMenuQt", "Forward", "Avançar"},
    {"RenderViewContextMenuQt", "Reload", "Recarregar"},
    {"RenderViewContextMenuQt", "Cut", "Recortar"},
    {"RenderViewContextMenuQt", "Copy", "Copiar"},
    {"RenderViewContextMenuQt", "Paste", "Colar"},
    {"RenderViewContextMenuQt", "Undo", "Desfazer"},
    {"RenderViewContextMenuQt", "Redo", "Refazer"},
    {"RenderViewContextMenuQt", "Select all", "Selecionar tudo"},
    {"RenderViewContextMenuQt", "Paste and match style", "Colar e combinar estilo"},
    {"RenderViewContextMenuQt", "Open link in new window", "Abrir link em uma nova janela"},
    {"RenderViewContextMenuQt", "Open link in new tab", "Abrir link em uma nova guia"},
    {"RenderViewContextMenuQt", "Copy link address", "Copiar endereço do link"},
    {"RenderViewContextMenuQt", "Save link", "Salvar link"},
    {"RenderViewContextMenuQt", "Copy image", "Copiar imagem"},
    {"RenderViewContextMenuQt", "Copy image address", "Copiar endereço da imagem"},
    {"RenderViewContextMenuQt", "Save image", "Salvar imagem"},
    {"RenderViewContextMenuQt", "Copy media address", "Copiar endereço da mídia"},
    {"RenderViewContextMenuQt", "Show controls", "Mostrar controles"},
    {"RenderViewContextMenuQt", "Loop", "Repetir"},
    {"RenderViewContextMenuQt", "Save media", "Salvar mídia"},
    {"RenderViewContextMenuQt", "Inspect", "Inspecionar"},
    {"RenderViewContextMenuQt", "Exit full screen", "Sair da tela cheia"},
    {"RenderViewContextMenuQt", "Save page", "Salvar página"},
    {"RenderViewContextMenuQt", "View page source", "Exibir código-fonte da página"},
    {"QWebEngineView", "Select folder to upload", "Selecione a pasta a enviar"},
};

}  // namespace

// Disambiguation and plural count are ignored, so a text within a context has one translation; a
// null context or text answers empty. The scan is linear and the first match wins.
QString TTradutorMotorWeb::translate(const char* context, const char* sourceText, const char*, int) const {
    if (!context || !sourceText) return {};
    for (const TTraducao& t : kTraducoes)
        if (std::strcmp(t.contexto, context) == 0 && std::strcmp(t.original, sourceText) == 0)
            return QString::fromUtf8(t.traducao);
    return {};
}

}  // namespace nerra::app

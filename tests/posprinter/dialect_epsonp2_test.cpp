// EpsonP2: text styles from its own table; everything it lacks prints nothing.
#include "DialetoTestUtil.h"

namespace nerra::posprinter::teste {
namespace {

TEST(DialetoEpsonP2, Comandos) {
    // Bar codes and QR codes fall back to their plain text, while the cut, the drawer and the beep
    // send no bytes at all. SetEspacoEntreLinhas(20) replaces the default 1B 32 in the reset with
    // 1B 30 14, since 14 is twenty in hex.
    VerificarCasos({
        {ppEscEpsonP2, "negrito", "<n>x</n>", H("1B 47 78 1B 48")},
        {ppEscEpsonP2, "expandido", "<e>x</e>", H("1B 57 31 78 1B 57 30")},
        {ppEscEpsonP2, "condensado", "<c>x</c>", H("0F 78 12")},
        {ppEscEpsonP2, "sublinhado", "<s>x</s>", H("1B 2D 01 78 1B 2D 00")},
        {ppEscEpsonP2, "corte", "</corte>", ""},
        {ppEscEpsonP2, "gaveta", "</abre_gaveta>", ""},
        {ppEscEpsonP2, "beep", "</beep>", ""},
        {ppEscEpsonP2, "codigo de barras so o texto", "<code128>ABC</code128>", "ABC"},
        {ppEscEpsonP2, "qrcode so o texto", "<qrcode>ABC</qrcode>", "ABC"},
        {ppEscEpsonP2, "zera", "</zera>", H("1B 40 0F 1B 32")},
        {ppEscEpsonP2, "espaco entre linhas", "</zera>", H("1B 40 0F 1B 30 14"),
         [](TNerraPosPrinter& p) { p.SetEspacoEntreLinhas(20); }},
    });
}

}  // namespace
}  // namespace nerra::posprinter::teste

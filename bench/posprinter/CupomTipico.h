#pragma once
// The typical 2 KB receipt of the benchmarks: a header, about thirty condensed item lines, totals,
// a bar code, a QR code and a cut.
#include <string>

namespace nerra::bench {

inline std::string CupomTipico() {
    std::string c =
        "</zera><ce><e><n>MERCADO SAO JOAO LTDA</n></e></ce>\n"
        "<ce>Rua das Flores, 123 - Centro - São Paulo</ce>\n"
        "<ce>CNPJ 12.345.678/0001-90  IE 123.456.789.110</ce>\n</linha_simples>\n"
        "<n>CUPOM NÃO FISCAL</n>\n</linha_simples>\n";
    for (int i = 1; c.size() < 1700; ++i)
        c += "<c>" + std::to_string(i) + " 7891234567895 Açúcar cristal 1kg   2 UN x 4,59 = 9,18</c>\n";
    c += "</linha_dupla>\n<e><n>TOTAL R$ 123,45</n></e>\n<ad>Dinheiro  150,00</ad>\n<ad>Troco  26,55</ad>\n"
         "<ce><ean13>7891234567895</ean13></ce>\n"
         "<qrcode>https://www.exemplo.com.br/nfce?p=35200612345678000190650010000001231000001234|2|1</"
         "qrcode>\n"
         "</corte>\n";
    return c;
}

}  // namespace nerra::bench

// The API reference (docs/api.md) and the OpenAPI description (docs/openapi.yaml) describe
// exactly the methods the server dispatches: a method added, renamed or dropped on either side
// fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "rest/NerraWebModule.h"

namespace {

std::string Ler(const std::string& arquivo) {
    std::ifstream f(arquivo);
    EXPECT_TRUE(f) << arquivo;
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::set<std::string> Capturas(const std::string& texto, const std::regex& padrao) {
    std::set<std::string> nomes;
    for (auto it = std::sregex_iterator(texto.begin(), texto.end(), padrao); it != std::sregex_iterator();
         ++it)
        nomes.insert((*it)[1]);
    return nomes;
}

TEST(Documentacao, MetodosDocumentadosSaoOsDoServidor) {
    const auto tabela = nerra::rest::RestMethodNames();
    const std::set<std::string> servidor(tabela.begin(), tabela.end());
    ASSERT_EQ(servidor.size(), tabela.size());

    // api.md: one "### `metodo`" section per method.
    const std::set<std::string> api = Capturas(Ler(NERRA_DOCS "/api.md"), std::regex("\n### `([A-Za-z]+)`"));
    EXPECT_EQ(api, servidor);

    // openapi.yaml: one path per method, each with a GET whose operationId is the method.
    const std::string yaml = Ler(NERRA_DOCS "/openapi.yaml");
    EXPECT_EQ(Capturas(yaml, std::regex("\n  /datasnap/rest/TServerMethods1/([A-Za-z]+)/\\{argumento\\}:")),
              servidor);
    EXPECT_EQ(Capturas(yaml, std::regex("\n      operationId: ([A-Za-z]+)")), servidor);
}

}  // namespace

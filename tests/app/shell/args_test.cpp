#include <gtest/gtest.h>

#include "app/shell/ShellArgs.h"

using namespace nerra::app;

TEST(Argumentos, PrefixosRemovidosEmQualquerLugarSemDistinguirMaiusculas) {
    struct Caso {
        QStringList argumentos;
        QString parametro;
    };
    const Caso casos[] = {
        {{"prog"}, ""},
        {{"prog", ""}, ""},
        {{"prog", "clientprint:"}, ""},
        {{"prog", "ClientPrint:url2="}, ""},
        {{"prog", "CLIENTPRINT:URL2="}, ""},
        {{"prog", "CLIENTPRINT:url2=http://a/x?http://b/y"}, "http://a/x?http://b/y"},
        {{"prog", "http://host/etiqueta"}, "http://host/etiqueta"},
        {{"prog", "antes clientprint:depois"}, "antes depois"},
        {{"prog", "http://a/?Url2=1"}, "http://a/?1"},
        // Only the first argument counts: an unquoted URL with a blank arrives split.
        {{"prog", "clientprint:URL2=http://a/b", "c?http://d"}, "http://a/b"},
        {{"prog", "", "clientprint:URL2=http://a"}, ""},
        // One pass each: a prefix that only forms after a removal stays.
        {{"prog", "clientclientprint:print:x"}, "clientprint:x"},
    };
    for (const Caso& caso : casos) {
        const QString parametro = ParametroDaLinhaDeComando(caso.argumentos);
        EXPECT_EQ(parametro, caso.parametro) << caso.argumentos.join(u'|').toStdString();
        EXPECT_EQ(ModoDoPrograma(parametro) == TModoPrograma::Servidor, caso.parametro.isEmpty());
    }
}

#pragma once
// TServerMethods1: the device service's command set. Each method takes one text and answers
// one text; print methods start a job and answer at once.
#include <string>

#include "rest/NerraServerWindow.h"

namespace nerra::rest {

inline constexpr char16_t kReplyOK[] = u"{\"RESULT\" : \"OK\"}";
inline constexpr char16_t kReplyBusy[] = u"{\"error\" : \"Impress\u00E3o em andamento.\"}";
inline constexpr char16_t kReplyErroLigar[] = u"{\"error\" : \"Erro ao iniciar balan\u00E7a.\"}";
inline constexpr char16_t kReplyErroDesligar[] = u"{\"error\" : \"Erro ao desligar balan\u00E7a.\"}";

class TServerMethods1 {
public:
    explicit TServerMethods1(TServerWindow& window) : fWindow(window) {}

    std::u16string EchoString(const std::u16string& value);
    std::u16string ReverseString(const std::u16string& value);    // by UTF-16 code unit
    std::u16string ligarBalanca(const std::u16string& value);     // may raise EInvalidCast
    std::u16string desligarBalanca(const std::u16string& value);  // may raise EInvalidCast
    std::u16string pesoBalanca(const std::u16string& value);      // always the empty text
    std::u16string imprimirEtiqueta(const std::u16string& value);
    std::u16string imprimirCupom(const std::u16string& value);
    std::u16string imprimirEspelhoPonto(const std::u16string& value);
    // imprimirCupom's command drawn as a picture: a data URL; prints nothing, ignores the busy flag.
    std::u16string visualizarCupom(const std::u16string& value);

    // Developer methods: each answers one JSON object (7-bit ASCII), which the envelope carries
    // as it is. Errors raise, and become the error envelope.
    std::u16string versao(const std::u16string& value);
    std::u16string listarImpressoras(const std::u16string& value);
    std::u16string statusImpressora(const std::u16string& queue);
    std::u16string lerPeso(const std::u16string& value);

private:
    // Claims the busy flag if it is clear; check and claim are one step.
    bool ClaimBusyFlag();
    std::u16string BusyReply();
    // The queue a print command's optional "IMPRESSORA" member names must exist; raises with
    // its name otherwise, before any job starts.
    void CheckNamedPrinter(const std::u16string& value);
    TImpressoraEstado FindPrinter(const std::string& queue);

    TServerWindow& fWindow;
};

}  // namespace nerra::rest

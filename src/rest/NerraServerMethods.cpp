/*
 * Implements the service's commands on top of the server window. Print commands check any named
 * queue, test or claim the window's busy flag `Imprimindo`, hand the text to a job thread and
 * answer OK or the busy reply at once. Scale commands and `lerPeso` run inline, marking the flag
 * only when it was idle. Developer methods turn window data into JSON text. The busy flag is the
 * state all of them share: label and timesheet commands claim it here and their jobs release it,
 * receipts only read it, and `visualizarCupom` ignores it.
 */
#include "rest/NerraServerMethods.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "rest/NerraPrintJobs.h"
#include "rest/NerraTextUtf.h"
#include "rest/NerraWebModule.h"

namespace nerra::rest {

namespace {

// Scale commands always run. They mark the window busy only if it was idle, and clear only their
// own mark, so a scale command never releases a label job's claim.
template <typename Operation>
std::u16string RunScaleCommand(TServerWindow& window, const std::u16string& value, Operation operation) {
    // Parsed before the claim, so a parse that raises leaves the flag as it was.
    const std::optional<TJsonObject> object = ParseCommandText(value);
    int idle = 0;
    // On failure `compare_exchange_strong` leaves `claimed` false, and the command still runs
    // without touching a flag some job holds.
    const bool claimed = window.Imprimindo.compare_exchange_strong(idle, 1);
    std::u16string reply;
    try {
        reply = operation(object ? &*object : nullptr);
    } catch (...) {
        // Released on both paths, so a raising operation never leaves the window marked busy.
        if (claimed) window.Imprimindo.store(0);
        throw;
    }
    if (claimed) window.Imprimindo.store(0);
    return reply;
}

}  // namespace

std::u16string TServerMethods1::EchoString(const std::u16string& value) {
    return value;
}

std::u16string TServerMethods1::ReverseString(const std::u16string& value) {
    // Reversal is by code unit, so a character outside the BMP comes out as its two surrogates in
    // swapped order.
    return std::u16string(value.rbegin(), value.rend());
}

std::u16string TServerMethods1::ligarBalanca(const std::u16string& value) {
    return RunScaleCommand(fWindow, value,
                           [this](const TJsonObject* object) { return fWindow.ligarBalanca(object); });
}

std::u16string TServerMethods1::desligarBalanca(const std::u16string& value) {
    return RunScaleCommand(fWindow, value,
                           [this](const TJsonObject* object) { return fWindow.desligarBalanca(object); });
}

std::u16string TServerMethods1::pesoBalanca(const std::u16string&) {
    return u"";
}

bool TServerMethods1::ClaimBusyFlag() {
    int idle = 0;
    return fWindow.Imprimindo.compare_exchange_strong(idle, 1);
}

std::u16string TServerMethods1::BusyReply() {
    fWindow.appToTopStart();
    return kReplyBusy;
}

std::u16string TServerMethods1::imprimirEtiqueta(const std::u16string& value) {
    // The queue check comes before the claim: an unknown queue raises while the flag is still
    // clear, so no claim is left behind without a job to release it.
    CheckNamedPrinter(value);
    if (!ClaimBusyFlag()) return BusyReply();
    // From here the job owns the claim and releases it when it ends, including when its thread
    // fails to start.
    TEtiquetaTread::Create(fWindow, value);
    return kReplyOK;
}

std::u16string TServerMethods1::imprimirCupom(const std::u16string& value) {
    CheckNamedPrinter(value);
    // Receipts only read the flag. A running label or timesheet job turns them away, but a receipt
    // never claims the flag, so receipts do not exclude each other.
    if (fWindow.Imprimindo.load() != 0) return BusyReply();
    TCupomTread::Create(fWindow, value);
    return kReplyOK;
}

std::u16string TServerMethods1::visualizarCupom(const std::u16string& value) {
    const std::optional<TJsonObject> object = ParseCommandText(value);
    // The preview needs an object, so unparsable text raises here instead of reaching the window
    // as null.
    if (!object) throw Exception("O comando do cupom não é um JSON válido");
    return fWindow.visualizarCupom(*object);
}

std::u16string TServerMethods1::imprimirEspelhoPonto(const std::u16string& value) {
    CheckNamedPrinter(value);
    if (!ClaimBusyFlag()) return BusyReply();
    TEspelhoPontoTread::Create(fWindow, value);
    return kReplyOK;
}

// Returns a copy of the entry, taken before the local list is destroyed.
TImpressoraEstado TServerMethods1::FindPrinter(const std::string& queue) {
    const TListaImpressoras lista = fWindow.ListarImpressoras();
    // CUPS compares queue names without regard to case; an exact match wins.
    const TImpressoraEstado* found = nullptr;
    // An exact match returns at once; otherwise the first same-length case-insensitive match is
    // kept. With "ZEBRA" listed before "zebra", asking for "zebra" returns the second.
    for (const auto& p : lista.impressoras) {
        if (p.nome == queue) return p;
        if (!found && p.nome.size() == queue.size() && strcasecmp(p.nome.c_str(), queue.c_str()) == 0)
            found = &p;
    }
    if (found) return *found;
    throw std::runtime_error("Impressora «" + queue + "» não encontrada no servidor de impressão");
}

void TServerMethods1::CheckNamedPrinter(const std::u16string& value) {
    // Only commands that mention the member pay for a second parse.
    if (value.find(u"IMPRESSORA") == std::u16string::npos) return;
    std::optional<TJsonObject> object;
    try {
        // A text that raises while parsing is left for the job to report.
        object = ParseCommandText(value);
    } catch (const std::exception&) {
        return;  // not an object: the job reports it as it always has
    }
    if (!object) return;
    const std::optional<std::u16string> queue = object->Text("IMPRESSORA");
    // A missing or empty "IMPRESSORA" names no queue, so there is nothing to check.
    if (!queue || queue->empty()) return;
    // Only the raise matters; the found printer is discarded.
    FindPrinter(Utf16ToUtf8(*queue));
}

std::u16string TServerMethods1::versao(const std::u16string&) {
    // The method names come from the web module's table, in its order.
    return Utf8ToUtf16(JsonVersao(fWindow.SistemaInfo(), RestMethodNames()));
}

std::u16string TServerMethods1::listarImpressoras(const std::u16string&) {
    return Utf8ToUtf16(JsonListaImpressoras(fWindow.ListarImpressoras()));
}

std::u16string TServerMethods1::statusImpressora(const std::u16string& queue) {
    if (queue.empty()) throw std::runtime_error("Informe a fila: statusImpressora/<fila>");
    // `queue` is the path argument, already the empty text when it was missing or "null".
    TImpressoraEstado printer = FindPrinter(Utf16ToUtf8(queue));
    fWindow.CompletarStatusPos(printer);
    return Utf8ToUtf16(JsonImpressora(printer));
}

std::u16string TServerMethods1::lerPeso(const std::u16string&) {
    // The empty text and the ignored object only reuse `RunScaleCommand` for its busy marking
    // around the reading.
    return RunScaleCommand(
        fWindow, u"", [this](const TJsonObject*) { return Utf8ToUtf16(JsonLeituraPeso(fWindow.LerPeso())); });
}

}  // namespace nerra::rest

#include "rest/NerraServerMethods.h"

#include <algorithm>

#include "rest/NerraPrintJobs.h"

namespace nerra::rest {

namespace {

// Scale commands always run. They mark the window busy only if it was idle, and clear only their
// own mark, so a scale command never releases a label job's claim.
template <typename Operation>
std::u16string RunScaleCommand(TServerWindow& window, const std::u16string& value,
                               Operation operation) {
    const std::optional<TJsonObject> object = ParseCommandText(value);
    int idle = 0;
    const bool claimed = window.Imprimindo.compare_exchange_strong(idle, 1);
    std::u16string reply;
    try {
        reply = operation(object ? &*object : nullptr);
    } catch (...) {
        if (claimed) window.Imprimindo.store(0);
        throw;
    }
    if (claimed) window.Imprimindo.store(0);
    return reply;
}

}  // namespace

std::u16string TServerMethods1::EchoString(const std::u16string& value) { return value; }

std::u16string TServerMethods1::ReverseString(const std::u16string& value) {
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

std::u16string TServerMethods1::pesoBalanca(const std::u16string&) { return u""; }

bool TServerMethods1::ClaimBusyFlag() {
    int idle = 0;
    return fWindow.Imprimindo.compare_exchange_strong(idle, 1);
}

std::u16string TServerMethods1::BusyReply() {
    fWindow.appToTopStart();
    return kReplyBusy;
}

std::u16string TServerMethods1::imprimirEtiqueta(const std::u16string& value) {
    if (!ClaimBusyFlag()) return BusyReply();
    TEtiquetaTread::Create(fWindow, value);
    return kReplyOK;
}

std::u16string TServerMethods1::imprimirCupom(const std::u16string& value) {
    if (fWindow.Imprimindo.load() != 0) return BusyReply();
    TCupomTread::Create(fWindow, value);
    return kReplyOK;
}

std::u16string TServerMethods1::imprimirEspelhoPonto(const std::u16string& value) {
    if (!ClaimBusyFlag()) return BusyReply();
    TEspelhoPontoTread::Create(fWindow, value);
    return kReplyOK;
}

}  // namespace nerra::rest

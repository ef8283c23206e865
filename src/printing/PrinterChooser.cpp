/*
 * Implements the printer choosers. The headless one takes the print system's current printer. The
 * scripted one answers from a queue of recorded answers, guarded by a mutex, and counts its calls.
 */
#include "printing/PrinterChooser.h"

#include <exception>

#include "device/NerraPrintSystem.h"

namespace nerra::printing {

bool THeadlessPrinterChooser::Execute() {
    auto& printers = device::TPrintSystem::Instance();
    std::string atual;
    try {
        atual = printers.CurrentPrinter();
    } catch (const std::exception&) {
        return false;  // no print server: nothing to take
    }
    if (atual.empty()) return false;
    // An earlier explicit selection is left in place; only a process with none selects the current
    // printer.
    if (printers.SelectedPrinter().empty()) printers.SelectPrinter(atual);
    return true;
}

TScriptedPrinterChooser& TScriptedPrinterChooser::Escolher(const std::string& APrinter) {
    std::lock_guard<std::mutex> lock(fMutex);
    fRespostas.push_back({true, APrinter});
    return *this;
}

TScriptedPrinterChooser& TScriptedPrinterChooser::Confirmar() {
    std::lock_guard<std::mutex> lock(fMutex);
    fRespostas.push_back({true, ""});
    return *this;
}

TScriptedPrinterChooser& TScriptedPrinterChooser::Cancelar() {
    std::lock_guard<std::mutex> lock(fMutex);
    fRespostas.push_back({false, ""});
    return *this;
}

bool TScriptedPrinterChooser::Execute() {
    // Called before the lock is taken, so a slow callback cannot block threads that are adding
    // answers or reading Chamadas.
    if (AoAbrir) AoAbrir();
    // With the script used up, this default confirms and keeps the current printer.
    TResposta resposta{true, ""};
    {
        std::lock_guard<std::mutex> lock(fMutex);
        ++fChamadas;
        if (!fRespostas.empty()) {
            resposta = fRespostas.front();
            fRespostas.pop_front();
        }
    }
    if (resposta.Confirma && !resposta.Impressora.empty())
        device::TPrintSystem::Instance().SelectPrinter(resposta.Impressora);
    return resposta.Confirma;
}

int TScriptedPrinterChooser::Chamadas() const {
    std::lock_guard<std::mutex> lock(fMutex);
    return fChamadas;
}

}  // namespace nerra::printing

#include "device/NerraDeviceRaw.h"

#include <strings.h>

#include "device/NerraDevice.h"
#include "device/NerraPrintSystem.h"

namespace nerra::device {

namespace {

bool SameTextNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The printer name in a port text: "RAW:" in any case is dropped.
std::string PrinterNameOfPort(const std::string& porta) {
    if (porta.size() >= 4 && UpperCase(porta.substr(0, 4)) == "RAW:") return porta.substr(4);
    return porta;
}

// Index of the printer `name` names: "*" is the current printer (else the first, unless the
// chosen one went away); otherwise the queue name, then the share name of a network queue, both
// without regard to case. -1: none.
int FindPrinter(const std::vector<TPrinterInfo>& list, const std::string& name) {
    if (name == "*") {
        auto& printers = TPrintSystem::Instance();
        int index = printers.PrinterIndex(list);
        bool chosenGone = index < 0 && !printers.SelectedPrinter().empty();
        return (index < 0 && !list.empty() && !chosenGone) ? 0 : index;
    }
    for (size_t i = 0; i < list.size(); ++i)
        if (SameTextNoCase(list[i].Name, name)) return static_cast<int>(i);
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i].ShareName.empty() && SameTextNoCase(list[i].ShareName, name)) return static_cast<int>(i);
    return -1;
}

}  // namespace

TNerraDeviceRaw::TNerraDeviceRaw(TNerraDevice& AOwner) : TNerraDeviceClass(AOwner) {}

TNerraDeviceRaw::~TNerraDeviceRaw() = default;

void TNerraDeviceRaw::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
    TNerraDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
    fTemListaDoConectar = false;
    GetPrinterIndex();
    fTemListaDoConectar = true;
}

// Resolves the port's printer in a list fetched once (or handed over, when `fetch` is false), so
// the index and the name it stands for come from the same answer of the print system.
static int ResolvePrinter(TNerraDeviceRaw& raw, std::vector<TPrinterInfo>& list, bool fetch = true) {
    raw.GravaLog("GetPrinterIndex");
    std::string name = PrinterNameOfPort(raw.Porta());
    try {
        if (fetch) list = TPrintSystem::Instance().Printers();
    } catch (const EPrintSystemError& e) {
        raw.DoException(e);
    }
    int index = FindPrinter(list, name);
    if (index < 0) {
        if (name != "*") raw.DoException(Exception("Impressora não encontrada [" + name + "]"));
        std::string selected = TPrintSystem::Instance().SelectedPrinter();
        if (!selected.empty()) raw.DoException(Exception("Impressora não encontrada [" + selected + "]"));
        raw.DoException(Exception("Erro Nenhuma impressora Padrão foi detectada"));
    }
    raw.GravaLog("  " + std::to_string(index));
    return index;
}

int TNerraDeviceRaw::GetPrinterIndex() {
    return ResolvePrinter(*this, fListaDoConectar);
}

void TNerraDeviceRaw::EnviaString(const Bytes& AString) {
    GravaLog("  TNerraDeviceRaw.EnviaStringWindows");
    std::vector<TPrinterInfo> list;
    const bool fetch = !fTemListaDoConectar;
    if (!fetch) list.swap(fListaDoConectar);
    fTemListaDoConectar = false;
    int index = ResolvePrinter(*this, list, fetch);
    const std::string& name = list[index].Name;
    if (AString.empty()) {
        // CUPS refuses a document without data and would keep its job pending for ever.
        GravaLog("  Documento vazio: nenhum trabalho enviado");
        return;
    }
    try {
        TRawPrintJob job;
        try {
            job.Open(name, fpOwner.NomeDocumento());
        } catch (const EPrintSystemError&) {
            // The queue went away between the lookup and the job.
            if (!TPrintSystem::Instance().IsPrinterName(name))
                DoException(Exception("Impressora não encontrada [" + name + "]"));
            throw;
        }
        job.Write(AString.data(), AString.size());
        job.Finish();
    } catch (const EPrintSystemError& e) {
        DoException(e);
    }
}

void TNerraDeviceRaw::AcharPortasRAW(std::vector<std::string>& AStringList) {
    try {
        for (auto& name : TPrintSystem::Instance().PrinterNames()) AStringList.push_back("RAW:" + name);
    } catch (const EPrintSystemError&) {
        // No print system reachable: no printer to offer.
    }
}

}  // namespace nerra::device

// Imprimir of a typical 2 KB receipt (fonts, centred blocks, a bar code, a QR code, a cut) to a
// NULL port: the cost of turning receipt text into printer bytes.
#include <benchmark/benchmark.h>

#include "CupomTipico.h"
#include "posprinter/NerraPosPrinter.h"

using namespace nerra::posprinter;

namespace {

void BM_ImprimirCupom(benchmark::State& state) {
    TNerraPosPrinter pos;
    pos.SetModelo(ppEscPosEpson);
    pos.SetPorta("NULL");
    pos.Ativar();
    const std::string cupom = nerra::bench::CupomTipico();
    for (auto _ : state) {
        state.PauseTiming();  // filling the buffer is the caller's work
        pos.Buffer().SetText(cupom);
        state.ResumeTiming();
        pos.Imprimir();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cupom.size()));
    state.counters["bytes_cupom"] = static_cast<double>(cupom.size());
}
BENCHMARK(BM_ImprimirCupom);

}  // namespace

BENCHMARK_MAIN();

// The typical 2 KB receipt of bench/posprinter drawn by the virtual receipt printer: receipts per
// second on one core (target 200), and the process's peak memory after the run. The receipt's
// bytes are made once by the receipt job's own code; the timed part is the drawing and the PNG.
// BM_VisualizarCupom times the whole visualizarCupom path, bytes included.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "CupomTipico.h"
#include "posprinter/NerraPosTypes.h"
#include "preview/NerraPreview.h"
#include "printing/Cupom.h"
#include "printing/CupomVisualizar.h"

namespace {

std::u16string Utf16(const std::string& s) {
    std::u16string r;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = s[i];
        char32_t c = b;
        int k = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        if (k) c = b & (0x3F >> k);
        for (int j = 1; j <= k; ++j) c = (c << 6) | (s[i + j] & 0x3F);
        i += k + 1;
        r += static_cast<char16_t>(c);
    }
    return r;
}

void Contadores(benchmark::State& state, const nerra::preview::TPreviewResult& r) {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    state.counters["cupons/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pico_memoria_kB"] = static_cast<double>(uso.ru_maxrss);
    state.counters["png_bytes"] = static_cast<double>(r.png.size());
    state.counters["altura_pontos"] = r.altura;
}

void BM_RenderizarCupom(benchmark::State& state) {
    const std::string bytes = nerra::printing::BytesDoCupom(
        Utf16(nerra::bench::CupomTipico()), nerra::posprinter::ppEscPosEpson, nerra::posprinter::pc850);
    nerra::preview::TPreviewResult r;
    for (auto _ : state) {
        r = nerra::preview::RenderReceipt(bytes);
        benchmark::DoNotOptimize(r.png.data());
    }
    state.counters["bytes_escpos"] = static_cast<double>(bytes.size());
    Contadores(state, r);
}
BENCHMARK(BM_RenderizarCupom)->Unit(benchmark::kMillisecond);

void BM_VisualizarCupom(benchmark::State& state) {
    const std::u16string cupom = Utf16(nerra::bench::CupomTipico());
    nerra::preview::TPreviewResult r;
    for (auto _ : state) {
        r = nerra::printing::VisualizarCupom(cupom, nerra::posprinter::ppEscPosEpson,
                                             nerra::posprinter::pc850);
        benchmark::DoNotOptimize(r.png.data());
    }
    Contadores(state, r);
}
BENCHMARK(BM_VisualizarCupom)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// The timesheet for 1,000 employees with our template: table, prepare and PDF, as the job does
// it. Reports wall time per step and the process's peak memory. Target: under 2 s in all.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "app/report/EspelhoPontoJob.h"

using namespace nerra::app;
using nerra::printing::ColaboradorElemento;
using nerra::printing::MembrosTexto;

namespace {

std::vector<ColaboradorElemento> Employees(int count) {
    std::vector<ColaboradorElemento> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back(MembrosTexto{{"NOME", "Colaboradora Conceição " + std::to_string(i)},
                                    {"CODIGO", std::to_string(100000 + i)}});
    return rows;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void Prepare(benchmark::State& state) {
    const auto rows = Employees(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        nerra::printing::TColaboradorTable table;
        table.Load(rows);
        TColaboradorDataSet dataSet(table);
        TReport report;
        report.LoadFromFile(NERRA_REPORT_TEMPLATE);
        report.SetDataSets({&dataSet});
        benchmark::DoNotOptimize(report.Prepare().PageCount());
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

// The whole job as the headless program runs it: rows in, PDF file out.
void JobToPdf(benchmark::State& state) {
    const auto rows = Employees(static_cast<int>(state.range(0)));
    QTemporaryDir folder;
    TPdfFileViewer viewer(folder.path(), {});
    qint64 bytes = 0;
    for (auto _ : state) {
        ImprimirEspelhoPonto(rows, NERRA_REPORT_TEMPLATE, viewer);
        bytes = QFileInfo(viewer.LastFile()).size();
        QFile::remove(viewer.LastFile());
    }
    state.counters["pdf_MB"] = bytes / 1048576.0;
    state.counters["peak_MB"] = PeakMegabytes();
}

BENCHMARK(Prepare)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JobToPdf)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

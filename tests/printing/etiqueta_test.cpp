// Label printing against the shared private CUPS: every label one raw job "Etq", bytes exact.
#include "printing/Etiqueta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "PrintJobsFixture.h"

namespace nerra::printing {
namespace {

using testing::PrintJobsTest;

class EtiquetaTest : public PrintJobsTest {};

const std::u16string S = kSeparadorEtiqueta;

struct LabelCase {
    const char* name;
    std::u16string text;
    std::vector<std::string> jobs;  // bytes of each job, in order
};

std::vector<LabelCase> LabelCases() {
    const std::u16string longLine(10 * 1024, u'x');
    return {
        {"two lines, one job", u"A\r\nB", {"A\r\nB\r\n"}},
        {"separator between", u"A\r\n" + S + u"\r\nB", {"A\r\n", "B\r\n"}},
        {"separator last", u"A\r\n" + S, {"A\r\n"}},
        {"separator last with line break", u"A\r\n" + S + u"\r\n", {"A\r\n"}},
        {"separator then one empty line", u"A\r\n" + S + u"\r\n\r\n", {"A\r\n", "\r\n"}},
        {"two separators: middle label empty, no job",
         u"A\r\n" + S + u"\r\n" + S + u"\r\nB",
         {"A\r\n", "B\r\n"}},
        {"separator first: first label empty", S + u"\r\nA", {"A\r\n"}},
        {"empty text", u"", {}},
        {"only separators", S + u"\r\n" + S + u"\r\n" + S, {}},
        {"text around the separator is dropped", u"A\r\nxx" + S + u"yy\r\nB", {"A\r\n", "B\r\n"}},
        {"separator in small letters is a line", u"#@quebrar_etiqueta@#", {"#@quebrar_etiqueta@#\r\n"}},
        {"smiley becomes STX",
         u"^XA:)B\r\n:):):",
         {"^XA\x02"
          "B\r\n\x02\x02:\r\n"}},
        {"tab becomes two blanks", u"a\tb\t", {"a  b  \r\n"}},
        {"trailing blanks kept", u"A  \r\nB ", {"A  \r\nB \r\n"}},
        {"lone CR and lone LF break lines", u"A\rB\nC\r\n\r\nD\n", {"A\r\nB\r\nC\r\n\r\nD\r\n"}},
        {"NUL ends the text", std::u16string(u"A\r\nB\0C\r\n", 8) + S + u"\r\nD", {"A\r\nB\r\n"}},
        {"code page 1252, others become ?",
         u"Pão €5 Ω\U0001F600",
         {"P\xE3o \x80"
          "5 ??\r\n"}},
        {"a 10 KB line arrives whole",
         longLine + u"\r\nfim",
         {std::string(longLine.size(), 'x') + "\r\nfim\r\n"}},
    };
}

// The jobs a text makes: each label that has lines, every line in code page 1252 with CR LF.
std::vector<std::string> JobsDoTexto(const std::u16string& texto) {
    std::vector<std::string> jobs;
    for (const TLinhasEtiqueta& etiqueta : CortarEtiquetas(LinhasDoTextoEtiqueta(texto))) {
        if (etiqueta.empty()) continue;
        std::string job;
        for (const auto& linha : etiqueta) job += TextoParaAnsi(linha) + "\r\n";
        jobs.push_back(job);
    }
    return jobs;
}

TEST(Etiquetas, TextsAreCutIntoLabelsAndLines) {
    for (const LabelCase& c : LabelCases()) EXPECT_EQ(JobsDoTexto(c.text), c.jobs) << c.name;
}

// Through the private CUPS: the same bytes arrive, one raw job "Etq" per label, none for an
// empty label.
TEST_F(EtiquetaTest, LabelTextsBecomeOneRawJobPerLabel) {
    const std::pair<std::u16string, std::vector<std::string>> cases[] = {
        {u"^XA:)B\r\n" + S + u"\r\n" + S + u"\r\nP\u00e3o \u20ac5",
         {"^XA\x02"
          "B\r\n",
          "P\xE3o \x80"
          "5\r\n"}},
        {S + u"\r\n" + S, {}},
    };
    for (const auto& [text, expected] : cases) {
        Snapshot();
        THeadlessPrinterChooser ok;
        excPrintEtiqueta(text, ok);
        auto jobs = NewJobs("Etiqueta");
        EXPECT_EQ(Bytes(jobs), expected);
        for (auto& job : jobs) EXPECT_EQ(job.title, "Etq");
    }
    EXPECT_TRUE(NewJobs("Cupom").empty());
    EXPECT_EQ(AppLogText(), "");
}

// More labels and lines than a fixed table would hold: every label prints, in order. The batch
// goes to a queue of its own, removed afterwards, so its thousand jobs do not crowd the job
// listings the other tests read from the shared queues.
TEST_F(EtiquetaTest, LargeBatchPrintsWholeAndInOrder) {
    const int count = 1001;
    std::u16string text;
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        text += u"^XA\r\n^FD" + std::u16string(n.begin(), n.end()) + u"^FS\r\n^XZ\r\n" + S + u"\r\n";
        expected.push_back("^XA\r\n^FD" + n + "^FS\r\n^XZ\r\n");
    }
    for (int i = 0; i < 30000; ++i) text += u"L\r\n";  // over 33,000 lines in all
    expected.push_back("");
    for (int i = 0; i < 30000; ++i) expected.back() += "L\r\n";

    const std::string queue = "Lote" + std::to_string(getpid());
    const std::string server = testbed::EnvOr("CUPS_SERVER", "");
    const std::filesystem::path dir = testbed::SharedCaptureDir() + "/" + queue;
    std::filesystem::create_directories(dir);
    ASSERT_EQ(testbed::RunCupsTool(server, "lpadmin -p " + queue + " -E -v capture:" + dir.string()), 0);
    TScriptedPrinterChooser chooser;
    chooser.Escolher(queue);
    excPrintEtiqueta(text, chooser);

    // Every job of this queue is ours; ids grow with submission order.
    std::vector<std::pair<int, std::filesystem::path>> files;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (files.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        files.clear();
        for (auto& f : std::filesystem::directory_iterator(dir)) {
            const std::string name = f.path().filename().string();  // job-<id>.bin, complete once renamed
            if (name.size() > 8 && name.rfind("job-", 0) == 0 && name.ends_with(".bin"))
                files.emplace_back(std::atoi(name.c_str() + 4), f.path());
        }
        if (files.size() < expected.size()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    testbed::RunCupsTool(server, "lpadmin -x " + queue);
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), expected.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::ifstream in(files[i].second, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes, expected[i]) << "label " << i;
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(AppLogText(), "");
}

TEST_F(EtiquetaTest, ChooserDecidesWhereLabelsGoOrCancelsThem) {
    TScriptedPrinterChooser chooser;
    chooser.Cancelar().Escolher("Cupom");
    excPrintEtiqueta(u"A\r\n" + S + u"\r\nB", chooser);
    EXPECT_TRUE(NewJobs("Etiqueta").empty());
    EXPECT_TRUE(NewJobs("Cupom").empty());

    excPrintEtiqueta(u"A\r\n" + S + u"\r\nB", chooser);
    EXPECT_EQ(Bytes(NewJobs("Cupom")), (std::vector<std::string>{"A\r\n", "B\r\n"}));
    EXPECT_TRUE(NewJobs("Etiqueta").empty());
    EXPECT_EQ(chooser.Chamadas(), 2);
    EXPECT_EQ(AppLogText(), "");
}

// The queue is deleted while the dialog is open: nothing prints, and the log says so.
TEST_F(EtiquetaTest, PrinterThatVanishedIsLogged) {
    const std::string queue = "Sumida" + std::to_string(getpid());
    const std::string server = testbed::EnvOr("CUPS_SERVER", "");
    ASSERT_EQ(testbed::RunCupsTool(server, "lpadmin -p " + queue + " -E -v file:/dev/null"), 0);
    TScriptedPrinterChooser chooser;
    chooser.Escolher(queue);
    chooser.AoAbrir = [&] { testbed::RunCupsTool(server, "lpadmin -x " + queue); };

    excPrintEtiqueta(u"A\r\n" + S + u"\r\nB", chooser);

    EXPECT_TRUE(NewJobs("Etiqueta").empty());
    // The line names the job, the printer and CUPS's reason.
    const std::string line = "excPrintEtiqueta: 2 de 2 etiquetas não impressas em «" + queue + "»: ";
    const size_t at = AppLogText().find(line);
    ASSERT_NE(at, std::string::npos) << AppLogText();
    EXPECT_EQ(AppLogText().find("motivo desconhecido", at), std::string::npos) << AppLogText();
    EXPECT_NE(PrintLogText().find("\"Etq\" não impresso"), std::string::npos) << PrintLogText();
}

}  // namespace
}  // namespace nerra::printing

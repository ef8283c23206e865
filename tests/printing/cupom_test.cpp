// The receipt job against the shared private CUPS: "RAW:" + the chosen queue, bytes exact.
#include "printing/Cupom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "PrintJobsFixture.h"
#include "posprinter/NerraPosPrinter.h"

namespace nerra::printing {
namespace {

using posprinter::TNerraPosPrinter;
using testing::H;
using testing::Hex;
using testing::PrintJobsTest;

// Adds nothing to PrintJobsTest; each test reads the jobs that reached the shared queues through
// NewJobs and the application log through AppLogText.
class CupomTest : public PrintJobsTest {};

// One text line, then a tag line. The cases expect the tag to become the cut only for the ESC/POS
// model, while every model keeps the final line feed.
const std::u16string kRecibo = u"Pão\r\n</corte>";

// modelo and pagina go straight to excPrintCupom; the case with -1 in both stands for lists that
// were never set.
struct ReceiptCase {
    const char* name;
    int modelo, pagina;
    std::string bytes;
};

TEST_F(CupomTest, ReceiptPrintsAsTheChosenModelAndCodePageOnTheChosenQueue) {
    // In the -1/-1 case neither the command bytes nor the 850 case's byte for the accented letter
    // appear.
    const ReceiptCase cases[] = {
        // line spacing, code page, "Pão" + LF, the cut, the LF after the tag's line
        {"Epson 850", posprinter::ppEscPosEpson, posprinter::pc850,
         H("1B 32 1B 74 02 50 C6 6F 0A 1D 56 00 0A")},
        {"Epson 860", posprinter::ppEscPosEpson, posprinter::pc860,
         H("1B 32 1B 74 03 50 84 6F 0A 1D 56 00 0A")},
        {"Epson 1252", posprinter::ppEscPosEpson, posprinter::pc1252,
         H("1B 32 1B 74 10 50 E3 6F 0A 1D 56 00 0A")},
        {"plain text 850: no commands", posprinter::ppTexto, posprinter::pc850, H("50 C6 6F 0A 0A")},
        {"first start, lists unset", -1, -1, H("50 61 6F 0A 0A")},
    };
    // One component serves every case, so the checks after each case also show it is left ready
    // for the next receipt.
    TImpressaoCupom impressao;
    for (const ReceiptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks the jobs already present, so NewJobs returns only this case's job.
        Snapshot();
        // A fresh chooser per case, scripted to answer "Cupom" once.
        TScriptedPrinterChooser chooser;
        chooser.Escolher("Cupom");
        impressao.excPrintCupom(kRecibo, c.modelo, c.pagina, chooser);

        auto jobs = NewJobs("Cupom");
        ASSERT_EQ(jobs.size(), 1u) << AppLogText();
        EXPECT_EQ(jobs[0].title, "VIDiVarUduzovoRaro");
        EXPECT_EQ(Hex(jobs[0].bytes), Hex(c.bytes));
        EXPECT_TRUE(NewJobs("Etiqueta").empty());
        // After a receipt the component is closed, keeps cutting paper, points at "RAW:" plus the
        // chosen queue and has an emptied buffer.
        TNerraPosPrinter& pos = impressao.NerraPosPrinter1();
        EXPECT_FALSE(pos.Ativo());
        EXPECT_TRUE(pos.CortaPapel());
        EXPECT_EQ(pos.Porta(), "RAW:Cupom");
        EXPECT_EQ(pos.Buffer().Count(), 0u);
    }
    // Checked once after the loop: no case wrote anything to the log.
    EXPECT_EQ(AppLogText(), "");
}

TEST_F(CupomTest, CancelInTheChooserPrintsNoReceipt) {
    TImpressaoCupom impressao;
    TScriptedPrinterChooser chooser;
    // The only scripted answer is a cancel, so the receipt stops before the component is set up,
    // which the empty port below confirms.
    chooser.Cancelar();
    impressao.excPrintCupom(kRecibo, posprinter::ppEscPosEpson, posprinter::pc850, chooser);
    // The dialog was shown exactly once.
    EXPECT_EQ(chooser.Chamadas(), 1);
    EXPECT_TRUE(NewJobs("Cupom").empty());
    EXPECT_TRUE(NewJobs("Etiqueta").empty());
    EXPECT_EQ(impressao.NerraPosPrinter1().Porta(), "");  // the component was not touched
    EXPECT_EQ(AppLogText(), "");
}

// Each failure ends its receipt with a line in the application log; the next receipt prints.
TEST_F(CupomTest, FailedReceiptsAreLoggedAndTheNextOnePrints) {
    // The pid suffix keeps this queue apart from those of other test processes sharing the daemon.
    const std::string queue = "SumidaCupom" + std::to_string(getpid());
    const std::string server = testbed::EnvOr("CUPS_SERVER", "");
    ASSERT_EQ(testbed::RunCupsTool(server, "lpadmin -p " + queue + " -E -v file:/dev/null"), 0);
    TImpressaoCupom impressao;

    TScriptedPrinterChooser vanishing;
    vanishing.Escolher(queue);
    // Runs while the dialog is open and deletes the queue, so the printer vanishes between the
    // choice and the print.
    vanishing.AoAbrir = [&] { testbed::RunCupsTool(server, "lpadmin -x " + queue); };
    impressao.excPrintCupom(kRecibo, posprinter::ppEscPosEpson, posprinter::pc850, vanishing);
    EXPECT_NE(AppLogText().find("excPrintCupom: Cupom não impresso em «" + queue + "»: "), std::string::npos)
        << AppLogText();
    EXPECT_NE(AppLogText().find("Impressora não encontrada [" + queue + "]"), std::string::npos)
        << AppLogText();

    TScriptedPrinterChooser chooser;
    // Two answers: one for the external-model receipt that fails, one for the receipt after it.
    chooser.Escolher("Cupom").Escolher("Cupom");
    // No external model is assigned, so the component raises EPosPrinterException, which the log
    // line must carry.
    impressao.excPrintCupom(kRecibo, posprinter::ppExterno, posprinter::pc850, chooser);
    EXPECT_NE(AppLogText().find("excPrintCupom: Cupom não impresso em «Cupom»: EPosPrinterException: Nenhum "
                                "Modelo Externo atribuído"),
              std::string::npos)
        << AppLogText();
    EXPECT_FALSE(impressao.NerraPosPrinter1().Ativo());
    EXPECT_TRUE(NewJobs("Cupom").empty());

    // The same object prints normally again, so neither failure left it blocked or active.
    impressao.excPrintCupom(kRecibo, posprinter::ppEscPosEpson, posprinter::pc850, chooser);
    EXPECT_EQ(Bytes(NewJobs("Cupom")), std::vector<std::string>{H("1B 32 1B 74 02 50 C6 6F 0A 1D 56 00 0A")});
}

// Receipts from two jobs at once: both dialogs are open together (no lock across a dialog),
// then every receipt prints whole, one job each, never mixed with the other job's.
TEST_F(CupomTest, TwoReceiptJobsAtOnceEachReceiptPrintsWhole) {
    const int perJob = 8;
    // 300 lines of 40 letters and no cut tag, so the expected bytes are the preamble plus lines
    // ending in LF, without a cut.
    auto receipt = [](char16_t letter) {
        std::u16string text;
        for (int i = 0; i < 300; ++i) text += std::u16string(40, letter) + u"\r\n";
        return text;
    };
    auto expected = [](char letter) {
        std::string bytes = H("1B 32 1B 74 02");
        for (int i = 0; i < 300; ++i) bytes += std::string(40, letter) + "\n";
        return bytes;
    };
    std::mutex m;
    std::condition_variable cv;
    int dialogs = 0;
    bool bothInDialog = true;
    // The first two dialogs wait for each other. If A opens first, dialogs becomes 1 and A waits.
    // When B opens, dialogs becomes 2, B notifies and both go on. A lock held across the dialog
    // would keep B out, and A would time out after 10 s and clear bothInDialog. The third and
    // later dialogs return at once.
    auto firstDialogsMeet = [&] {
        std::unique_lock lock(m);
        if (++dialogs > 2) return;
        cv.notify_all();
        if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return dialogs >= 2; })) bothInDialog = false;
    };
    TImpressaoCupom impressao;
    TScriptedPrinterChooser chooser;
    // 16 answers, one for each receipt of both threads.
    for (int i = 0; i < 2 * perJob; ++i) chooser.Escolher("Cupom");
    chooser.AoAbrir = firstDialogsMeet;
    // The component's log shows each receipt reaching the port and each close; a receipt
    // lingers there, so receipts that were not serialised would be seen sending together.
    std::mutex eventsMutex;
    std::string events;  // "S" a receipt sent, "D" the printer closed
    // Marks every line as handled. Only sends and closes are recorded, and the 20 ms pause after a
    // send gives an unserialised receipt from the other thread time to log its own S before this
    // one's D.
    impressao.NerraPosPrinter1().OnGravarLog = [&](const std::string& line, bool& tratado) {
        tratado = true;
        const bool sending = line.rfind("EnviarStringDevice(", 0) == 0;
        if (!sending && line.find("DESATIVAR") == std::string::npos) return;
        {
            std::lock_guard lock(eventsMutex);
            events += sending ? 'S' : 'D';
        }
        if (sending) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    auto job = [&](char16_t letter) {
        for (int i = 0; i < perJob; ++i)
            impressao.excPrintCupom(receipt(letter), posprinter::ppEscPosEpson, posprinter::pc850, chooser);
    };

    std::thread a(job, u'A');
    std::thread b(job, u'B');
    a.join();
    b.join();

    EXPECT_TRUE(bothInDialog);
    std::string serialised;
    // Serialised receipts give "SD" 16 times; overlapping ones would put two S together.
    for (int i = 0; i < 2 * perJob; ++i) serialised += "SD";
    EXPECT_EQ(events, serialised);
    auto printed = Bytes(NewJobs("Cupom"));
    // Jobs arrive in no fixed order. After sorting, the eight identical A receipts come before the
    // eight B ones, matching want.
    std::sort(printed.begin(), printed.end());
    std::vector<std::string> want(perJob, expected('A'));
    want.insert(want.end(), perJob, expected('B'));
    ASSERT_EQ(printed.size(), want.size()) << AppLogText();
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(printed[i], want[i]) << "receipt " << i;
    EXPECT_EQ(AppLogText(), "");
}

}  // namespace
}  // namespace nerra::printing

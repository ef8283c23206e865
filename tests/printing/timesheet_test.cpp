/*
 * Tests the timesheet's collaborator table and its code page 1252 cut. CutToAnsiWidth and
 * ToAnsiCut cut values to 20 bytes of their 1252 form without splitting a character.
 * TColaboradorTable::Load takes array elements with NOME and CODIGO members. It keeps array order
 * and the first of duplicate members, and FieldValue matches field names in any case. A malformed
 * element raises EColaboradores naming its 1-based item number and leaves the table empty.
 */
#include "printing/Timesheet.h"

#include <gtest/gtest.h>

using namespace nerra::printing;

namespace {

// Builds an element whose members are NOME then CODIGO.
ColaboradorElemento Elemento(std::string nome, std::string codigo) {
    return MembrosTexto{{"NOME", std::move(nome)}, {"CODIGO", std::move(codigo)}};
}

}  // namespace

// Values are cut to 20 bytes of their code page 1252 form, never inside a character.
TEST(TimesheetTable, CutsToTwentyAnsiBytes) {
    // kept is the UTF-8 form of what survives the cut; ansiBytes is the length of the 1252 form.
    struct Case {
        const char* input;
        const char* kept;  // UTF-8
        size_t ansiBytes;
    } cases[] = {
        {"", "", 0},
        {"Ana", "Ana", 3},
        {"Maria Aparecida da Silva Santos", "Maria Aparecida da S", 20},
        // 18 accented letters are 36 UTF-8 bytes but 18 bytes in 1252: all kept.
        {"ÁÉÍÓÚáéíóúÃÕãõÇçÊê", "ÁÉÍÓÚáéíóúÃÕãõÇçÊê", 18},
        {"João Conceição Araújo Gonçalves", "João Conceição Araúj", 20},
        {"1234567890123456789€x", "1234567890123456789€", 20},  // € is one byte (0x80) in 1252
        // A look-alike of two bytes at byte 20 does not fit and is dropped whole.
        {"1234567890123456789\xEF\xAC\x81", "1234567890123456789", 19},  // U+FB01 "fi"
        {"\xE4\xB8\xAD"
         "x",
         "?x", 2},  // not in 1252 and no look-alike
        {"a\xFF"
         "b",
         "a?b", 3},  // invalid UTF-8 byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(CutToAnsiWidth(c.input), c.kept);
        EXPECT_EQ(ToAnsiCut(c.input).size(), c.ansiBytes);
    }
    // ToAnsiCut returns the code page bytes themselves, not UTF-8.
    EXPECT_EQ(ToAnsiCut("Ação"), "A\xE7\xE3o");
}

TEST(TimesheetTable, KeepsArrayOrderAndNumbersAsText) {
    TColaboradorTable table;
    // Codes stay text: "1.5" is kept as written, and the 24-digit code comes back cut to its first
    // 20 digits.
    table.Load(
        {Elemento("Carla", "3"), Elemento("Ana", "1.5"), Elemento("Bruno", "123456789012345678901234")});
    ASSERT_EQ(table.RecordCount(), 3u);
    EXPECT_EQ(table.Rows()[0].NOME, "Carla");
    EXPECT_EQ(table.Rows()[1].NOME, "Ana");
    EXPECT_EQ(table.FieldValue(1, "CODIGO"), "1.5");
    // Field names match in any case, as "codigo" and "Nome" show.
    EXPECT_EQ(table.FieldValue(2, "codigo"), "12345678901234567890");
    EXPECT_EQ(table.FieldValue(2, "Nome"), "Bruno");

    // Loading an empty list clears the earlier rows.
    table.Load({});
    EXPECT_EQ(table.RecordCount(), 0u);
}

TEST(TimesheetTable, FirstOfDuplicateMembersCounts) {
    TColaboradorTable table;
    // Member order does not matter, the second NOME is ignored, and so is the unknown EXTRA.
    table.Load({MembrosTexto{{"CODIGO", "7"}, {"NOME", "Primeiro"}, {"NOME", "Segundo"}, {"EXTRA", "x"}}});
    EXPECT_EQ(table.Rows()[0].NOME, "Primeiro");
    EXPECT_EQ(table.Rows()[0].CODIGO, "7");
}

// A lower-case "codigo" member does not count as CODIGO when loading, even though FieldValue
// ignores case.
TEST(TimesheetTable, RowsOfTheWrongShapeRaiseAndLeaveTheTableEmpty) {
    struct Case {
        std::vector<ColaboradorElemento> rows;
        const char* message;
    } cases[] = {
        {{Elemento("Ana", "1"), std::nullopt}, "COLABORADORES: o item 2 não é um objeto"},
        {{MembrosTexto{{"CODIGO", "1"}}}, "COLABORADORES: o item 1 não tem o membro NOME"},
        {{Elemento("Ana", "1"), Elemento("Bia", "2"), MembrosTexto{{"NOME", "Caio"}, {"codigo", "3"}}},
         "COLABORADORES: o item 3 não tem o membro CODIGO"},
    };
    for (const Case& c : cases) {
        TColaboradorTable table;
        // The old row shows that a failed Load empties the table instead of keeping what was
        // there.
        table.Append("Antigo", "0");
        try {
            table.Load(c.rows);
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const EColaboradores& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_STREQ(e.ClassName(), "EColaboradores");
        }
        EXPECT_EQ(table.RecordCount(), 0u);
    }
    TColaboradorTable table;
    // Both a row index beyond an empty table and an unknown field name raise EColaboradores.
    EXPECT_THROW(table.FieldValue(0, "NOME"), EColaboradores);
    table.Append("Ana", "1");
    EXPECT_THROW(table.FieldValue(0, "SALARIO"), EColaboradores);
}

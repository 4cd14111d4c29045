// The pieces of an error line: quoted input, a first fault with the count
// of the rest, system messages in our words, and the command line the
// supervisor passes to its child, which must reach it unchanged.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>

#include "base/error.h"
#include "base/error_line.h"
#include "program.h"
#include "commands/supervisor.h"

namespace {

struct Quoting {
    std::string input;
    size_t limit;
    const char* shown;
};

TEST(ErrorLine, QuotedInputIsEscapedAndCut)
{
    const Quoting cases[] = {
        {"plain", 60, "\"plain\""},
        {"", 60, "\"\""},
        {"tab\there\r\n", 60, "\"tab\\there\\r\\n\""},
        {"\x1b[31mred", 60, "\"\\x1B[31mred\""},
        {std::string("nul\0byte", 8), 60, "\"nul\\x00byte\""},
        {"say \"hi\" \\ bye", 60, "\"say \\\"hi\\\" \\\\ bye\""},
        {"\xC3\xA9t\xE9", 60, "\"\xC3\xA9t\\xE9\""},
        {"\xD0\x96 \xE6\x97\xA5 \xF0\x9F\x9B\xA9", 60, "\"\xD0\x96 \xE6\x97\xA5 \xF0\x9F\x9B\xA9\""},
        {"\xC2\x9B" "2J \xE2\x80\xAE" "evil \xC0\xAF \xED\xA0\x80", 60,
         "\"\\xC2\\x9B2J \\xE2\\x80\\xAEevil \\xC0\\xAF \\xED\\xA0\\x80\""},
        {std::string(30u << 20, 'x'), 8, "\"xxxxxxxx\"... (31457280 bytes)"},
        {"abcdefghij", 10, "\"abcdefghij\""},
        {"abcdefghijk", 10, "\"abcdefghij\"... (11 bytes)"},
    };
    for (const Quoting& c : cases) {
        EXPECT_EQ(quote_input(c.input, c.limit), c.shown) << c.shown;
    }
    EXPECT_EQ(escape_input("a\nb"), "a\\nb");
}

TEST(ErrorLine, FirstFaultWithTheCountOfTheRest)
{
    EXPECT_EQ(first_of({}), "");
    EXPECT_EQ(first_of({"a: one"}), "a: one");
    EXPECT_EQ(first_of({"a: one", "a: two"}), "a: one (and 1 more fault)");
    EXPECT_EQ(first_of({"a: one", "a: two", "b: three"}), "a: one (and 2 more faults)");
}

TEST(ErrorLine, SystemMessagesHaveNoInsertsLeft)
{
    EXPECT_EQ(system_message(ERROR_ACCESS_DENIED), "permission denied");
    EXPECT_EQ(system_message(ERROR_DISK_FULL), "no space left on the disk");
    EXPECT_EQ(system_message(ERROR_DIRECTORY), "not a folder");
    // Not "Module not found": the file is there, a library it needs is not.
    EXPECT_EQ(system_message(ERROR_MOD_NOT_FOUND), "a library it needs was not found");
    const DWORD codes[] = {ERROR_BAD_EXE_FORMAT, 1114, 216, 11, 31, 0xFFFF};
    for (DWORD code : codes) {
        const std::string m = system_message(code);
        EXPECT_FALSE(m.empty()) << code;
        EXPECT_EQ(m.find('%'), std::string::npos) << code << ": " << m;
        EXPECT_EQ(m.find_first_of("\r\n"), std::string::npos) << code << ": " << m;
    }
}

// Through the real program: the supervisor's child gets every argument as
// given, and the unknown command is quoted safely, in one LF-ended line.
TEST(ErrorLine, ArgumentsReachTheChildUnchanged)
{
    const std::vector<std::string> hostile = {"a b", "quote\"inside", "trailing\\", "back\\\\\"slash", "\x1b[2J", ""};
    for (const std::string& a : hostile) {
        ProgramRun r = run_program(command_line({a}));
        EXPECT_EQ(r.status, 2) << a;
        EXPECT_EQ(r.err.rfind("panelhost: unknown command " + quote_input(a) + " (", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

// The command boundary: running out of memory is said as that, and a
// fault at teardown is the command's fault or counted after its own.
TEST(ErrorLine, TheCommandBoundary)
{
    std::ostringstream out, err;
    size_t further = 9;
    const int status = run_at_boundary(
        {"run", "p.ini"}, out, err, further,
        [](const std::vector<std::string>&, std::ostream&, std::ostream&) -> int { throw std::bad_alloc(); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.str(), "panelhost: run: out of memory (the 32-bit host has about 2 GB of address space)\n");
    EXPECT_EQ(further, 0u);

    note_late_fault("m.gau: module_deinit: crashed: access violation");
    std::ostringstream ok_err;
    EXPECT_EQ(run_at_boundary({"render"}, out, ok_err, further,
                              [](const std::vector<std::string>&, std::ostream&, std::ostream&) { return 0; }),
              1);
    EXPECT_EQ(ok_err.str(), "m.gau: module_deinit: crashed: access violation\n");
    std::ostringstream failed_err;
    EXPECT_EQ(run_at_boundary({"render"}, out, failed_err, further,
                              [](const std::vector<std::string>&, std::ostream&, std::ostream& e) {
                                  e << "m.gau: update_routine: crashed\n";
                                  return 1;
                              }),
              1);
    EXPECT_EQ(failed_err.str(), "m.gau: update_routine: crashed\n");
    EXPECT_EQ(further, 1u);  // the parent adds "(and 1 more fault)"
}

// A child counts as finished only when it left a status and ended with that
// very status; any other ending is the supervisor's line and status 1.
TEST(ErrorLine, AChildWhoseExitCodeAndStatusDisagreeDidNotFinish)
{
    const struct {
        bool stopped, left_status;
        long status;
        unsigned long exit_code;
        bool finished;
    } cases[] = {
        {false, true, 0, 0, true},       {false, true, 1, 1, true},
        {false, true, 0, 1, false},      {false, true, 1, 0, false},   // status written, then ended otherwise
        {false, true, 2, 0xC0000005, false}, {false, false, 0, 0, false},  // no status: a wrecked stack
        {true, true, 0, 0, false},       // stopped as a hang
    };
    for (const auto& c : cases) {
        EXPECT_EQ(finished_by_itself(c.stopped, c.left_status, c.status, c.exit_code), c.finished)
            << c.stopped << c.left_status << " " << c.status << " " << c.exit_code;
    }
    ChildRun run;
    run.finished = finished_by_itself(false, true, 1, 0);
    run.in_call = true;
    run.module = "m.gau";
    run.routine = "module_deinit";
    int status = 0;
    EXPECT_EQ(report_of(run, SupervisorSettings{}, status),
              "m.gau: module_deinit: took the process down before any handler could run (exit code 0, as a wrecked "
              "stack does)\n");
    EXPECT_EQ(status, 1);
}

}  // namespace

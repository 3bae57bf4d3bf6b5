// discover_c waits at least four tenths of a second between its readings
// (it stops once the count has held for three). Waiting asleep, the run
// takes almost no processor time; a wait that spins on clock() spends the
// whole of every wait on the processor, however loaded the machine.
#include <sys/resource.h>
#include <sys/time.h>

#include <gtest/gtest.h>
#include <support/run_program.h>

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// User and system time of the children that have ended and been waited for.
double ChildrenProcessorSeconds() {
    rusage usage{};
    EXPECT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

TEST(ExampleDiscoverC, WaitsBetweenReadingsWithoutSpendingTheProcessor) {
    const double before = ChildrenProcessorSeconds();
    const vellox::test::ProgramRun run = vellox::test::RunProgram(
        {.program = "discover_c", .arguments = "", .input = std::nullopt, .variables = {{"VELLOX_SIM_SCENARIO", ""}}});
    const double spent = ChildrenProcessorSeconds() - before;
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("device(s)"), std::string::npos) << run.out;
    // Four waits of 0.1 s each at the least: spun, they alone take 0.4 s.
    EXPECT_LT(spent, 0.3) << "discover_c took " << spent << " s of processor time";
}

}  // namespace

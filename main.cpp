// rodheat: heat spreading along a rod whose two ends are held at fixed
// temperatures, computed with the explicit forward-time, centred-space
// scheme. The user types the number of sections and the two end
// temperatures; every profile, the starting one and the one after each of
// ten steps, is printed as a row and kept in "result.txt".

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "src/arguments.h"
#include "src/diagnostics.h"
#include "src/extended.h"
#include "src/files.h"
#include "src/memory_budget.h"
#include "src/memory_figures.h"
#include "src/message.h"
#include "src/number_format.h"
#include "src/number_input.h"
#include "src/process.h"
#include "src/progress.h"
#include "src/row_output.h"
#include "src/stability.h"
#include "src/standard_input.h"
#include "src/temperature_input.h"
#include "src/time_step.h"
#include "src/uniform_run.h"

// Exit statuses.
constexpr int kExitRefused = 1;       // unusable number of sections, or
                                      // memory that ran out all the same
constexpr int kExitOutputFailed = 2;  // a row, a prompt or the text of
                                      // --help or --version could not be
                                      // written

// The simulation state, alive for the whole run.
int S;         // number of sections, the length of each profile
int N = 10;    // number of time steps
double T1;     // temperature held at the first end
double T2;     // temperature held at the last end
double a;      // scheme coefficient, set by every step
double* T;     // current profile, read by the next step
double* Temp;  // next profile, written by the next step
double* Tp;    // spare pointer for exchanging T and Temp

// Each array's long run of one value, exchanged with the pointers. The
// elements inside an array's run are not stored, so that memory is never
// touched; every element outside it is. Reads go through ElementOf.
rodheat::UniformRun TRun;
rodheat::UniformRun TempRun;

// Where every row goes: standard output and "result.txt", with what became
// of each. Made afresh by each run of main (the fuzz target runs it many
// times in one process).
std::optional<rodheat::RowOutput> Rows;

// The memory of the two profiles, taken as soon as S was accepted, so that
// a number of sections the system cannot give is refused right away; T and
// Temp get it in NewString.
double* Reserved[2];

// Builds both profiles, T1 everywhere but T2 at the last end, and writes the
// first row, starting "result.txt" afresh. The T1 elements are a run.
void NewString(int S) {
  T = Reserved[0];
  Temp = Reserved[1];
  T[S - 1] = T2;
  Temp[S - 1] = T2;
  TRun = TempRun = rodheat::UniformRun{0, S - 1, T1};

  rodheat::RowWriter outfile(*Rows, rodheat::RowStart::kNewFile);
  outfile.PutRepeated(T1, S - 1);
  outfile.Put(T[S - 1]);
  outfile.Close();
}

// One time step: the new profile goes into Temp, computed from T alone, with
// both ends imposed afresh; it is written as the next row, appended to
// "result.txt". The run of one value in T gives a run in Temp, computed
// once, not stored, and printed as repeated text; the other elements are
// computed, stored and printed one by one (time_step.h).
void SetTemperature() {
  rodheat::RowWriter outfile(*Rows, rodheat::RowStart::kAppend);
  a = rodheat::Coefficient(S);
  TempRun = rodheat::Step(T, TRun, Temp, S, T1, T2, a, outfile);
  outfile.Close();
}

// Says that another run holds "result.txt" and that this one waits for it.
static void TellWaiting() { rodheat::Tell(rodheat::WaitingForResultText()); }

// Writes a prompt and its end of line to standard output and flushes it,
// before the program waits for what the user types.
static void Prompt(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  Rows->CheckConsole();
}

// Prints the text of --help or --version; the exit status. A reader that
// went away ends the process as it ends a run.
static int PrintText(const std::string& text,
                     const rodheat::ProcessStart& start) {
  errno = 0;
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  const int error = errno != 0 ? errno : EIO;
  if (start.brokenPipeEndsRun && rodheat::IsBrokenPipe(error)) {
    rodheat::EndAsBrokenPipe();
  }
  rodheat::Tell(rodheat::StandardOutputFailure(error));
  return kExitOutputFailed;
}

int main(int argc, char** argv) {
  const rodheat::ProcessStart start = rodheat::InitProcess();
  switch (rodheat::RequestOf(argc, argv)) {
    case rodheat::Request::kHelp:
      return PrintText(rodheat::HelpText(), start);
    case rodheat::Request::kVersion:
      return PrintText(rodheat::VersionText(), start);
    case rodheat::Request::kRun:
      break;
  }
  rodheat::InitFloatingPoint();
  rodheat::InitOutOfMemory(kExitRefused, rodheat::OutOfMemoryText());
  Rows.emplace(rodheat::SystemFiles(), rodheat::kResultPath, stdout, stderr,
               TellWaiting);

  Prompt("Hello! Enter the number of sections");
  // The numbers are read by their own grammar, straight from standard
  // input, so that every C++ library reads them alike.
  rodheat::StandardInput keyboard;
  rodheat::NumberReader reader(keyboard);
  reader.ReadInt(S);
  // What the read saw, for the messages about it.
  const rodheat::NumberRead sections = reader.last();
  rodheat::SystemProfileMemory memory;
  const rodheat::SectionsDecision decision = rodheat::DecideSections(
      S, sections, rodheat::ReadMemoryFigures(), memory);
  if (!decision.accepted()) {
    keyboard.Leave();
    rodheat::Tell(rodheat::SectionsRefusal(decision));
    return kExitRefused;
  }
  Reserved[0] = decision.profiles[0];
  Reserved[1] = decision.profiles[1];

  Prompt("Enter the first and the last temperatures");
  const rodheat::TemperaturesRead temperatures =
      rodheat::ReadTemperatures(reader, T1, T2);
  // Nothing more is read: the next reader of the input starts where the
  // reads stopped, however the run ends.
  keyboard.Leave();
  // The exponent width of every number printed, the rows' and the
  // warnings', read from the environment once.
  const int exponentDigits = rodheat::ExponentDigitsFromEnvironment();
  Rows->SetExponentDigits(exponentDigits);
  // Warnings about the run stand before row 0.
  if (rodheat::RanIntoText(sections)) {
    rodheat::Warn(rodheat::SectionsRunOnWarning(S, sections));
  }
  if (temperatures.warns()) {
    rodheat::Warn(rodheat::TemperaturesWarning(temperatures, exponentDigits));
  }
  const rodheat::Stability stability = rodheat::StabilityOf(S);
  if (!stability.stable()) {
    rodheat::Warn(rodheat::UnstableWarning(S, stability, exponentDigits));
  }

  rodheat::Progress progress(rodheat::ProgressWanted());
  NewString(S);
  if (Rows->consoleIsResult()) rodheat::Warn(rodheat::ConsoleIsResultWarning());
  for (int j = 0; j < N; j++) {
    progress.Step(j + 1, N);
    SetTemperature();
    Tp = Temp;
    Temp = T;
    T = Tp;
    std::swap(TRun, TempRun);
  }
  progress.Finish();
  const rodheat::OutputReport output =
      Rows->Finish(N + 1, start.brokenPipeEndsRun);
  for (const std::string& message : rodheat::OutputMessages(output)) {
    rodheat::Tell(message);
  }
  if (output.readerGone) rodheat::EndAsBrokenPipe();
  return output.ok() ? 0 : kExitOutputFailed;
}

#ifdef RODHEAT_FUZZ_ENTRY
// The fuzz target's way in (fuzz/program.h), built into it with main
// renamed RodheatMain, as libFuzzer brings its own main.
#include <unistd.h>

#include "fuzz/program.h"

int RodheatMain(int argc, char** argv);

rodheat_fuzz::ProgramRun rodheat_fuzz::RunProgram(const std::string& input) {
  S = 0;
  T1 = T2 = a = 0;
  T = Temp = Tp = nullptr;
  TRun = TempRun = rodheat::UniformRun{};
  Reserved[0] = Reserved[1] = nullptr;
  // The program reads descriptor 0: for the run, a file holding the input.
  std::FILE* const keyboard = std::tmpfile();
  if (keyboard == nullptr ||
      std::fwrite(input.data(), 1, input.size(), keyboard) != input.size() ||
      std::fflush(keyboard) != 0) {
    std::abort();
  }
  const int keys = dup(0);
  if (keys < 0 || dup2(fileno(keyboard), 0) != 0 ||
      lseek(0, 0, SEEK_SET) != 0) {
    std::abort();
  }
  char name[] = "rodheat";
  char* arguments[] = {name, nullptr};
  const int status = RodheatMain(1, arguments);
  const long long left = lseek(0, 0, SEEK_CUR);
  if (dup2(keys, 0) != 0) std::abort();
  close(keys);
  std::fclose(keyboard);
  // The program keeps its profiles to the end of the process; here the
  // process goes on.
  std::free(Reserved[0]);
  std::free(Reserved[1]);
  return {status, S, T1, T2, left};
}
#endif

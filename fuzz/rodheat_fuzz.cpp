// Arbitrary standard input through the whole program, in process, built
// with libFuzzer and the sanitizers. The property of every run: a clean
// refusal (status 1, one message, "result.txt" untouched) or a complete run
// (status 0, 11 rows in "result.txt", no message but the instability
// warning). Anything else aborts, and libFuzzer keeps the input.
//
// main.cpp is compiled into this target with main renamed RodheatMain.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "src/memory_budget.h"
#include "src/row_output.h"

int RodheatMain();
extern int S;
extern double T1, T2, a;
extern double* T;
extern double* Temp;
extern double* Tp;

namespace {

const char kEarlierRows[] = "rows of an earlier run\n";
std::FILE* messages = nullptr;
std::int64_t mostSections = 0;

std::string Slurp(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  return text;
}

std::string ReadResult() {
  std::ifstream in("result.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

[[noreturn]] void Broken(const char* what, const std::string& detail) {
  std::fprintf(stderr, "rodheat_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/rodheat-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr || chdir(dir) != 0) std::abort();
  // The prompts and rows go nowhere; messages are caught per run.
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, 1) < 0) std::abort();
  messages = std::tmpfile();
  mostSections = rodheat::MaxSections(rodheat::MemoryBudgetNow().bytes);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  // Runs of many sections only slow the search down: their size is the
  // memory check's business, and refusals of it stay in.
  {
    std::istringstream peek(input);
    long long sections = 0;
    peek >> sections;
    if (sections > 2000 && sections <= mostSections) return 0;
  }

  {
    std::ofstream earlier("result.txt", std::ios::binary | std::ios::trunc);
    earlier << kEarlierRows;
  }
  if (ftruncate(fileno(messages), 0) != 0) std::abort();
  std::rewind(messages);

  std::istringstream typed(input);
  std::streambuf* const keyboard = std::cin.rdbuf(typed.rdbuf());
  std::cin.clear();
  std::FILE* const console = stderr;
  stderr = messages;
  rodheat::ResetOutputs();
  S = 0;
  T1 = T2 = a = 0;
  T = Temp = Tp = nullptr;

  const int status = RodheatMain();

  stderr = console;
  std::cin.rdbuf(keyboard);
  // The program keeps its profiles to the end of the process; here the
  // process goes on.
  std::free(T);
  std::free(Temp);
  T = Temp = Tp = nullptr;

  const std::string said = Slurp(messages);
  const std::string result = ReadResult();
  if (status == 1) {
    if (result != kEarlierRows) Broken("a refusal changed result.txt", result);
    if (said.rfind("rodheat: ", 0) != 0 || said.find('\n') != said.size() - 1) {
      Broken("a refusal without exactly one message", said);
    }
  } else if (status == 0) {
    std::size_t rows = 0;
    for (char c : result) rows += c == '\n';
    if (rows != 11) Broken("a complete run without 11 rows", result);
    if (!said.empty() && said.rfind("rodheat: warning: ", 0) != 0) {
      Broken("a complete run with a message", said);
    }
  } else {
    Broken("an exit status other than 0 or 1", std::to_string(status));
  }
  return 0;
}

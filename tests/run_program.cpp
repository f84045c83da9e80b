/*
 * Runs a program as a child process under chosen conditions and gathers its output and how it
 * ended. The parent prepares directories, files, pipes and argument arrays, then forks; the child
 * redirects its descriptors, applies the requested restrictions and calls execve. A separate start
 * pipe tells the parent whether execve was reached, and only then does it feed input, drain pipes,
 * wait and collect results. LimitedGroup makes a memory-limited control group directory, the kind
 * that a run joins through its cgroup option.
 */
#include "tests/run_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace rodheat_test {
namespace {

// What the child was doing when it could not go on to the program.
enum StartStep {
  // The values index kSteps in RunRodheat, so both lists must keep the same order.
  kSetUpFiles,
  kRemoveDirectory,
  kSetLimit,
  kJoinGroup,
  kSetSignals,
  kExec
};

// Reads errno, so call it before anything else can overwrite the failed call's value.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

RunResult RunRodheat(const RunOptions& options) {
  // The child runs in work; its stream files live in io, so they do not show up among the
  // program's own files.
  TempDir work;
  TempDir io;
  const std::string inPath = io.path() + "/stdin";
  const bool toResult = options.stdoutToResult != RunOptions::ToResult::kNo;
  const std::string outPath = toResult ? work.path() + "/result.txt"
                              : options.stdoutPath.empty()
                                  ? io.path() + "/stdout"
                                  : options.stdoutPath;
  const int outFlags = options.stdoutToResult == RunOptions::ToResult::kAppend
                           ? O_WRONLY | O_CREAT | O_APPEND
                           : O_WRONLY | O_CREAT | O_TRUNC;
  const std::string errPath = io.path() + "/stderr";
  WriteFile(inPath, options.input);
  if (options.prepare) options.prepare(work.path());
  // Being declared after work, this is destroyed first, so the hook runs while work still exists,
  // on a throw as well as on return. It is set up after prepare, so a throw from prepare skips the
  // hook.
  struct CleanUp {
    const RunOptions& options;
    const std::string dir;
    ~CleanUp() {
      if (options.cleanUp) options.cleanUp(dir);
    }
  } cleanUp{options, work.path()};

  std::vector<std::string> envStrings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An inherited value is dropped, so the child sees this variable only if options.env sets it.
    // The prefix is 23 characters long, counting the equals sign.
    if (std::strncmp(*entry, "PRINTF_EXPONENT_DIGITS=", 23) != 0) {
      envStrings.emplace_back(*entry);
    }
  }
  for (const auto& [name, value] : options.env) {
    envStrings.push_back(name + "=" + value);
  }
  std::vector<std::string> argStrings = {options.binary};
  argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  // These pointers refer into argStrings, which must not change from here on. The arrays are built
  // before fork because allocating is not async-signal-safe.
  for (auto& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // An end left at -1 was never opened; the failure path below relies on that.
  int pipeEnds[2] = {-1, -1};
  const bool piped = options.closedPipe || options.readerTakes > 0;
  if (piped) {
    if (pipe(pipeEnds) != 0) Fail("pipe");
    // Closed before fork, so no process holds a read end and the program's writes find no reader.
    if (options.closedPipe) close(pipeEnds[0]);
  }

  int errEnds[2] = {-1, -1};
  if (options.stderrPipe && pipe(errEnds) != 0) Fail("pipe");

  int inEnds[2] = {-1, -1};
  if (options.stdinLeftOpen && pipe(inEnds) != 0) Fail("pipe");

  const std::string cgroupProcs =
      options.cgroup.empty() ? "" : options.cgroup + "/cgroup.procs";

  // The child reports on this pipe what kept it from starting the program,
  // as a step and an errno; a successful exec closes it empty. A status
  // alone could not tell a failed exec from a program (or its loader) that
  // exits with the same number.
  int startEnds[2] = {-1, -1};
  if (pipe(startEnds) != 0 || fcntl(startEnds[1], F_SETFD, FD_CLOEXEC) != 0) {
    Fail("pipe");
  }

  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    close(startEnds[0]);
    const auto cannotStart = [&](int step) {
      const int report[2] = {step, errno};
      if (write(startEnds[1], report, sizeof report) < 0) {
        // Nothing more can be said; the parent sees a short report.
      }
      // _exit skips the destructors and exit handlers copied from the parent, which would
      // otherwise act on the parent's directories.
      _exit(126);
    };
    // The files are opened before chdir, so relative paths in the options resolve from the
    // parent's directory.
    const int in = open(
        options.stdinPath.empty() ? inPath.c_str() : options.stdinPath.c_str(),
        O_RDONLY);
    const int out = open(outPath.c_str(), outFlags, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0 || chdir(work.path().c_str()) != 0) {
      cannotStart(kSetUpFiles);
    }
    if (options.stdinLeftOpen) {
      if (dup2(inEnds[0], 0) < 0) cannotStart(kSetUpFiles);
      close(inEnds[0]);
      // Were the child to keep this write end, its own stdin could never reach end of file.
      close(inEnds[1]);
      // A pending alarm survives execve, so a program that waits for the input to end is killed by
      // SIGALRM instead of hanging the test.
      alarm(60);
    }
    if (options.stderrPipe) {
      if (dup2(errEnds[1], 2) < 0) cannotStart(kSetUpFiles);
      close(errEnds[0]);
      close(errEnds[1]);
    }
    if (piped) {
      if (dup2(pipeEnds[1], 1) < 0) cannotStart(kSetUpFiles);
      close(pipeEnds[1]);
      // Otherwise the child would count as a reader of its own pipe, and the parent's closing
      // would go unnoticed.
      if (!options.closedPipe) close(pipeEnds[0]);
    }
    // The child has already moved into the directory, so it goes on in one that no longer has a
    // name. rmdir needs it empty.
    if (options.removedDirectory && rmdir(work.path().c_str()) != 0) {
      cannotStart(kRemoveDirectory);
    }
    for (const auto& [resource, bytes] : options.limits) {
      const struct rlimit limit = {bytes, bytes};
      if (setrlimit(resource, &limit) != 0) cannotStart(kSetLimit);
    }
    if (!cgroupProcs.empty()) {
      // "0" stands for the writer itself.
      const int procs = open(cgroupProcs.c_str(), O_WRONLY);
      // Joining before execve puts the program under the group's limit from its first instruction.
      if (procs < 0 || write(procs, "0\n", 2) != 2) cannotStart(kJoinGroup);
      close(procs);
    }
    // Done after the redirections, so that a standard descriptor listed here stays closed.
    for (const int fd : options.closed) close(fd);
    // Ignored signals and the blocked mask both carry over execve, unlike handlers.
    for (const int number : options.ignoredSignals) signal(number, SIG_IGN);
    if (!options.blockedSignals.empty()) {
      sigset_t blocked;
      sigemptyset(&blocked);
      for (const int number : options.blockedSignals) {
        sigaddset(&blocked, number);
      }
      if (sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0) {
        cannotStart(kSetSignals);
      }
    }
    execve(argv[0], argv.data(), envp.data());
    cannotStart(kExec);
  }
  // While the parent held this end, the read below would not see end of file after a successful
  // exec.
  close(startEnds[1]);
  int report[2] = {0, 0};
  ssize_t reported;
  do {
    reported = read(startEnds[0], report, sizeof report);
  } while (reported < 0 && errno == EINTR);
  close(startEnds[0]);
  if (reported != 0) {
    waitpid(pid, nullptr, 0);
    // With closedPipe the read end was closed before fork, so -1 keeps it from being closed twice.
    for (const int fd : {pipeEnds[1], options.closedPipe ? -1 : pipeEnds[0],
                         errEnds[0], errEnds[1], inEnds[0], inEnds[1]}) {
      if (fd >= 0) close(fd);
    }
    static const char* const kSteps[] = {
        "set up its files",  "remove its working directory",
        "set its limits",    "join the control group",
        "block its signals", "exec "};
    // A missing binary reports {5, ENOENT}, giving "the test could not exec " plus its path and
    // the error text. An incomplete report is put down to exec with errno 0.
    const bool whole = reported == sizeof report;
    const int step = whole ? report[0] : kExec;
    errno = whole ? report[1] : 0;
    Fail(std::string("the test could not ") + kSteps[step] +
         (step == kExec ? options.binary : std::string()));
  }
  if (options.stdinLeftOpen) {
    close(inEnds[0]);
    const ssize_t sent =
        write(inEnds[1], options.input.data(), options.input.size());
    if (sent != static_cast<ssize_t>(options.input.size())) Fail("write");
  }
  std::string taken;
  if (piped) close(pipeEnds[1]);
  if (options.readerTakes > 0) {
    char buffer[4096];
    // With full reads, a readerTakes of 10000 is met by 4096, 4096 and 1808 bytes. End of file or
    // an error stops the loop early.
    while (taken.size() < options.readerTakes) {
      const std::size_t want =
          std::min(sizeof buffer, options.readerTakes - taken.size());
      const ssize_t got = read(pipeEnds[0], buffer, want);
      if (got <= 0) break;
      taken.append(buffer, static_cast<std::size_t>(got));
    }
    if (options.signalAfterReading != 0) {
      kill(pid, options.signalAfterReading);
      // Whatever the program still writes is taken, so that it never
      // waits on the pipe nor finds it without a reader.
      while (read(pipeEnds[0], buffer, sizeof buffer) > 0) {
      }
    }
    // If no signal was asked for, the program may still be writing and now loses its reader.
    close(pipeEnds[0]);
  }
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) != pid) Fail("waitpid");
  if (options.stdinLeftOpen) close(inEnds[1]);  // only now does the input end
  std::string errPiped;
  if (options.stderrPipe) {
    // The parent's own write end must go first, or the loop would never see end of file.
    close(errEnds[1]);
    char buffer[4096];
    for (ssize_t got; (got = read(errEnds[0], buffer, sizeof buffer)) > 0;) {
      errPiped.append(buffer, static_cast<std::size_t>(got));
    }
    close(errEnds[0]);
  }

  RunResult run;
  // Death by signal is reported the way shells do: SIGKILL, 9, gives 137.
  run.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.piped = taken;
  if (options.stdoutPath.empty() && !piped && !toResult)
    run.out = ReadFile(outPath).value_or("");
  run.err = options.stderrPipe ? errPiped : ReadFile(errPath).value_or("");
  const std::string resultPath = work.path() + "/result.txt";
  struct stat info {};
  // lstat does not follow links, so a symbolic link or a FIFO left under this name is not read.
  if (lstat(resultPath.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    run.result = ReadFile(resultPath);
  }
  return run;
}

// Takes the first hierarchy where a group can be made and limited; otherwise path_ stays empty.
// "0::/a" leads to "/sys/fs/cgroup/a", and "5:memory:/a" to "/sys/fs/cgroup/memory/a".
LimitedGroup::LimitedGroup(std::uint64_t bytes) {
  std::ifstream cgroups("/proc/self/cgroup");
  for (std::string line; std::getline(cgroups, line);) {
    std::string base, limitFile;
    if (line.rfind("0::", 0) == 0) {
      base = "/sys/fs/cgroup" + line.substr(3);
      limitFile = "memory.max";
    } else if (line.find(":memory:") != std::string::npos) {
      base = "/sys/fs/cgroup/memory" + line.substr(line.find(":memory:") + 8);
      limitFile = "memory.limit_in_bytes";
    } else {
      continue;
    }
    static int made = 0;
    // The process id separates concurrent test processes, the counter separates groups within one.
    const std::string dir = base + "/rodheat-test-" + std::to_string(getpid()) +
                            "-" + std::to_string(++made);
    if (mkdir(dir.c_str(), 0755) != 0) continue;
    std::ofstream limit(dir + "/" + limitFile);
    limit << bytes << "\n";
    // A refused limit may show only when the buffer is flushed, so the stream is closed before it
    // is checked.
    limit.close();
    if (!limit) {
      rmdir(dir.c_str());
      continue;
    }
    path_ = dir;
    break;
  }
}

LimitedGroup::~LimitedGroup() {
  // The kernel removes a group only once no process is left in it, so runs using it must have
  // ended.
  if (!path_.empty()) rmdir(path_.c_str());
}

}  // namespace rodheat_test

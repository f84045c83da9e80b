// Whole runs, measured side by side: rodheat, the write floor (the same
// bytes written without computing or formatting) and the obvious stream-based
// version, interleaved round by round so that the machine's noise falls on
// all of them alike. Prints medians, ratios and peak resident memory.
//
// Usage: whole_run RODHEAT FLOOR OBVIOUS [--rounds N] [--sizes S,S,...]
//                  [--obvious-size S|0] [--dir DIR] [--mpfr RODHEAT_MPFR]
//                  [--mpfr-size S]
//
// --mpfr adds a build of rodheat on the MPFR arithmetic, compared with
// rodheat at --mpfr-size sections (1,000,000 unless given).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Sample {
  double seconds;     // wall time
  double cpuSeconds;  // user and system time: less moved by a busy machine
  long maxRssKiB;
};

// One program's runs, in the order they were made.
struct Measure {
  std::vector<double> seconds;
  std::vector<double> cpuSeconds;
  std::vector<long> rss;
};

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "whole_run: %s: %s\n", what.c_str(),
               std::strerror(errno));
  std::exit(1);
}

// Runs `argv` in `dir` with `input` on standard input and standard output
// on /dev/null.
Sample Run(const std::vector<std::string>& argv, const std::string& dir,
           const std::string& input) {
  const std::string inPath = dir + "/.stdin";
  std::ofstream(inPath) << input;
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const int err = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0 || chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) Die("wait4");
  const auto stop = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "whole_run: %s failed with status %d\n", args[0],
                 status);
    std::exit(1);
  }
  auto seconds = [](const struct timeval& time) {
    return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
  };
  return {std::chrono::duration<double>(stop - start).count(),
          seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

std::vector<std::string> RowLengths(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lengths;
  std::string line;
  while (std::getline(in, line))
    lengths.push_back(std::to_string(line.size() + 1));
  return lengths;
}

// The median of the ratios of runs made one after the other, round by
// round: each pair met the machine in much the same state.
double PairedRatio(const std::vector<double>& over,
                   const std::vector<double>& under) {
  std::vector<double> ratios;
  for (std::size_t k = 0; k < over.size() && k < under.size(); ++k) {
    ratios.push_back(over[k] / under[k]);
  }
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  if (n == 0) return 0;
  return n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<long> ParseSizes(const std::string& text) {
  std::vector<long> sizes;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    sizes.push_back(std::stol(item));
  }
  return sizes;
}

constexpr char kUsage[] =
    "usage: whole_run RODHEAT FLOOR OBVIOUS [--rounds N] [--sizes S,S] "
    "[--obvious-size S|0] [--dir DIR] [--mpfr RODHEAT_MPFR] [--mpfr-size S]";

[[noreturn]] void Usage(const std::string& problem) {
  if (!problem.empty())
    std::fprintf(stderr, "whole_run: %s\n", problem.c_str());
  std::fprintf(stderr, "%s\n", kUsage);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) Usage("");
  const std::string rodheat = std::filesystem::absolute(argv[1]);
  const std::string floor = std::filesystem::absolute(argv[2]);
  const std::string obvious = std::filesystem::absolute(argv[3]);
  int rounds = 5;
  std::vector<long> sizes = {100000, 1000000, 10000000};
  long obviousSize = 1000000;
  long mpfrSize = 1000000;
  std::string base = std::filesystem::temp_directory_path();
  std::string mpfr;
  for (int k = 4; k < argc; k += 2) {
    const std::string flag = argv[k];
    if (k + 1 == argc) Usage(flag + " needs a value");
    if (flag == "--rounds")
      rounds = std::atoi(argv[k + 1]);
    else if (flag == "--sizes")
      sizes = ParseSizes(argv[k + 1]);
    else if (flag == "--obvious-size")
      obviousSize = std::atol(argv[k + 1]);
    else if (flag == "--dir")
      base = argv[k + 1];
    else if (flag == "--mpfr")
      mpfr = std::filesystem::absolute(argv[k + 1]);
    else if (flag == "--mpfr-size")
      mpfrSize = std::atol(argv[k + 1]);
    else
      Usage("unknown option " + flag);
  }

  std::string pattern = base + "/rodheat-bench-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Die("mkdtemp " + pattern);
  const std::string root = pattern;
  int runNumber = 0;
  auto freshDir = [&] {
    const std::string dir = root + "/" + std::to_string(runNumber++);
    std::filesystem::create_directory(dir);
    return dir;
  };

  std::map<std::string, Measure> results;
  std::map<long, std::vector<std::string>> rowLengths;
  auto record = [&](const std::string& name, const Sample& sample) {
    results[name].seconds.push_back(sample.seconds);
    results[name].cpuSeconds.push_back(sample.cpuSeconds);
    results[name].rss.push_back(sample.maxRssKiB);
  };

  auto measure = [&](const std::string& name,
                     const std::vector<std::string>& argv,
                     const std::string& input) {
    const std::string dir = freshDir();
    record(name, Run(argv, dir, input));
    return dir;
  };

  // Each pass alternates two programs, so that each run follows one of the
  // other's: on a virtual machine, memory freed a moment ago (the last run's
  // result.txt) is quick to use again, while memory left free for seconds
  // has gone back to the host and costs a fault to fetch.

  // Pass 1: rodheat and the floor, size by size.
  for (long size : sizes) {
    const std::string s = std::to_string(size);
    const std::string input = s + " 20.5 80\n";
    for (int round = 0; round < rounds; ++round) {
      const std::string dir = measure("rodheat " + s, {rodheat}, input);
      if (rowLengths.count(size) == 0) {
        rowLengths[size] = RowLengths(dir + "/result.txt");
      }
      std::filesystem::remove_all(dir);

      std::vector<std::string> floorArgs = {floor};
      floorArgs.insert(floorArgs.end(), rowLengths[size].begin(),
                       rowLengths[size].end());
      std::filesystem::remove_all(measure("floor " + s, floorArgs, ""));
    }
  }

  // Pass 2: rodheat and the obvious version, whose runs take seconds.
  if (obviousSize > 0) {
    const std::string s = std::to_string(obviousSize);
    const std::string input = s + " 20.5 80\n";
    for (int round = 0; round < rounds; ++round) {
      std::filesystem::remove_all(measure("obvious " + s, {obvious}, input));
      std::filesystem::remove_all(
          measure("rodheat " + s + " (pass 2)", {rodheat}, input));
    }
  }

  // Pass 3: rodheat on the x87 and on the MPFR arithmetic.
  if (!mpfr.empty()) {
    const std::string s = std::to_string(mpfrSize);
    const std::string input = s + " 20.5 80\n";
    for (int round = 0; round < rounds; ++round) {
      std::filesystem::remove_all(
          measure("rodheat " + s + " (pass 3)", {rodheat}, input));
      std::filesystem::remove_all(measure("rodheat-mpfr " + s, {mpfr}, input));
    }
  }
  std::filesystem::remove_all(root);

  std::printf(
      "%d rounds, interleaved; input \"S 20.5 80\", standard output "
      "to /dev/null, result.txt under %s\n\n",
      rounds, base.c_str());
  std::printf("%-26s %10s %10s %10s %10s %14s\n", "run", "median s", "min s",
              "max s", "cpu s", "peak RSS KiB");
  for (const auto& [name, m] : results) {
    std::printf("%-26s %10.4f %10.4f %10.4f %10.4f %14ld\n", name.c_str(),
                Median(m.seconds),
                *std::min_element(m.seconds.begin(), m.seconds.end()),
                *std::max_element(m.seconds.begin(), m.seconds.end()),
                Median(m.cpuSeconds), Median(m.rss));
  }
  std::printf("\n");
  for (long size : sizes) {
    const std::string s = std::to_string(size);
    const Measure& r = results["rodheat " + s];
    const double ratio =
        Median(r.seconds) / Median(results["floor " + s].seconds);
    const long limitKiB = (16 * size + (8 << 20)) / 1024;
    const Measure& f = results["floor " + s];
    std::printf(
        "S = %-9ld rodheat / floor   = %.3f (paired %.3f; cpu time %.3f, "
        "paired %.3f)\n",
        size, ratio, PairedRatio(r.seconds, f.seconds),
        Median(r.cpuSeconds) / Median(f.cpuSeconds),
        PairedRatio(r.cpuSeconds, f.cpuSeconds));
    std::printf(
        "S = %-9ld peak RSS %ld KiB, limit 16*S + 8 MiB = %ld KiB "
        "(%s)\n",
        size, Median(r.rss), limitKiB,
        Median(r.rss) <= limitKiB ? "within" : "OVER");
    if (size == obviousSize) {
      const Measure& o = results["obvious " + s];
      const Measure& p = results["rodheat " + s + " (pass 2)"];
      std::printf("S = %-9ld obvious / rodheat = %.3f (pass 2; paired %.3f)\n",
                  size, Median(o.seconds) / Median(p.seconds),
                  PairedRatio(o.seconds, p.seconds));
    }
  }
  if (!mpfr.empty()) {
    const std::string s = std::to_string(mpfrSize);
    std::printf("S = %-9ld rodheat-mpfr / rodheat = %.3f (pass 3)\n", mpfrSize,
                Median(results["rodheat-mpfr " + s].seconds) /
                    Median(results["rodheat " + s + " (pass 3)"].seconds));
  }
  if (sizes.size() >= 2) {
    const std::string s0 = std::to_string(sizes.front());
    const std::string s1 = std::to_string(sizes.back());
    const double grow = static_cast<double>(sizes.back()) / sizes.front();
    std::printf(
        "from S = %s to %s (x%.0f): time x%.2f, floor x%.2f, peak RSS "
        "x%.2f\n",
        s0.c_str(), s1.c_str(), grow,
        Median(results["rodheat " + s1].seconds) /
            Median(results["rodheat " + s0].seconds),
        Median(results["floor " + s1].seconds) /
            Median(results["floor " + s0].seconds),
        static_cast<double>(Median(results["rodheat " + s1].rss)) /
            Median(results["rodheat " + s0].rss));
  }
  return 0;
}

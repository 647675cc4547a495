// The cost of a tool run as a job of its own, against a bare spawn of the same tool. Each round, for the
// three sides in turn (the order turning from round to round), it runs the tool `kRunsARound` times, one
// run after another on this thread, and takes the wall time of a run:
//   - bare: posix_spawnp of the tool with both output streams piped, both read to their end here, and
//     waitpid;
//   - job: the same, with the tool started as a job of its own: start_child_process (the run's reaper,
//     which becomes the subreaper of the run, starts the tool and ends what it leaves), both streams
//     read to their end here in the same way, and the reaper reaped;
//   - supervised: what every run of FFmpeg and FFprobe takes: start_child_process and
//     run_supervised_process with a handler that takes every line, to the run's end.
// job - bare is the cost of the job mechanism; supervised - job that of the supervision (its reader
// threads and loop). CPU time is this process's with every reaped descendant's (the reaper's counts
// the tool's), which the machine's other work does not inflate as it does wall time. The tools:
// `true` (nothing but the start and the end, so the mechanism's cost stands alone) and
// `ffprobe -version` (the health check's probe). Every round's means are printed; the counters hold
// the medians, and the lowest and highest round of job - bare. Run it as it is, and under
// `taskset -c 0`:
//     build-rel/bin/tool_run_bench --benchmark_counters_tabular=true

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "platform/process/child_process.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "process_supervisor/run_supervised_process.hpp"

extern char** environ;

namespace {

using namespace velloquin;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 10;
constexpr int kRunsARound = 40;

struct Tool {
  const char* name;
  std::vector<std::string> arguments;
};

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// Reads both streams to their end, as the program's readers do, on this thread.
void drain(int out, int err) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    ::poll(fds, 2, -1);
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) continue;
      if (::read(fd.fd, buffer, sizeof buffer) <= 0) {
        fd.fd = -1;
        --open;
      }
    }
  }
}

void as_a_job(const Tool& tool) {
  auto child = platform::start_child_process(tool.name, tool.arguments);
  if (!child) std::abort();
  const platform::FileDescriptor out = child->take_stdout();
  const platform::FileDescriptor err = child->take_stderr();
  drain(out.get(), err.get());
  auto status = child->wait();
  if (!status || *status != 0) std::abort();
}

void supervised(const Tool& tool) {
  auto child = platform::start_child_process(tool.name, tool.arguments);
  if (!child) std::abort();
  auto run = process_supervisor::run_supervised_process(std::move(*child), state::CancelFlag(),
                                                        process_supervisor::kStandardRunOptions,
                                                        [](std::string_view) { return true; });
  if (!run || !run->success()) std::abort();
}

void bare(const Tool& tool) {
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv{const_cast<char*>(tool.name)};
  for (const std::string& argument : tool.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, tool.name, &actions, nullptr, argv.data(), environ) != 0) std::abort();
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  drain(out[0], err[0]);
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
}

// CPU microseconds used so far by this process and by every descendant that has been reaped (the
// reaper counts the tool it reaped), which the machine's other work does not inflate as it does wall
// time.
double cpu_micros() {
  double total = 0;
  for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    ::getrusage(who, &usage);
    for (const timeval& t : {usage.ru_utime, usage.ru_stime}) total += t.tv_sec * 1e6 + t.tv_usec;
  }
  return total;
}

struct Cost {
  double wall_us = 0;
  double cpu_us = 0;
};

// The mean wall and CPU time of one run.
template <class Run>
Cost mean_run(const Tool& tool, Run run) {
  const Clock::time_point start = Clock::now();
  const double cpu_start = cpu_micros();
  for (int i = 0; i < kRunsARound; ++i) run(tool);
  return {micros(Clock::now() - start) / kRunsARound, (cpu_micros() - cpu_start) / kRunsARound};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_ToolRunAgainstABareSpawn(benchmark::State& state, Tool tool) {
  std::vector<Cost> bares, jobs, supervision;
  for (auto _ : state) {
    bares.clear();
    jobs.clear();
    supervision.clear();
    std::printf("%s, %zu usable cores, %d runs a round (mean wall / CPU time of a run):\n", tool.name,
                platform::usable_cores(), kRunsARound);
    for (int round = 0; round < kRounds; ++round) {
      Cost costs[3];
      for (int side = 0; side < 3; ++side) {
        const int which = (side + round) % 3;
        costs[which] = which == 0   ? mean_run(tool, bare)
                       : which == 1 ? mean_run(tool, as_a_job)
                                    : mean_run(tool, supervised);
      }
      bares.push_back(costs[0]);
      jobs.push_back(costs[1]);
      supervision.push_back(costs[2]);
      std::printf(
          "  round %2d: bare %7.0f / %5.0f us   job %7.0f / %5.0f us (job - bare %6.0f / %5.0f us)   "
          "supervised %7.0f / %5.0f us\n",
          round + 1, costs[0].wall_us, costs[0].cpu_us, costs[1].wall_us, costs[1].cpu_us,
          costs[1].wall_us - costs[0].wall_us, costs[1].cpu_us - costs[0].cpu_us, costs[2].wall_us,
          costs[2].cpu_us);
    }
    std::fflush(stdout);
  }
  const auto medians = [](const std::vector<Cost>& costs, double Cost::*field) {
    std::vector<double> values;
    for (const Cost& cost : costs) values.push_back(cost.*field);
    return median(values);
  };
  std::vector<double> extra_wall, extra_cpu;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    extra_wall.push_back(jobs[i].wall_us - bares[i].wall_us);
    extra_cpu.push_back(jobs[i].cpu_us - bares[i].cpu_us);
  }
  state.counters["bare_us"] = medians(bares, &Cost::wall_us);
  state.counters["job_us"] = medians(jobs, &Cost::wall_us);
  state.counters["supervised_us"] = medians(supervision, &Cost::wall_us);
  state.counters["job-bare_us"] = median(extra_wall);
  state.counters["job-bare_min"] = *std::min_element(extra_wall.begin(), extra_wall.end());
  state.counters["job-bare_max"] = *std::max_element(extra_wall.begin(), extra_wall.end());
  state.counters["job-bare_cpu_us"] = median(extra_cpu);
  state.counters["job-bare_cpu_min"] = *std::min_element(extra_cpu.begin(), extra_cpu.end());
  state.counters["job-bare_cpu_max"] = *std::max_element(extra_cpu.begin(), extra_cpu.end());
}

BENCHMARK_CAPTURE(BM_ToolRunAgainstABareSpawn, true, Tool{"true", {}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ToolRunAgainstABareSpawn, ffprobe_version, Tool{"ffprobe", {"-version"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

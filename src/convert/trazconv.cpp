#include "convert/trazconv.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "convert/commands.h"
#include "integration/config/machine_config.h"
#include "picture/picture_format.h"
#include "platform/runtime/text_file.h"

#ifndef PC_VERSION
#define PC_VERSION "0"
#endif

namespace trazconv {

namespace {

namespace fs = std::filesystem;
using zorivan::AdapterKind;

// A batch of at least this many files is spread over the cores.
constexpr std::size_t kParallelFromFiles = 8;
// A batch of more than this many files shows a progress bar on a terminal.
constexpr std::size_t kProgressAboveFiles = 4;
constexpr int kProgressBarCells = 30;
constexpr int kHighestPaletteValue = 63;  // 6-bit rgbRGB

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// The command line once read.
struct Request {
  Settings settings;
  std::vector<std::string> inputs;
  std::optional<std::string> output;  // -o
};

struct Parsed {
  enum class What { kRun, kHelp, kVersion, kUsageError } what = What::kRun;
  Request request;
  std::string error;
};

std::optional<AdapterKind> KindNamed(const std::string& name) {
  for (AdapterKind kind :
       {AdapterKind::kHercules, AdapterKind::kCga, AdapterKind::kEga, AdapterKind::kVga}) {
    if (name == zorivan::KindName(kind)) return kind;
  }
  return std::nullopt;
}

std::optional<int> PaletteValue(const std::string& text) {
  const std::optional<std::int32_t> value = pc::ParseInteger(text);
  if (!value || *value < 0 || *value > kHighestPaletteValue) return std::nullopt;
  return *value;
}

Parsed UsageError(std::string error) {
  Parsed parsed;
  parsed.what = Parsed::What::kUsageError;
  parsed.error = std::move(error);
  return parsed;
}

Parsed Parse(const std::vector<std::string>& arguments) {
  Parsed parsed;
  if (arguments.empty()) return UsageError("no command given");
  const std::string& word = arguments[0];
  if (word == "--help" || word == "-h") return {Parsed::What::kHelp, {}, ""};
  if (word == "--version") return {Parsed::What::kVersion, {}, ""};
  const std::map<std::string, Command> commands = {
      {"info", Command::kInfo}, {"png", Command::kPng},   {"pic", Command::kPic},
      {"cmp", Command::kCmp},   {"pack", Command::kPack}, {"unpack", Command::kUnpack}};
  const auto found = commands.find(word);
  if (found == commands.end()) return UsageError("unknown command \"" + word + "\"");
  Request& request = parsed.request;
  Settings& settings = request.settings;
  settings.command = found->second;
  const Command command = settings.command;
  const bool writes = command != Command::kInfo;
  const bool makes_picture = command == Command::kPic || command == Command::kCmp;

  bool kind_given = false;
  bool size_given = false;
  bool screen_given = false;
  std::optional<std::string> environ_dir;
  std::optional<std::pair<int, int>> colours;
  bool options_end = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    if (options_end || argument.size() < 2 || argument[0] != '-') {
      request.inputs.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") return {Parsed::What::kHelp, {}, ""};
    if (argument == "--version") return {Parsed::What::kVersion, {}, ""};
    std::optional<std::string> inline_value;
    if (const std::size_t equals = argument.find('='); argument.starts_with("--") &&
                                                       equals != std::string::npos) {
      inline_value = argument.substr(equals + 1);
      argument.resize(equals);
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    const bool takes_value = argument == "-o" || argument == "--screen" ||
                             argument == "--environ" || argument == "--colours" ||
                             argument == "--colors" || argument == "--kind" ||
                             argument == "--size";
    const bool flag = argument == "--force" || argument == "--json" || argument == "--aspect";
    if (!takes_value && !flag) return UsageError("unknown option \"" + argument + "\"");
    if (flag && inline_value) return UsageError(argument + " takes no value");
    const bool fits = argument == "-o" || argument == "--force" ? writes
                      : argument == "--json"                    ? command == Command::kInfo
                      : argument == "--kind" || argument == "--size"
                          ? makes_picture
                          : command == Command::kPng;
    if (!fits) return UsageError(argument + " does not apply to " + word);
    std::optional<std::string> given;
    if (takes_value) {
      given = value();
      if (!given) return UsageError(argument + " needs a value");
    }
    if (argument == "-o") {
      request.output = *given;
    } else if (argument == "--force") {
      settings.force = true;
    } else if (argument == "--json") {
      settings.json = true;
    } else if (argument == "--aspect") {
      settings.aspect = true;
    } else if (argument == "--screen") {
      if (!KindNamed(*given)) {
        return UsageError("--screen: \"" + *given + "\" is none of hercules, cga, ega, vga");
      }
      settings.machine.screen_type = *given;
      screen_given = true;
    } else if (argument == "--environ") {
      environ_dir = *given;
    } else if (argument == "--colours" || argument == "--colors") {
      const std::size_t comma = given->find(',');
      const std::optional<int> set =
          comma == std::string::npos ? std::nullopt : PaletteValue(given->substr(0, comma));
      const std::optional<int> clear =
          comma == std::string::npos ? std::nullopt : PaletteValue(given->substr(comma + 1));
      if (!set || !clear) {
        return UsageError("--colours: \"" + *given + "\" is not SET,CLEAR with values 0-63");
      }
      colours = std::pair(*set, *clear);
    } else if (argument == "--kind") {
      const std::optional<AdapterKind> kind = KindNamed(*given);
      if (!kind) return UsageError("--kind: \"" + *given + "\" is none of hercules, cga, ega, vga");
      settings.kind = *kind;
      kind_given = true;
    } else if (argument == "--size") {
      const std::optional<std::int32_t> size = pc::ParseInteger(*given);
      if (!size || (*size != 38399 && *size != 38500 && *size != 38559)) {
        return UsageError("--size: \"" + *given + "\" is none of 38399, 38500, 38559");
      }
      settings.vga_type_word = static_cast<std::uint16_t>(*size);
      size_given = true;
    }
  }
  if (screen_given && environ_dir) return UsageError("--screen and --environ exclude each other");
  if (makes_picture && !kind_given) return UsageError(word + " needs --kind");
  if (size_given && settings.kind != AdapterKind::kVga) {
    return UsageError("--size applies to vga pictures only");
  }
  if (request.inputs.empty()) return UsageError("no input files");
  // Without --screen or --environ, the user's configuration or the
  // installed default, as the desktop plugins take it.
  const bool looked_up = command == Command::kPng && !screen_given && !environ_dir;
  if (looked_up) {
    environ_dir = integration::FindEnvironDirectory(integration::ConfigPlaces::FromEnvironment());
  }
  if (environ_dir) {
    std::string error;
    if (!ReadEnvironPar(*environ_dir, settings.machine, error)) {
      return UsageError((looked_up ? "" : "--environ: ") + error);
    }
  }
  if (colours) {
    settings.machine.foreground = static_cast<std::uint8_t>(colours->first);
    settings.machine.background = static_cast<std::uint8_t>(colours->second);
  }
  return parsed;
}

bool HasExtension(const fs::path& path, const char* extension) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == extension;
}

// Whether a file in a directory argument is an input of `command`.
bool IsInputOf(Command command, const fs::path& path) {
  const bool compressed = zorivan::IsCompressedName(path.filename().string());
  switch (command) {
    case Command::kInfo:
    case Command::kPng:
      return compressed || HasExtension(path, ".pic");
    case Command::kPic:
    case Command::kCmp:
      return HasExtension(path, ".png");
    case Command::kPack:
      return !compressed && HasExtension(path, ".pic");
    case Command::kUnpack:
      return compressed;
  }
  return false;
}

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// One file of the batch: its input, its output, and, when it failed before
// it started, why.
struct Job {
  std::string input;
  std::string output;
  std::optional<Outcome> failed;
};

// Expands the arguments: a directory to its inputs in name order, a mask
// that the shell left as it was (quoted, or matching nothing) by glob.
std::vector<Job> Expand(const Request& request) {
  std::vector<Job> jobs;
  for (const std::string& argument : request.inputs) {
    if (IsDirectory(argument)) {
      std::vector<std::string> names;
      std::error_code code;
      for (const fs::directory_entry& entry : fs::directory_iterator(argument, code)) {
        if (entry.is_regular_file(code) && IsInputOf(request.settings.command, entry.path())) {
          names.push_back(entry.path().string());
        }
      }
      std::sort(names.begin(), names.end());
      if (code) {
        jobs.push_back({argument, "", Outcome{false, "", "trazconv: " + argument + ": " +
                                                             code.message() + "\n"}});
      } else if (names.empty()) {
        jobs.push_back({argument, "", Outcome{false, "", "trazconv: " + argument +
                                                             ": no input files in it\n"}});
      }
      for (std::string& name : names) jobs.push_back({std::move(name), "", std::nullopt});
      continue;
    }
    struct stat status {};
    if (stat(argument.c_str(), &status) != 0 &&
        argument.find_first_of("*?[") != std::string::npos) {
      glob_t matches{};
      if (glob(argument.c_str(), 0, nullptr, &matches) == 0) {
        for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
          jobs.push_back({matches.gl_pathv[i], "", std::nullopt});
        }
      } else {
        jobs.push_back({argument, "", Outcome{false, "", "trazconv: " + argument +
                                                             ": no file matches\n"}});
      }
      globfree(&matches);
      continue;
    }
    jobs.push_back({argument, "", std::nullopt});
  }
  return jobs;
}

// Gives every job its output; false with a message when -o names no
// directory for several inputs.
bool AssignOutputs(const Request& request, std::vector<Job>& jobs, std::string& error) {
  const std::string extension = OutputExtension(request.settings.command);
  bool into_directory = false;
  if (request.output) {
    into_directory = jobs.size() > 1 || IsDirectory(*request.output) ||
                     request.output->ends_with('/');
    if (into_directory && !IsDirectory(*request.output)) {
      error = "trazconv: -o " + *request.output + ": no such directory\n";
      return false;
    }
  }
  std::map<std::string, std::string> taken;  // output -> the input that writes it
  for (Job& job : jobs) {
    if (job.failed) continue;
    const fs::path input(job.input);
    fs::path output;
    if (request.output && !into_directory) {
      output = *request.output;
    } else {
      const fs::path name = fs::path(input.filename()).replace_extension(extension);
      output = request.output ? fs::path(*request.output) / name : input.parent_path() / name;
    }
    job.output = output.string();
    const std::string key = output.lexically_normal().string();
    std::error_code code;
    if (key == input.lexically_normal().string() || fs::equivalent(input, output, code)) {
      job.failed = Outcome{false, "", "trazconv: " + job.input +
                                          ": the output would replace the input\n"};
    } else if (const auto [where, inserted] = taken.emplace(key, job.input); !inserted) {
      job.failed = Outcome{false, "", "trazconv: " + job.input + ": its output " + job.output +
                                          " is also the output of " + where->second + "\n"};
    }
  }
  return true;
}

// The progress bar on standard error: drawn over one line, cleared before
// any message is written and at the end.
class ProgressBar {
 public:
  ProgressBar(std::FILE* err, bool shown, std::size_t total)
      : err_(err), shown_(shown), total_(total) {}

  void Clear() {
    if (shown_ && drawn_) std::fputs("\r\x1b[K", err_);
    drawn_ = false;
  }
  void Draw(std::size_t done) {
    if (!shown_) return;
    const int filled = static_cast<int>(done * kProgressBarCells / std::max<std::size_t>(total_, 1));
    std::string bar = "\r[";
    for (int cell = 0; cell < kProgressBarCells; ++cell) bar += cell < filled ? '#' : '.';
    bar += "] " + std::to_string(done) + "/" + std::to_string(total_) + "\x1b[K";
    std::fputs(bar.c_str(), err_);
    std::fflush(err_);
    drawn_ = true;
  }

 private:
  std::FILE* err_ = nullptr;
  bool shown_ = false;
  std::size_t total_ = 0;
  bool drawn_ = false;
};

// Runs the jobs, on several threads for a large batch, and reports each
// outcome in input order as soon as it and those before it are done.
int RunJobs(const Settings& settings, std::vector<Job>& jobs, const Console& console) {
  std::vector<std::optional<Outcome>> outcomes(jobs.size());
  std::mutex mutex;
  std::condition_variable done;
  std::size_t next = 0;
  auto stopping = [&] { return console.stop != nullptr && console.stop->load(); };
  auto run_job = [&](std::size_t index) -> Outcome {
    if (jobs[index].failed) return *jobs[index].failed;
    if (stopping()) return {false, "", ""};
    return RunOne(settings, jobs[index].input, jobs[index].output);
  };
  auto work = [&] {
    for (;;) {
      std::size_t index = 0;
      {
        std::lock_guard lock(mutex);
        if (next == jobs.size()) return;
        index = next++;
      }
      Outcome outcome = run_job(index);
      {
        std::lock_guard lock(mutex);
        outcomes[index] = std::move(outcome);
      }
      done.notify_all();
    }
  };
  // A small batch, or a machine of one core, runs on this thread.
  const unsigned workers =
      jobs.size() >= kParallelFromFiles ? std::max(1u, console.threads) : 1u;
  std::vector<std::jthread> threads;
  if (workers > 1) {
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
  }

  ProgressBar bar(console.err, console.err_is_terminal && jobs.size() > kProgressAboveFiles,
                  jobs.size());
  bool any_failed = false;
  std::size_t skipped = 0;
  for (std::size_t index = 0; index < jobs.size(); ++index) {
    Outcome outcome;
    if (threads.empty()) {
      outcome = run_job(index);
    } else {
      std::unique_lock lock(mutex);
      done.wait(lock, [&] { return outcomes[index].has_value(); });
      outcome = std::move(*outcomes[index]);
    }
    if (!outcome.ok && outcome.err.empty()) ++skipped;
    any_failed = any_failed || !outcome.ok;
    if (!outcome.out.empty() || !outcome.err.empty()) {
      bar.Clear();
      std::fputs(outcome.out.c_str(), console.out);
      std::fflush(console.out);
      std::fputs(outcome.err.c_str(), console.err);
      std::fflush(console.err);
    }
    bar.Draw(index + 1);
  }
  bar.Clear();
  if (skipped > 0) {
    std::fprintf(console.err, "trazconv: interrupted: %zu of %zu files not done\n", skipped,
                 jobs.size());
    return kExitInterrupted;
  }
  return any_failed ? kExitFailed : kExitOk;
}

}  // namespace

int RunTrazconv(const std::vector<std::string>& arguments, const Console& console) {
  Parsed parsed = Parse(arguments);
  switch (parsed.what) {
    case Parsed::What::kHelp:
      std::fputs(kUsage, console.out);
      return kExitOk;
    case Parsed::What::kVersion:
      std::fprintf(console.out, "trazconv %s\n", PC_VERSION);
      return kExitOk;
    case Parsed::What::kUsageError:
      std::fprintf(console.err, "trazconv: %s\nTry 'trazconv --help'.\n", parsed.error.c_str());
      return kExitUsage;
    case Parsed::What::kRun:
      break;
  }
  std::vector<Job> jobs = Expand(parsed.request);
  std::string error;
  if (parsed.request.settings.command != Command::kInfo &&
      !AssignOutputs(parsed.request, jobs, error)) {
    std::fputs(error.c_str(), console.err);
    return kExitFailed;
  }
  return RunJobs(parsed.request.settings, jobs, console);
}

}  // namespace trazconv

/*
 * Turns a trazconv command line into a batch of file conversions and reports each one. RunTrazconv
 * calls Parse to check the arguments and build a Request, then Expand to turn directory and mask
 * arguments into one Job per file. For sheet, the jobs go to RunSheet. Otherwise AssignOutputs
 * gives each job its output path (it is skipped for info), and RunJobs runs the jobs and prints
 * their outcomes in input order. A job that fails early keeps its Outcome in Job::failed, and
 * every later step passes it through, so each argument is still reported. Parse errors exit with
 * 2, an -o that cannot hold the outputs exits with 1, and RunJobs picks 0, 1 or 130.
 */
#include "convert/trazconv.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <set>
#include <mutex>
#include <optional>
#include <thread>

#include "convert/commands.h"
#include "convert/host_file.h"
#include "convert/output_names.h"
#include "convert/progress.h"
#include "convert/sheet.h"
#include "integration/config/machine_config.h"
#include "picture/picture_format.h"
#include "platform/runtime/text_file.h"

#ifndef PC_VERSION
// This value is printed only by --version; a build that defines PC_VERSION replaces it.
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
// PaletteValue accepts --colours values from 0 to this, both ends included, so "63" passes and
// "64" is refused.
constexpr int kHighestPaletteValue = 63;  // 6-bit rgbRGB
// --columns takes a number from 1 to this, and --width takes a number from 1 to kMostThumbWidthPx.
constexpr int kMostSheetColumns = 1000;
constexpr int kMostThumbWidthPx = 4096;

// These are the exit statuses RunTrazconv returns, the ones its header lists.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// The command line once read.
struct Request {
  Settings settings;
  std::vector<std::string> inputs;
  // AssignOutputs decides whether -o names a directory or a single output file.
  std::optional<std::string> output;         // -o
  std::optional<std::string> name_template;  // --name
  SheetOptions sheet;                        // sheet: the grid, order, labels
};

// Only what tells the outcome: request is meaningful for kRun, and error for kUsageError.
struct Parsed {
  enum class What { kRun, kHelp, kVersion, kUsageError } what = What::kRun;
  Request request;
  std::string error;
};

// The name is compared exactly with zorivan::KindName of each of the four kinds; any other
// spelling gives nullopt.
std::optional<AdapterKind> KindNamed(const std::string& name) {
  for (AdapterKind kind :
       {AdapterKind::kHercules, AdapterKind::kCga, AdapterKind::kEga, AdapterKind::kVga}) {
    if (name == zorivan::KindName(kind)) return kind;
  }
  return std::nullopt;
}

// For example "14" gives 14, while "64", "-1" and anything ParseInteger rejects give nullopt.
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

// The arguments are read once, from left to right, and the first error found is returned at once.
// A --help or --version only counts if it comes before any bad option. Checks that involve more
// than one option run after the loop, in a fixed order: pic with neither --kind nor inputs reports
// the missing --kind first.
Parsed Parse(const std::vector<std::string>& arguments) {
  Parsed parsed;
  if (arguments.empty()) return UsageError("no command given");
  const std::string& word = arguments[0];
  // These are handled before the command lookup, so --help and --version work with no command at
  // all.
  if (word == "--help" || word == "-h") return {Parsed::What::kHelp, {}, ""};
  if (word == "--version") return {Parsed::What::kVersion, {}, ""};
  const std::map<std::string, Command> commands = {
      {"info", Command::kInfo}, {"png", Command::kPng},   {"pic", Command::kPic},
      {"cmp", Command::kCmp},   {"pack", Command::kPack}, {"unpack", Command::kUnpack},
      {"sheet", Command::kSheet}};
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
  // This holds --environ, or later the directory found by the lookup for png and sheet.
  std::optional<std::string> environ_dir;
  // The colours are applied only after environ.par has been read, so --colours overrides the
  // colour lines of environ.par.
  std::optional<std::pair<int, int>> colours;
  bool options_end = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // An argument is an input when it comes after --, when it is a single character (so "-" alone
    // is an input), or when it does not start with '-'.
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
    // Only long options may carry "=value". For example "--kind=vga" splits into --kind and vga,
    // but "-o=x" stays whole and is reported as an unknown option.
    std::optional<std::string> inline_value;
    if (const std::size_t equals = argument.find('='); argument.starts_with("--") &&
                                                       equals != std::string::npos) {
      inline_value = argument.substr(equals + 1);
      argument.resize(equals);
    }
    // This takes the inline value, or else the next argument, moving i past it so it is not read
    // as an input. A next argument that starts with '-' is still taken as the value.
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    const bool takes_value = argument == "-o" || argument == "--screen" ||
                             argument == "--environ" || argument == "--colours" ||
                             argument == "--colors" || argument == "--kind" ||
                             argument == "--size" || argument == "--name" ||
                             argument == "--columns" || argument == "--width" ||
                             argument == "--page" || argument == "--order" || argument == "--font";
    const bool flag = argument == "--force" || argument == "--json" || argument == "--aspect" ||
                      argument == "--skip-existing" || argument == "--kinds";
    const bool sheet_option = argument == "--columns" || argument == "--width" ||
                              argument == "--page" || argument == "--order" ||
                              argument == "--font" || argument == "--kinds";
    const bool machine_option = argument == "--screen" || argument == "--environ" ||
                                argument == "--colours" || argument == "--colors";
    if (!takes_value && !flag) return UsageError("unknown option \"" + argument + "\"");
    if (flag && inline_value) return UsageError(argument + " takes no value");
    // This checks whether the option applies to the command. For example, --json with png gives
    // false, and the error "--json does not apply to png". The last branch leaves --aspect to png
    // alone. The check runs before the value is read, so an option that does not apply is reported
    // even when its value is missing.
    const bool fits =
        argument == "-o" || argument == "--force" ? writes
        : argument == "--name" || argument == "--skip-existing"
            ? writes && command != Command::kSheet
        : argument == "--json"                         ? command == Command::kInfo
        : argument == "--kind" || argument == "--size" ? makes_picture
        : sheet_option                                 ? command == Command::kSheet
        : machine_option ? command == Command::kPng || command == Command::kSheet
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
      settings.output.force = true;
    } else if (argument == "--skip-existing") {
      settings.skip_existing = true;
    } else if (argument == "--name") {
      std::string error;
      if (!CheckNameTemplate(*given, error)) return UsageError("--name \"" + *given + "\": " + error);
      request.name_template = *given;
    } else if (argument == "--json") {
      settings.json = true;
    } else if (argument == "--columns" || argument == "--width") {
      const std::optional<std::int32_t> number = pc::ParseInteger(*given);
      const int most = argument == "--columns" ? kMostSheetColumns : kMostThumbWidthPx;
      // For example, "--columns 0" and "--width 4097" are refused with the allowed range in the
      // message.
      if (!number || *number < 1 || *number > most) {
        return UsageError(argument + ": \"" + *given + "\" is not a number from 1 to " +
                          std::to_string(most));
      }
      (argument == "--columns" ? request.sheet.grid.columns : request.sheet.grid.thumb_width) =
          *number;
    } else if (argument == "--page") {
      std::string error;
      if (!ParsePageSize(*given, request.sheet.grid.page_width, request.sheet.grid.page_height,
                         error)) {
        return UsageError("--page: " + error);
      }
      request.sheet.grid.page_given = true;
    } else if (argument == "--order") {
      if (*given == "name") {
        request.sheet.order = SheetOrder::kName;
      } else if (*given == "date") {
        request.sheet.order = SheetOrder::kDate;
      } else if (*given == "given") {
        request.sheet.order = SheetOrder::kGiven;
      } else {
        return UsageError("--order: \"" + *given + "\" is none of name, date, given");
      }
    } else if (argument == "--font") {
      request.sheet.font_path = *given;
    } else if (argument == "--kinds") {
      request.sheet.kinds = true;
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
      // For example "14,1" gives 14 for set pixels and 1 for clear ones. Without a comma both
      // sides are nullopt, and the value is refused.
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
      // Only these three values are accepted.
      if (!size || (*size != 38399 && *size != 38500 && *size != 38559)) {
        return UsageError("--size: \"" + *given + "\" is none of 38399, 38500, 38559");
      }
      settings.vga_type_word = static_cast<std::uint16_t>(*size);
      size_given = true;
    }
  }
  if (screen_given && environ_dir) return UsageError("--screen and --environ exclude each other");
  if (settings.output.force && settings.skip_existing) {
    return UsageError("--force and --skip-existing exclude each other");
  }
  if (makes_picture && !kind_given) return UsageError(word + " needs --kind");
  if (command == Command::kSheet) {
    // LayOutSheet works on a copy, with the label lines that --kinds implies. Whatever it fills in
    // is dropped, and request.sheet keeps only what the user gave.
    SheetRequest grid = request.sheet.grid;
    grid.label_lines = request.sheet.kinds ? 2 : 1;
    std::string error;
    if (!LayOutSheet(grid, error)) return UsageError(error);
  }
  // --size fits only pic and cmp, and those already need --kind, so settings.kind here is the kind
  // the user gave.
  if (size_given && settings.kind != AdapterKind::kVga) {
    return UsageError("--size applies to vga pictures only");
  }
  if (request.inputs.empty()) return UsageError("no input files");
  // Without --screen or --environ, the user's configuration or the
  // installed default, as the desktop plugins take it.
  const bool looked_up =
      (command == Command::kPng || command == Command::kSheet) && !screen_given && !environ_dir;
  if (looked_up) {
    environ_dir = integration::FindEnvironDirectory(integration::ConfigPlaces::FromEnvironment());
  }
  if (environ_dir) {
    std::string error;
    if (!ReadEnvironPar(*environ_dir, settings.machine, error)) {
      return UsageError((looked_up ? "" : "--environ: ") + error);
    }
  }
  // These override the foreground and background that ReadEnvironPar may have set.
  if (colours) {
    settings.machine.foreground = static_cast<std::uint8_t>(colours->first);
    settings.machine.background = static_cast<std::uint8_t>(colours->second);
  }
  return parsed;
}

// The extension is lowercased before comparing, so "PLOT.PIC" matches ".pic". `extension` must be
// lowercase and include its dot.
bool HasExtension(const fs::path& path, const char* extension) {
  std::string ext(NameParts(path.string()).extension);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == extension;
}

// Whether a file in a directory argument is an input of `command`.
bool IsInputOf(Command command, const fs::path& path) {
  const bool compressed = IsCompressedPath(path.string());
  switch (command) {
    case Command::kInfo:
    case Command::kPng:
    case Command::kSheet:
      return compressed || HasExtension(path, ".pic");
    case Command::kPic:
    case Command::kCmp:
      return HasExtension(path, ".png");
    case Command::kPack:
      return !compressed && HasExtension(path, ".pic");
    case Command::kUnpack:
      return compressed;
  }
  // This is reached only for a value outside the listed commands.
  return false;
}

// stat follows links, so a link to a directory counts as a directory.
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

// A job built here has an empty output. AssignOutputs skips it, and RunJobs reports its stored
// failure.
Job FailedJob(const std::string& argument, const std::string& reason) {
  return {argument, "", Failure(argument, reason)};
}

// Expands the arguments: a directory to its inputs in name order, a mask
// that the shell left as it was (quoted, or matching nothing) by glob.
std::vector<Job> Expand(const Request& request) {
  std::vector<Job> jobs;
  for (const std::string& argument : request.inputs) {
    if (IsDirectory(argument)) {
      std::vector<std::string> names;
      std::error_code code;
      for (const fs::directory_entry& entry : fs::directory_iterator(argument, code)) {
        // Anything but a directory whose name fits: a FIFO or a device so
        // named is reported and passed over when it is read.
        if (!entry.is_directory(code) && IsInputOf(request.settings.command, entry.path())) {
          names.push_back(entry.path().string());
        }
      }
      std::sort(names.begin(), names.end());
      if (code) {
        jobs.push_back(FailedJob(argument, code.message()));
      } else if (names.empty()) {
        jobs.push_back(FailedJob(argument, "no input files in it"));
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
        jobs.push_back(FailedJob(argument, "no file matches"));
      }
      globfree(&matches);
      continue;
    }
    jobs.push_back({argument, "", std::nullopt});
  }
  return jobs;
}

// For example {a, b, c} gives "a, b and c", {a, b} gives "a and b", and an empty list gives "".
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return text;
}

// ext drops the leading dot, so "plot.cmp" gives stem "plot" and ext "cmp". The caller supplies
// the 1-based index. kind is left for InputKind to fill in.
NameFields FieldsOf(const std::string& input, std::size_t index) {
  const FileName parts = NameParts(input);
  NameFields fields;
  fields.stem = parts.stem;
  fields.ext = parts.extension.empty() ? "" : std::string(parts.extension.substr(1));
  fields.index = index;
  return fields;
}

// A --name that gives `inputs` (which share an output) names of their own:
// by extension, else by kind, else by index.
std::string SeparatingTemplate(const Settings& settings, const std::vector<Job>& jobs,
                               const std::vector<std::size_t>& inputs) {
  const std::string extension = OutputExtension(settings.command);
  for (const char* field : {"{ext}", "{kind}"}) {
    const std::string candidate = std::string("{stem}-") + field + extension;
    std::set<std::string> names;
    for (std::size_t i : inputs) {
      NameFields fields = FieldsOf(jobs[i].input, i + 1);
      std::string error;
      if (field == std::string("{kind}") && !InputKind(settings, jobs[i].input, fields.kind, error)) {
        break;
      }
      names.insert(ExpandNameTemplate(candidate, fields));
    }
    if (names.size() == inputs.size()) return candidate;
  }
  return "{stem}-{index}" + extension;
}

// Gives every job its output, refusing a job whose output would replace an
// input, and the jobs that would write one output (only those that would
// succeed: a partner that fails anyway fails for its own reason and blocks
// nothing). False with a message when -o cannot hold the outputs.
bool AssignOutputs(const Request& request, std::vector<Job>& jobs, std::string& error) {
  const Settings& settings = request.settings;
  const Command command = settings.command;
  const std::string extension = OutputExtension(command);
  bool into_directory = false;
  if (request.output) {
    const std::string& out = *request.output;
    const bool is_directory = IsDirectory(out);
    // jobs.size() counts jobs that already failed. So two arguments, one of them a missing file,
    // still make -o a directory.
    into_directory = jobs.size() > 1 || is_directory || out.ends_with('/');
    if (into_directory && !is_directory) {
      struct stat status {};
      const std::string several =
          "with " + std::to_string(jobs.size()) + " inputs, -o names the directory of their outputs";
      // lstat shows what -o actually is, such as a link or a regular file, for the error message.
      if (jobs.size() > 1 && lstat(out.c_str(), &status) == 0) {
        error = "trazconv: -o " + out + " is " + FileTypePhrase(status.st_mode) +
                ", not a directory: " + several + "\n";
      } else {
        error = "trazconv: -o " + out + ": no such directory" +
                (jobs.size() > 1 ? " (" + several + ")" : std::string()) + "\n";
      }
      return false;
    }
    if (!into_directory && request.name_template) {
      error = "trazconv: --name does not apply when -o names the output file\n";
      return false;
    }
  }
  const bool compressed_output = command == Command::kCmp || command == Command::kPack;
  const bool picture_output = compressed_output || command == Command::kPic ||
                              command == Command::kUnpack;
  std::set<std::string> input_keys;
  for (const Job& job : jobs) input_keys.insert(fs::path(job.input).lexically_normal().string());

  // index counts only jobs that did not fail in Expand, so {index} numbers those from 1. Jobs
  // refused below still use up a number.
  std::size_t index = 0;
  for (Job& job : jobs) {
    if (job.failed) continue;
    ++index;
    // The cause first: a raw file given to unpack is that, whatever its
    // output would be.
    if (command == Command::kUnpack && !IsCompressedPath(job.input)) {
      job.failed = Failure(job.input, "not a compressed file (its name does not end in .cmp)");
      continue;
    }
    if (command == Command::kPack && IsCompressedPath(job.input)) {
      job.failed = Failure(job.input, "already compressed (its name ends in .cmp)");
      continue;
    }
    const fs::path input(job.input);
    fs::path output;
    if (request.output && !into_directory) {
      output = *request.output;
    } else {
      std::string name;
      if (request.name_template) {
        NameFields fields = FieldsOf(job.input, index);
        std::string reason;
        if (UsesKind(*request.name_template) &&
            !InputKind(settings, job.input, fields.kind, reason)) {
          job.failed = Failure(job.input, reason);
          continue;
        }
        name = ExpandNameTemplate(*request.name_template, fields);
        // A name of "." or ".." would make the output path a directory.
        if (name == "." || name == "..") {
          job.failed = Failure(job.input, "--name gives \"" + name + "\", which names no file");
          continue;
        }
      } else {
        name = std::string(NameParts(job.input).stem) + extension;
      }
      // Without -o the output goes beside the input. For "a.pic" the parent path is empty, so the
      // output is just "a.png".
      output = (request.output ? fs::path(*request.output) : input.parent_path()) / name;
    }
    job.output = output.string();
    // The output name must agree with the command: cmp and pack must write a name ending in .cmp,
    // and pic and unpack must not. For example "pack -o x.pic a.pic" is refused.
    if (picture_output && IsCompressedPath(job.output) != compressed_output) {
      job.failed = Failure(
          job.input, compressed_output
                         ? "its output " + job.output +
                               " would be compressed, but the viewer reads a name that does not "
                               "end in .cmp as raw"
                         : "its output " + job.output +
                               " would be raw, but the viewer reads a name ending in .cmp as "
                               "compressed");
      continue;
    }
    const std::string key = output.lexically_normal().string();
    std::error_code code;
    // The lexical comparison catches the same path written in two ways, such as "./a.pic" and
    // "a.pic". fs::equivalent catches links to an existing input. Its error code is ignored,
    // because an output that does not exist yet is not equivalent to anything.
    if (key == input.lexically_normal().string() || fs::equivalent(input, output, code)) {
      job.failed = Failure(job.input, "the output would replace the input");
    } else if (input_keys.contains(key)) {
      job.failed = Failure(job.input, "its output " + job.output + " is an input of this batch");
    }
  }

  // Outputs are grouped by their normalised path, so "d/a.png" and "d/./a.png" end up in one
  // group.
  std::map<std::string, std::vector<std::size_t>> by_output;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].failed) by_output[fs::path(jobs[i].output).lexically_normal().string()].push_back(i);
  }
  for (const auto& [key, sharing] : by_output) {
    if (sharing.size() < 2) continue;
    // Only inputs that would succeed compete for the name.
    Settings trial = settings;
    trial.dry_run = true;
    std::vector<std::size_t> good;
    for (std::size_t i : sharing) {
      Outcome outcome = RunOne(trial, jobs[i].input, jobs[i].output);
      if (outcome.ok) {
        good.push_back(i);
      } else {
        jobs[i].failed = std::move(outcome);
      }
    }
    // If only one input would succeed, it keeps the output.
    if (good.size() < 2) continue;
    const std::string separating = SeparatingTemplate(settings, jobs, good);
    // Every input that would succeed is refused. Its message names the others and a --name that
    // separates them, so none of them writes.
    for (std::size_t i : good) {
      std::vector<std::string> others;
      for (std::size_t j : good) {
        if (j != i) others.push_back(jobs[j].input);
      }
      jobs[i].failed = Failure(jobs[i].input, "its output " + jobs[i].output +
                                                  " is also the output of " + Joined(others) +
                                                  (good.size() == 2 ? "; neither is written"
                                                                     : "; none is written") +
                                                  " (--name '" + separating + "' separates them)");
    }
  }
  return true;
}

// Runs the jobs, on several threads for a large batch, and reports each
// outcome in input order as soon as it and those before it are done.
int RunJobs(const Settings& settings, std::vector<Job>& jobs, const Console& console) {
  std::vector<std::optional<Outcome>> outcomes(jobs.size());
  std::mutex mutex;
  std::condition_variable done;
  std::size_t next = 0;
  auto stopping = [&] { return console.stop != nullptr && console.stop->load(); };
  auto run_job = [&](std::size_t index) -> Outcome {
    const Job& job = jobs[index];
    Outcome outcome;
    // A failure found before the run is reported even when a stop has been requested.
    if (job.failed) {
      outcome = *job.failed;
    } else if (stopping()) {
      // Every field here is false or empty. ok is therefore false and err is empty, which the loop
      // below counts as not done.
      return {false, false, "", "", ""};
    } else if (struct stat status {};
               settings.skip_existing && lstat(job.output.c_str(), &status) == 0) {
      return {true, true, "", "", ""};
    } else {
      outcome = RunOne(settings, job.input, job.output);
    }
    // info --json: one object an input, an error object for one that failed.
    if (settings.json && !outcome.ok && outcome.out.empty()) {
      outcome.out = JsonError(job.input, outcome.reason);
    }
    return outcome;
  };
  // The index is claimed and the outcome stored under the lock. notify_all runs after the lock is
  // released, and it wakes every waiter because the main thread may be waiting for a different
  // index.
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
  // These threads are declared after the mutex, the condition variable and `outcomes`. They are
  // therefore destroyed first, and each jthread joins its worker before the shared state goes
  // away.
  std::vector<std::jthread> threads;
  if (workers > 1) {
    for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
  }

  ProgressBar bar(console.err, console.err_is_terminal && jobs.size() > kProgressAboveFiles,
                  jobs.size());
  bool any_failed = false;
  std::size_t not_done = 0;
  std::size_t kept = 0;
  for (std::size_t index = 0; index < jobs.size(); ++index) {
    Outcome outcome;
    // With no threads, each job runs here, in order, between reports.
    if (threads.empty()) {
      outcome = run_job(index);
    } else {
      std::unique_lock lock(mutex);
      // Later outcomes may already be stored; they wait in `outcomes` until their turn.
      done.wait(lock, [&] { return outcomes[index].has_value(); });
      outcome = std::move(*outcomes[index]);
    }
    // Only the stop outcome fails without an error text, so these are the files that were not
    // started.
    if (!outcome.ok && outcome.err.empty()) ++not_done;
    if (outcome.skipped) ++kept;
    any_failed = any_failed || !outcome.ok;
    if (!outcome.out.empty() || !outcome.err.empty()) {
      // The bar is cleared before printing so no message is drawn over it. out is flushed before
      // err so the two streams stay in order on one terminal.
      bar.Clear();
      std::fputs(outcome.out.c_str(), console.out);
      std::fflush(console.out);
      std::fputs(outcome.err.c_str(), console.err);
      std::fflush(console.err);
    }
    bar.Draw(index + 1);
  }
  bar.Clear();
  if (kept > 0) {
    std::fprintf(console.err, "trazconv: %zu of %zu outputs existed and were kept (--skip-existing)\n",
                 kept, jobs.size());
  }
  // An interruption outweighs failures: the exit status is 130 even when some files also failed.
  if (not_done > 0) {
    std::fprintf(console.err, "trazconv: interrupted: %zu of %zu files not done\n", not_done,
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
  // The Console's output settings are copied into the Settings before any job runs or any trial
  // run is made.
  parsed.request.settings.output.unnamed_temporary = console.unnamed_temporary;
  parsed.request.settings.output.before_naming = console.before_naming;
  std::vector<Job> jobs = Expand(parsed.request);
  // sheet skips AssignOutputs and RunJobs. The failures from Expand go to RunSheet with their
  // inputs.
  if (parsed.request.settings.command == Command::kSheet) {
    std::vector<SheetInput> inputs;
    for (Job& job : jobs) inputs.push_back({std::move(job.input), std::move(job.failed)});
    return RunSheet(parsed.request.settings, parsed.request.sheet, std::move(inputs),
                    parsed.request.output, console);
  }
  std::string error;
  // info writes nothing, so its jobs get no outputs and run with empty output paths.
  if (parsed.request.settings.command != Command::kInfo &&
      !AssignOutputs(parsed.request, jobs, error)) {
    std::fputs(error.c_str(), console.err);
    return kExitFailed;
  }
  return RunJobs(parsed.request.settings, jobs, console);
}

}  // namespace trazconv

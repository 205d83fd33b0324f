// `cmake --install` into a temporary DESTDIR: every file in its place, the
// installed programs work from there, and the desktop entry and MIME types
// are what desktops accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "packaging/shell.h"

namespace packaging_test {
namespace {

namespace fs = std::filesystem;

// Installs the build tree with `prefix` under `destdir`.
// Installs the build tree with `prefix`, under `destdir` unless it is empty.
ShellResult Install(const fs::path& destdir, const std::string& prefix) {
  // DESTDIR is put before every installed path, while the prefix stays what the programs see. With
  // destdir /tmp/d and prefix /usr, zorivan lands at /tmp/d/usr/bin/zorivan. An empty destdir
  // installs straight into the prefix, as OpenerTest needs.
  return Sh((destdir.empty() ? "" : "DESTDIR=" + Quote(destdir.string()) + " ") +
            "cmake --install " + Quote(PC_BINARY_DIR) + " --prefix " + Quote(prefix));
}

// The words of a desktop entry's Exec value, unquoted as the desktop entry
// rules say (string escapes, then quoting).
std::vector<std::string> ExecWords(const std::string& value) {
  // The first pass handles only the string escape "\\" -> "\". Every other backslash pair is left
  // for the quoting pass.
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') {
      unescaped += '\\';
      ++i;
    } else {
      unescaped += value[i];
    }
  }
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  // The second pass splits at unquoted blanks. "%%" gives a literal %, and inside quotes a
  // backslash takes the next character as it is. A quote mark switches quoting without being kept,
  // but it marks a word, so "" still counts as an empty word. Example: env "a b" %F -> [env] [a b]
  // [%F].
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
      word += unescaped[++i];
      in_word = true;
    } else if (quoted && c == '\\' && i + 1 < unescaped.size()) {
      word += unescaped[++i];
    } else if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The value of `key` in the desktop entry at `path`, empty when missing.
std::string DesktopValue(const fs::path& path, const std::string& key) {
  const std::string text = Slurp(path);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // A prefix test on whole lines: the first line beginning with key= wins, whatever group it is
    // in. TryExec= never matches "Exec" because the match starts at the line's start. The value
    // comes back untrimmed.
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    // On a last line without a newline, end is text.size(), so start passes the end and the loop
    // stops.
    start = end + 1;
  }
  return "";
}

// Paths are relative to DESTDIR for the /usr prefix, and the test compares the whole set. A file
// the install adds or drops must be changed here too.
std::set<std::string> ExpectedFiles() {
  std::set<std::string> files = {
      "usr/bin/zorivan",
      "usr/bin/korblane",
      "usr/share/man/man1/zorivan.1.gz",
      "usr/share/man/man1/korblane.1.gz",
      "usr/share/man/man5/zorivan-scripts.5.gz",
      "usr/share/applications/zorivan.desktop",
      "usr/libexec/zorivan/open",
      "usr/share/mime/packages/zorivan.xml",
      "usr/share/icons/hicolor/scalable/apps/zorivan.svg",
      "usr/share/bash-completion/completions/zorivan",
      "usr/share/bash-completion/completions/korblane",
      "usr/share/zorivan/environ.par",
      "usr/share/doc/zorivan/README.md",
      "usr/share/doc/zorivan/copyright",
      "usr/share/doc/zorivan/changelog.gz",
  };
  if (PC_HAS_TRAZCONV) {
    files.insert("usr/bin/trazconv");
    files.insert("usr/share/man/man1/trazconv.1.gz");
    files.insert("usr/share/bash-completion/completions/trazconv");
  }
  // The desktop plugins, and the copyright and changelog of each package.
  std::vector<std::string> packages = {"zorivan-common"};
  if (PC_HAS_PIXBUF_LOADER) {
    const std::string loaders = std::string("usr/") + PC_PIXBUF_MODULE_DIR;
    files.insert(loaders + "/libpixbufloader-traz-pic.so");
    files.insert(loaders + "/libpixbufloader-traz-cmp.so");
    files.insert("usr/share/thumbnailers/zorivan.thumbnailer");
    packages.push_back("zorivan-gdk-pixbuf-loader");
  }
  // Each character of PC_QT_MAJORS is one Qt major: "56" expects the qt5 and qt6 plugins and their
  // packages' docs.
  for (const char major : std::string(PC_QT_MAJORS)) {
    files.insert(std::string("usr/") + PC_ARCH_LIB_DIR + "/qt" + major +
                 "/plugins/imageformats/libqtraz.so");
    packages.push_back(std::string("zorivan-qt") + major + "-imageformats");
  }
  for (const std::string& package : packages) {
    files.insert("usr/share/doc/" + package + "/copyright");
    files.insert("usr/share/doc/" + package + "/changelog.gz");
  }
  const fs::path samples = fs::path(PC_SOURCE_DIR) / "samples";
  // Every file under samples, in its subfolders as well, is expected under the doc folder by the
  // same relative path.
  for (const std::string& sample : FilesUnder(samples)) {
    files.insert("usr/share/doc/zorivan/samples/" + sample);
  }
  return files;
}

class InstallTest : public ::testing::Test {
 protected:
  // Each test installs again into its own destdir_. A failed install stops the test before it
  // looks at anything.
  void SetUp() override {
    const ShellResult install = Install(destdir_.path(), "/usr");
    ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  }

  fs::path Installed(const std::string& relative) const { return destdir_.path() / relative; }

  // Runs an installed zorivan headless in `cwd` with a key script.
  ShellResult RunZorivan(const fs::path& cwd, const std::vector<std::string>& arguments,
                         const std::string& script) const {
    // The keys file lands inside destdir_, so it would show up in FilesUnder(destdir_).
    // EveryFileInItsPlace therefore must not run zorivan first.
    const fs::path keys = destdir_.path() / "keys";
    std::ofstream(keys) << script;
    std::string command = "cd " + Quote(cwd.string()) +
                          " && PC_DISPLAY=headless PC_KEYS=" + Quote(keys.string()) + " " +
                          Quote(Installed("usr/bin/zorivan").string());
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    return Sh(command);
  }

  TempDir destdir_;
};

TEST_F(InstallTest, EveryFileInItsPlace_AndNothingElse) {
  EXPECT_EQ(FilesUnder(destdir_.path()), ExpectedFiles());
  // The mask keeps only the three exec bits, and all three must be set.
  const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  for (const char* program : {"bin/zorivan", "bin/korblane", "libexec/zorivan/open"}) {
    EXPECT_EQ(fs::status(Installed(std::string("usr/") + program)).permissions() & exec, exec)
        << program;
  }
}

TEST_F(InstallTest, InstalledFilesAreTheBuiltAndTheSourceOnes) {
  const fs::path man = fs::path(PC_BINARY_DIR) / "man";
  EXPECT_EQ(Slurp(Installed("usr/share/man/man1/zorivan.1.gz")), Slurp(man / "zorivan.1.gz"));
  EXPECT_EQ(Slurp(Installed("usr/share/man/man5/zorivan-scripts.5.gz")),
            Slurp(man / "zorivan-scripts.5.gz"));
  EXPECT_EQ(Slurp(Installed("usr/share/zorivan/environ.par")),
            Slurp(fs::path(PC_SOURCE_DIR) / "samples/environ.par"));
  EXPECT_EQ(Slurp(Installed("usr/share/doc/zorivan/samples/movie/frame07.cmp")),
            Slurp(fs::path(PC_SOURCE_DIR) / "samples/movie/frame07.cmp"));
}

TEST_F(InstallTest, InstalledZorivan_RunsHeadlessOnTheInstalledSamples) {
  const ShellResult run = RunZorivan(Installed("usr/share/doc/zorivan/samples"), {"."}, "dump q");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> expected = {"CGA.PIC", "EGA.PIC", "VGA.PIC",
                                             "CGA.CMP", "EGA.CMP", "VGA.CMP"};
  for (std::size_t slot = 0; slot < expected.size(); ++slot) {
    // Slots 1 to 9 read "F 1" with a blank and slot 10 reads "F10", keeping the label three
    // characters wide. The search starts at a newline so that only a row's start matches.
    const std::string label = std::string(slot < 9 ? "F " : "F") + std::to_string(slot + 1);
    const std::string row = label + "    C:\\";
    const std::size_t at = run.out.find("\n" + row);
    ASSERT_NE(at, std::string::npos) << label << "\n" << run.out;
    // On the last line, end is npos, and substr then takes the rest of the output.
    const std::size_t end = run.out.find('\n', at + 1);
    const std::string line = run.out.substr(at + 1, end - at - 1);
    EXPECT_TRUE(line.ends_with("\\SAMPLES\\" + expected[slot])) << line;
  }
}

// What Debian's gdk-pixbuf trigger does after the package is installed: a
// real gdk-pixbuf-query-loaders run over the installed loader folder finds
// both formats, and the thumbnailer entry's command makes a thumbnail with
// that cache.
TEST_F(InstallTest, PixbufLoader_FoundByQueryLoadersOverTheInstalledTree_AndThumbnails) {
  if (!PC_HAS_PIXBUF_LOADER) GTEST_SKIP() << "no gdk-pixbuf loader in this build";
  const fs::path loaders = Installed(std::string("usr/") + PC_PIXBUF_MODULE_DIR);
  const fs::path cache = destdir_.path() / "loaders.cache";
  // Our sanitized modules in programs that are not: their runtime goes first.
  const std::string preload =
      std::string(PC_SANITIZER_PRELOAD).empty()
          ? ""
          : std::string("LD_PRELOAD=") + PC_SANITIZER_PRELOAD +
                " ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 ";
  // The module folder points the query at the installed loaders only, so the cache lists nothing
  // but them. The cache is stdout sent to a file.
  const ShellResult query = Sh(preload + "GDK_PIXBUF_MODULEDIR=" + Quote(loaders.string()) + " " +
                               PC_GDK_PIXBUF_QUERY_LOADERS + " > " + Quote(cache.string()));
  ASSERT_EQ(query.exit_code, 0) << query.err;
  const std::string listed = Slurp(cache);
  // Each entry is matched as whole lines: name, flags 4, module, description and licence, then the
  // line of its MIME types.
  for (const char* line :
       {"\n\"traz-pic\" 4 \"gdk-pixbuf\" \"TRAZ raw picture\" \"MIT\"\n\"image/x-traz-pic\" \"\"\n",
        "\n\"traz-cmp\" 4 \"gdk-pixbuf\" \"TRAZ compressed picture\" \"MIT\"\n\"image/x-traz-cmp\" \"\"\n"}) {
    EXPECT_NE(listed.find(line), std::string::npos) << line << listed;
  }

  // The thumbnailer entry, as a file manager reads and runs it, with the
  // installed MIME types and default configuration.
  const std::string entry = Slurp(Installed("usr/share/thumbnailers/zorivan.thumbnailer"));
  EXPECT_NE(entry.find("\nMimeType=image/x-traz-pic;image/x-traz-cmp;\n"), std::string::npos);
  const std::string exec_line = "\nExec=";
  const std::size_t at = entry.find(exec_line);
  ASSERT_NE(at, std::string::npos) << entry;
  std::string exec = entry.substr(at + exec_line.size());
  exec = exec.substr(0, exec.find('\n'));
  const fs::path picture = destdir_.path() / "plot.cmp";
  fs::copy_file(Installed("usr/share/doc/zorivan/samples/vga.cmp"), picture);
  const fs::path thumbnail = destdir_.path() / "thumbnail.png";
  // %s, %u and %o stand for size, input URI and output path. Only the first of each is replaced,
  // and each must appear: a find of npos makes replace throw std::out_of_range.
  for (const auto& [code, value] :
       {std::pair<std::string, std::string>{"%s", "128"}, {"%u", Quote("file://" + picture.string())},
        {"%o", Quote(thumbnail.string())}}) {
    exec.replace(exec.find(code), code.size(), value);
  }
  const fs::path share = Installed("usr/share");
  // The MIME cache is built in the installed tree, which the run then sees through XDG_DATA_DIRS
  // alone.
  const ShellResult update = Sh("update-mime-database " + Quote((share / "mime").string()));
  ASSERT_EQ(update.exit_code, 0) << update.err;
  const ShellResult run = Sh(preload + "GDK_PIXBUF_MODULE_FILE=" + Quote(cache.string()) +
                             " XDG_DATA_DIRS=" + Quote(share.string()) + " XDG_CONFIG_HOME=" +
                             Quote((destdir_.path() / "config").string()) + " " + exec);
  ASSERT_EQ(run.exit_code, 0) << exec << "\n" << run.out << run.err;
  // A PNG's size is in its header chunk: width and height, 4 bytes each, big-endian.
  const std::string png = Slurp(thumbnail);
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Reads 4 big-endian bytes. After the 8-byte signature and the IHDR chunk's length and type,
  // width sits at byte 16 and height at 20.
  auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  // Scaling keeps 4:3: 480 * 128 / 640 = 96.
  EXPECT_EQ(word(16), 128u);  // 640 x 480 scaled to fit 128
  EXPECT_EQ(word(20), 96u);
}

TEST_F(InstallTest, DesktopEntry_StartsTheOpenerInAWindow) {
  const fs::path entry = Installed("usr/share/applications/zorivan.desktop");
  // words[2] is the opener, between the env and PC_DISPLAY words and the %F that stands for the
  // files.
  const std::vector<std::string> words = ExecWords(DesktopValue(entry, "Exec"));
  EXPECT_EQ(words, (std::vector<std::string>{"env", "PC_DISPLAY=window",
                                             "/usr/libexec/zorivan/open", "%F"}))
      << DesktopValue(entry, "Exec");
  EXPECT_EQ(DesktopValue(entry, "Terminal"), "false");
  // The opener must start the installed program with the shared configuration folder and pass on
  // every argument unchanged.
  const std::string opener = Slurp(Installed("usr/libexec/zorivan/open"));
  EXPECT_NE(opener.find("exec '/usr/bin/zorivan' '/usr/share/zorivan' \"$@\""), std::string::npos)
      << opener;
}

TEST_F(InstallTest, DesktopEntry_PassesTheValidator) {
  const ShellResult check =
      Sh("desktop-file-validate " + Quote(Installed("usr/share/applications/zorivan.desktop")));
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  // An empty output means no warnings or hints either, not just an exit code of 0.
  EXPECT_EQ(check.out + check.err, "");
}

// What a file manager does with a double-click, against the installed MIME
// and desktop databases only: a picture file gets its type by its extension
// (in any case), and ZORIVAN's desktop entry is the default application.
TEST_F(InstallTest, MimeTypes_PictureFilesOpenWithZorivan) {
  const fs::path share = Installed("usr/share");
  // All four XDG folders point into destdir_, so only the databases built here and no user
  // settings take part.
  const std::string env = "XDG_DATA_DIRS=" + Quote(share.string()) +
                          " XDG_DATA_HOME=" + Quote((destdir_.path() / "home").string()) +
                          " XDG_CONFIG_HOME=" + Quote((destdir_.path() / "config").string()) +
                          " XDG_CONFIG_DIRS=" + Quote((destdir_.path() / "etc").string()) + " ";
  const ShellResult update =
      Sh(env + "update-mime-database " + Quote((share / "mime").string()) + " && " + env +
         "update-desktop-database " + Quote((share / "applications").string()));
  ASSERT_EQ(update.exit_code, 0) << update.err;
  EXPECT_EQ(update.err, "");
  const std::string globs = Slurp(share / "mime/globs2");
  // globs2 lines read weight:type:glob. .cmp gets 50 and .pic 10.
  EXPECT_NE(globs.find("\n50:image/x-traz-cmp:*.cmp\n"), std::string::npos) << globs;
  EXPECT_NE(globs.find("\n10:image/x-traz-pic:*.pic\n"), std::string::npos)
      << "a low weight, so that another type's *.pic wins\n"
      << globs;

  struct Case {
    const char* file;
    const char* type;
  };
  // Every file holds the same compressed sample, so for the .pic names only the extension can give
  // image/x-traz-pic. The mixed-case names check matching in any case.
  for (const Case c :
       {Case{"plot.cmp", "image/x-traz-cmp"}, Case{"PLOT2.CMP", "image/x-traz-cmp"},
        Case{"plot.pic", "image/x-traz-pic"}, Case{"Week1.Pic", "image/x-traz-pic"}}) {
    const fs::path file = destdir_.path() / c.file;
    fs::copy_file(Installed("usr/share/doc/zorivan/samples/vga.cmp"), file);
    const ShellResult info = Sh(env + "gio info -a standard::content-type " + Quote(file.string()));
    EXPECT_NE(info.out.find(std::string("standard::content-type: ") + c.type + "\n"),
              std::string::npos)
        << c.file << ": " << info.out << info.err;
    // "Default application for “TYPE”: zorivan.desktop", its quotes as the
    // locale allows.
    const ShellResult handler = Sh(env + "gio mime " + c.type);
    // Only the first line of gio's answer is checked.
    const std::string first = handler.out.substr(0, handler.out.find('\n'));
    EXPECT_TRUE(first.starts_with("Default application for ") &&
                first.find(c.type) != std::string::npos && first.ends_with(": zorivan.desktop"))
        << handler.out << handler.err;
  }
}

// Installs without DESTDIR under `prefix`, inside a temporary directory, and
// opens pictures as the desktop entry does (headless instead of a window).
class OpenerTest : public ::testing::Test {
 protected:
  // Installs under root/`prefix`; returns the Exec words of its desktop entry.
  std::vector<std::string> InstallUnder(const std::string& prefix) {
    // No DESTDIR here, so the desktop entry names the real path under root_.
    prefix_ = root_.path() / prefix;
    const ShellResult install = Install("", prefix_.string());
    EXPECT_EQ(install.exit_code, 0) << install.err;
    return ExecWords(DesktopValue(prefix_ / "share/applications/zorivan.desktop", "Exec"));
  }

  // Runs the opener with `files` in `cwd`, as the desktop would, but headless.
  ShellResult Open(const fs::path& opener, const std::vector<std::string>& files,
                   const fs::path& cwd) const {
    const fs::path keys = root_.path() / "keys";
    std::ofstream(keys) << "q";
    std::string command =
        "cd " + Quote(cwd.string()) +
        " && PC_DRIVES=C=/nowhere PC_DISPLAY=headless PC_KEYS=" + Quote(keys.string()) + " " +
        Quote(opener.string());
    for (const std::string& file : files) command += " " + Quote(file);
    return Sh(command);
  }

  TempDir root_;
  fs::path prefix_;
};

TEST_F(OpenerTest, DesktopEntry_OpensTheGivenPicturesWithTheDefaultConfiguration) {
  // A prefix with a blank checks the quoting of the Exec path.
  const std::vector<std::string> words = InstallUnder("plot tools");
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[2], (prefix_ / "libexec/zorivan/open").string());

  const fs::path samples = prefix_ / "share/doc/zorivan/samples";
  fs::create_directory(root_.path() / "my plots");
  fs::copy_file(samples / "vga.cmp", root_.path() / "my plots/vga.cmp");
  fs::copy_file(samples / "ega.pic", root_.path() / "my plots/week 1.pic");
  fs::copy_file(samples / "movie/frame12.cmp", root_.path() / "f12.cmp");
  const ShellResult run = Open(words[2],
                               {(root_.path() / "my plots/vga.cmp").string(), "my plots/week 1.pic",
                                (root_.path() / "f12.cmp").string()},
                               root_.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The expected row is a slot label, four blanks, then C: and the root path with slashes turned
  // round. Root /tmp/r gives "    C:\tmp\r".
  std::string shown = "    C:" + root_.path().string();
  std::replace(shown.begin(), shown.end(), '/', '\\');
  for (const char* row : {"F 1", "F 2", "F 3"}) {
    EXPECT_NE(run.out.find(std::string("\n") + row + shown), std::string::npos) << row << run.out;
  }
  // Three files fill slots 1 to 3, and slot 4 stays empty.
  EXPECT_NE(run.out.find("\nF 4\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\\my plots\\VGA.CMP\n"), std::string::npos) << run.out;
  // "my plots/week 1.pic", given relative to cwd, shows as the short name WEEK1~1.PIC.
  EXPECT_NE(run.out.find("\\my plots\\WEEK1~1.PIC\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\\F12.CMP\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("No files found"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("*** Error detected ***"), std::string::npos) << run.out;
}

// The desktop entry of an install elsewhere names that place, quoted so that
// a blank or a reserved character in it survives.
TEST_F(OpenerTest, DesktopEntry_NamesTheOpenerOfItsPrefixQuoted) {
  // The third prefix holds %, a double quote, $, a backquote and a single quote: characters that
  // both the desktop entry escapes and the shell's quoting must survive. Each round sets prefix_
  // again and installs into a new folder under the same root_.
  for (const std::string prefix : {"usr", "plot tools", "100% \"$`'x"}) {
    const std::vector<std::string> words = InstallUnder(prefix);
    ASSERT_EQ(words.size(), 4u) << prefix;
    EXPECT_EQ(words[2], (prefix_ / "libexec/zorivan/open").string());
    EXPECT_TRUE(fs::exists(words[2])) << words[2];
    const ShellResult check = Sh("desktop-file-validate " +
                                 Quote((prefix_ / "share/applications/zorivan.desktop").string()));
    EXPECT_EQ(check.exit_code, 0) << prefix << ": " << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "") << prefix;
    // The opener names the program and configuration of its prefix.
    const ShellResult syntax = Sh("sh -n " + Quote(words[2]));
    EXPECT_EQ(syntax.exit_code, 0) << syntax.err;
    // The program's path must appear in exactly the form Quote produces for it.
    EXPECT_NE(Slurp(words[2]).find(Quote((prefix_ / "bin/zorivan").string())), std::string::npos)
        << Slurp(words[2]);
  }
}

}  // namespace
}  // namespace packaging_test

// The Debian packages, built from this tree with CPack and unpacked into
// throwaway roots: they install into /usr, their Depends are the packages of
// the libraries the programs and modules load, the desktop plugins come apart
// by toolkit, and lintian finds no error in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "packaging/shell.h"

namespace packaging_test {
namespace {

namespace fs = std::filesystem;

// Builds the packages into `dir`; returns their paths by package name.
std::map<std::string, fs::path> BuildPackages(const fs::path& dir) {
  const ShellResult cpack =
      Sh("cpack --config " + Quote((fs::path(PC_BINARY_DIR) / "CPackConfig.cmake").string()) +
         " -B " + Quote(dir.string()));
  EXPECT_EQ(cpack.exit_code, 0) << cpack.out << cpack.err;
  std::map<std::string, fs::path> debs;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".deb") continue;
    ShellResult name = Sh("dpkg-deb -f " + Quote(entry.path().string()) + " Package");
    while (!name.out.empty() && name.out.back() == '\n') name.out.pop_back();
    debs[name.out] = entry.path();
  }
  return debs;
}

std::string Field(const fs::path& deb, const std::string& name) {
  ShellResult field = Sh("dpkg-deb -f " + Quote(deb.string()) + " " + name);
  EXPECT_EQ(field.exit_code, 0) << field.err;
  while (!field.out.empty() && field.out.back() == '\n') field.out.pop_back();
  return field.out;
}

// The package names of a Depends field, without versions and architectures.
std::set<std::string> DependedPackages(const std::string& depends) {
  std::set<std::string> names;
  std::istringstream items(depends);
  for (std::string item; std::getline(items, item, ',');) {
    std::istringstream alternatives(item);
    for (std::string alternative; std::getline(alternatives, alternative, '|');) {
      std::istringstream words(alternative);
      std::string name;
      words >> name;
      name = name.substr(0, name.find(':'));
      if (!name.empty()) names.insert(name);
    }
  }
  return names;
}

// The first package of each item of a Depends field.
std::set<std::string> FirstAlternatives(const std::string& depends) {
  std::set<std::string> names;
  std::istringstream items(depends);
  for (std::string item; std::getline(items, item, ',');) {
    std::istringstream words(item.substr(0, item.find('|')));
    std::string name;
    words >> name;
    name = name.substr(0, name.find(':'));
    if (!name.empty()) names.insert(name);
  }
  return names;
}

// The names under which dpkg may know the file at `path`: as given and
// resolved, each with and without the /usr of a merged /usr.
std::vector<std::string> DpkgNames(const fs::path& path) {
  std::vector<std::string> names = {path.string(), fs::weakly_canonical(path).string()};
  for (const std::string& name : std::vector<std::string>(names)) {
    names.push_back(name.starts_with("/usr/") ? name.substr(4) : "/usr" + name);
  }
  return names;
}

// The packages that own the files at `paths`, by one dpkg -S (each call reads
// the whole database); a file that no package owns is missing from the map.
std::map<std::string, std::string> OwnersOf(const std::set<std::string>& paths) {
  std::string command = "dpkg -S";
  for (const std::string& path : paths) {
    for (const std::string& name : DpkgNames(path)) command += " " + Quote(name);
  }
  // "package[:arch][, package...]: /path" for every name that dpkg knows.
  std::map<std::string, std::string> owner_by_name;
  std::istringstream lines(Sh(command).out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t split = line.find(": /");
    if (split == std::string::npos || line.starts_with("diversion by ")) continue;
    owner_by_name[line.substr(split + 2)] = line.substr(0, line.find_first_of(":,"));
  }
  std::map<std::string, std::string> owners;
  for (const std::string& path : paths) {
    for (const std::string& name : DpkgNames(path)) {
      if (const auto it = owner_by_name.find(name); it != owner_by_name.end()) {
        owners[path] = it->second;
        break;
      }
    }
  }
  return owners;
}

// The shared libraries that `binary` loads, by ldd: soname -> path.
std::map<std::string, std::string> LoadedLibraries(const fs::path& binary) {
  const ShellResult ldd = Sh("ldd " + Quote(binary.string()));
  EXPECT_EQ(ldd.exit_code, 0) << binary << ldd.err;
  std::map<std::string, std::string> libraries;
  std::istringstream lines(ldd.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t arrow = line.find(" => ");
    if (arrow == std::string::npos) continue;  // the vDSO and the loader itself
    std::istringstream name(line.substr(0, arrow));
    std::string soname;
    name >> soname;
    std::string path = line.substr(arrow + 4);
    path = path.substr(0, path.find(" ("));
    EXPECT_NE(path, "not found") << binary << ": " << line;
    libraries[soname] = path;
  }
  return libraries;
}

// The sonames that `binary` names itself (its NEEDED entries).
std::set<std::string> NeededLibraries(const fs::path& binary) {
  const ShellResult dump = Sh("objdump -p " + Quote(binary.string()));
  EXPECT_EQ(dump.exit_code, 0) << dump.err;
  std::set<std::string> needed;
  std::istringstream lines(dump.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string tag;
    std::string soname;
    if (words >> tag >> soname && tag == "NEEDED") needed.insert(soname);
  }
  return needed;
}

// `packages` and every installed package they depend on, recursively. Each
// package's Depends are asked of dpkg once, and kept in `known` for later calls.
std::set<std::string> WithTheirDependencies(const std::set<std::string>& packages,
                                            std::map<std::string, std::set<std::string>>& known) {
  std::set<std::string> closure;
  std::vector<std::string> pending(packages.begin(), packages.end());
  while (!pending.empty()) {
    const std::string package = pending.back();
    pending.pop_back();
    if (closure.contains(package)) continue;
    auto it = known.find(package);
    if (it == known.end()) {
      const ShellResult fields =
          Sh("dpkg-query -W -f='${Depends}, ${Pre-Depends}' " + Quote(package));
      // A package that is not installed has no entry: it stays out of the closure.
      it = known.emplace(package, fields.exit_code == 0 ? DependedPackages(fields.out)
                                                       : std::set<std::string>{"\n"})
               .first;
    }
    if (it->second.contains("\n")) continue;
    closure.insert(package);
    for (const std::string& dependency : it->second) {
      if (!closure.contains(dependency)) pending.push_back(dependency);
    }
  }
  return closure;
}

// The packages this build makes: the programs, what they share with the
// plugins, and a package for each plugin.
std::set<std::string> ExpectedPackages() {
  std::set<std::string> packages = {"zorivan", "zorivan-common"};
  if (PC_HAS_PIXBUF_LOADER) packages.insert("zorivan-gdk-pixbuf-loader");
  for (const char major : std::string(PC_QT_MAJORS)) {
    packages.insert(std::string("zorivan-qt") + major + "-imageformats");
  }
  return packages;
}

// The ELF files of an unpacked package: programs and modules.
std::vector<fs::path> Binaries(const fs::path& root) {
  std::vector<fs::path> binaries;
  for (const std::string& file : FilesUnder(root)) {
    if (file.starts_with("usr/bin/") || file.ends_with(".so")) binaries.push_back(root / file);
  }
  return binaries;
}

// One build of the packages for every check: CPack runs the build tool on
// this tree, which must not run twice at once.
TEST(DebPackageTest, InstallIntoUsr_DependOnTheirLibraries_SplitByDesktop_AndLintianFindsNoError) {
  TempDir work;
  const std::map<std::string, fs::path> debs = BuildPackages(work.path());
  std::set<std::string> names;
  for (const auto& [name, deb] : debs) names.insert(name);
  ASSERT_EQ(names, ExpectedPackages());

  std::string architecture = Sh("dpkg --print-architecture").out;
  while (!architecture.empty() && architecture.back() == '\n') architecture.pop_back();
  std::map<std::string, std::set<std::string>> files_of;
  std::map<std::string, fs::path> root_of;
  for (const auto& [name, deb] : debs) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Field(deb, "Version"), PC_VERSION);
    EXPECT_EQ(Field(deb, "Section"), "graphics");
    EXPECT_EQ(Field(deb, "Architecture"), name == "zorivan-common" ? "all" : architecture);
    EXPECT_EQ(Field(deb, "Maintainer"), "The ZORIVAN Team <team@zorivan.example>");
    const fs::path root = work.path() / ("root-" + name);
    const ShellResult unpack = Sh("dpkg -x " + Quote(deb.string()) + " " + Quote(root.string()));
    ASSERT_EQ(unpack.exit_code, 0) << unpack.err;
    root_of[name] = root;
    files_of[name] = FilesUnder(root);
    for (const std::string& file : files_of[name]) {
      EXPECT_TRUE(file.starts_with("usr/") && !file.starts_with("usr/local/")) << file;
    }
    EXPECT_EQ(files_of[name].count("usr/share/doc/" + name + "/copyright"), 1u);
    EXPECT_EQ(files_of[name].count("usr/share/doc/" + name + "/changelog.gz"), 1u);
  }
  for (const char* file :
       {"usr/bin/zorivan", "usr/bin/korblane", "usr/share/man/man1/zorivan.1.gz",
        "usr/share/applications/zorivan.desktop", "usr/share/doc/zorivan/samples/vga.cmp"}) {
    EXPECT_EQ(files_of["zorivan"].count(file), 1u) << file;
  }
  EXPECT_EQ(files_of["zorivan"].count("usr/bin/trazconv"), PC_HAS_TRAZCONV ? 1u : 0u);
  for (const char* file : {"usr/share/zorivan/environ.par", "usr/share/mime/packages/zorivan.xml"}) {
    EXPECT_EQ(files_of["zorivan-common"].count(file), 1u) << file;
  }
  if (PC_HAS_PIXBUF_LOADER) {
    const std::string loaders = std::string("usr/") + PC_PIXBUF_MODULE_DIR;
    for (const std::string& file :
         {loaders + "/libpixbufloader-traz-pic.so", loaders + "/libpixbufloader-traz-cmp.so",
          std::string("usr/share/thumbnailers/zorivan.thumbnailer")}) {
      EXPECT_EQ(files_of["zorivan-gdk-pixbuf-loader"].count(file), 1u) << file;
    }
    EXPECT_EQ(Field(debs.at("zorivan-gdk-pixbuf-loader"), "Recommends"), "libgdk-pixbuf2.0-bin");
  }
  for (const char major : std::string(PC_QT_MAJORS)) {
    const std::string name = std::string("zorivan-qt") + major + "-imageformats";
    EXPECT_EQ(files_of[name].count(std::string("usr/") + PC_ARCH_LIB_DIR + "/qt" + major +
                                   "/plugins/imageformats/libqtraz.so"),
              1u);
  }

  // Depends names the package of every library a program or module links
  // itself, the packages of files read at run time, and the shared files'
  // package, and nothing else; the libraries those load come with the
  // packages' own dependencies.
  // The libraries of every package's programs and modules, and their owners
  // by one dpkg -S for all.
  std::map<std::string, std::map<fs::path, std::map<std::string, std::string>>> loaded_by;
  std::set<std::string> paths;
  for (const auto& [name, deb] : debs) {
    for (const fs::path& binary : Binaries(root_of[name])) {
      const std::map<std::string, std::string>& loaded = loaded_by[name][binary] =
          LoadedLibraries(binary);
      EXPECT_FALSE(loaded.empty()) << binary;
      for (const auto& [soname, path] : loaded) paths.insert(path);
    }
  }
  const std::map<std::string, std::string> owners = OwnersOf(paths);
  std::map<std::string, std::set<std::string>> known_depends;
  for (const auto& [name, deb] : debs) {
    SCOPED_TRACE(name);
    const std::set<std::string> depends = DependedPackages(Field(deb, "Depends"));
    const std::set<std::string> installed_with_it = WithTheirDependencies(depends, known_depends);
    std::set<std::string> direct;
    if (name == "zorivan") direct = DependedPackages(PC_PACKAGE_RUNTIME_DEPENDS);
    if (name != "zorivan-common") direct.insert("zorivan-common");
    for (const auto& [binary, loaded] : loaded_by[name]) {
      for (const std::string& soname : NeededLibraries(binary)) {
        ASSERT_TRUE(loaded.contains(soname)) << binary << ": " << soname;
        ASSERT_TRUE(owners.contains(loaded.at(soname))) << "no package owns " << loaded.at(soname);
        direct.insert(owners.at(loaded.at(soname)));
      }
      for (const auto& [soname, path] : loaded) {
        ASSERT_TRUE(owners.contains(path)) << "no package owns " << path;
        EXPECT_TRUE(installed_with_it.contains(owners.at(path)))
            << binary << " loads " << path << " of " << owners.at(path) << ", which "
            << Field(deb, "Depends") << " does not bring";
      }
    }
    if (name != "zorivan-common") {
      EXPECT_TRUE(direct.contains("libc6"));
    }
    // An alternative (libqt5gui5 | libqt5gui5-gles) counts by its first package.
    EXPECT_EQ(FirstAlternatives(Field(deb, "Depends")), direct) << Field(deb, "Depends");

    // A GNOME desktop takes the loader without Qt, a KDE one the Qt plugin
    // without gdk-pixbuf or GTK, and the programs pull in neither.
    for (const char* toolkit : {"libqt5core5a", "libqt6core6", "libgdk-pixbuf-2.0-0", "libgtk-3-0"}) {
      const bool own = (name.starts_with("zorivan-qt") && std::string(toolkit).starts_with("libqt")) ||
                       (name == "zorivan-gdk-pixbuf-loader" && std::string(toolkit) == "libgdk-pixbuf-2.0-0");
      if (!own) {
        EXPECT_FALSE(installed_with_it.contains(toolkit)) << toolkit;
      }
    }
  }

  std::string all;
  for (const auto& [name, deb] : debs) all += " " + Quote(deb.string());
  const ShellResult lintian = Sh("lintian --fail-on error" + all);
  EXPECT_EQ(lintian.exit_code, 0) << lintian.out << lintian.err;
  std::istringstream lines(lintian.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.starts_with("E: ")) << line;
  }
}

}  // namespace
}  // namespace packaging_test

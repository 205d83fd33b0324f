// The Debian package, built from this tree with CPack and unpacked into a
// throwaway root: it installs into /usr, its Depends are the packages of the
// libraries the programs load, and lintian finds no error in it.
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

// Builds the package into `dir`; returns its path, empty on failure.
fs::path BuildPackage(const fs::path& dir) {
  const ShellResult cpack =
      Sh("cpack --config " + Quote((fs::path(PC_BINARY_DIR) / "CPackConfig.cmake").string()) +
         " -B " + Quote(dir.string()));
  EXPECT_EQ(cpack.exit_code, 0) << cpack.out << cpack.err;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".deb") return entry.path();
  }
  ADD_FAILURE() << "no .deb in " << dir << "\n" << cpack.out << cpack.err;
  return {};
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

// `packages` and every installed package they depend on, recursively.
std::set<std::string> WithTheirDependencies(const std::set<std::string>& packages) {
  std::set<std::string> closure;
  std::vector<std::string> pending(packages.begin(), packages.end());
  while (!pending.empty()) {
    const std::string package = pending.back();
    pending.pop_back();
    const ShellResult fields =
        Sh("dpkg-query -W -f='${Depends}, ${Pre-Depends}' " + Quote(package));
    if (fields.exit_code != 0 || !closure.insert(package).second) continue;
    for (const std::string& dependency : DependedPackages(fields.out)) {
      if (!closure.contains(dependency)) pending.push_back(dependency);
    }
  }
  return closure;
}

// One package for every check: CPack runs the build tool on this tree, which
// must not run twice at once.
TEST(DebPackageTest, InstallsIntoUsr_DependsOnItsLibraries_AndLintianFindsNoError) {
  TempDir work;
  const fs::path deb = BuildPackage(work.path());
  ASSERT_FALSE(deb.empty());

  EXPECT_EQ(Field(deb, "Package"), "zorivan");
  EXPECT_EQ(Field(deb, "Version"), PC_VERSION);
  EXPECT_EQ(Field(deb, "Section"), "graphics");
  std::string architecture = Sh("dpkg --print-architecture").out;
  while (!architecture.empty() && architecture.back() == '\n') architecture.pop_back();
  EXPECT_EQ(Field(deb, "Architecture"), architecture);

  const fs::path root = work.path() / "root";
  const ShellResult unpack = Sh("dpkg -x " + Quote(deb.string()) + " " + Quote(root.string()));
  ASSERT_EQ(unpack.exit_code, 0) << unpack.err;
  const std::set<std::string> files = FilesUnder(root);
  for (const std::string& file : files) {
    EXPECT_TRUE(file.starts_with("usr/") && !file.starts_with("usr/local/")) << file;
  }
  for (const char* file :
       {"usr/bin/zorivan", "usr/bin/korblane", "usr/share/man/man1/zorivan.1.gz",
        "usr/share/applications/zorivan.desktop", "usr/share/zorivan/environ.par",
        "usr/share/doc/zorivan/copyright", "usr/share/doc/zorivan/samples/vga.cmp"}) {
    EXPECT_EQ(files.count(file), 1u) << file;
  }
  EXPECT_EQ(files.count("usr/bin/trazconv"), PC_HAS_TRAZCONV ? 1u : 0u);

  // Depends names the package of every library a program links itself and
  // the packages of files read at run time, and nothing else; the libraries
  // those load come with the packages' own dependencies.
  const std::set<std::string> depends = DependedPackages(Field(deb, "Depends"));
  const std::set<std::string> installed_with_it = WithTheirDependencies(depends);
  std::set<std::string> direct = DependedPackages(PC_PACKAGE_RUNTIME_DEPENDS);
  std::map<fs::path, std::map<std::string, std::string>> loaded_by;
  std::set<std::string> paths;
  for (const auto& entry : fs::directory_iterator(root / "usr/bin")) {
    const std::map<std::string, std::string>& loaded = loaded_by[entry.path()] =
        LoadedLibraries(entry.path());
    EXPECT_FALSE(loaded.empty()) << entry.path();
    for (const auto& [soname, path] : loaded) paths.insert(path);
  }
  const std::map<std::string, std::string> owners = OwnersOf(paths);
  for (const auto& [binary, loaded] : loaded_by) {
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
  EXPECT_TRUE(direct.contains("libc6"));
  EXPECT_EQ(depends, direct) << Field(deb, "Depends");

  const ShellResult lintian = Sh("lintian --fail-on error " + Quote(deb.string()));
  EXPECT_EQ(lintian.exit_code, 0) << lintian.out << lintian.err;
  std::istringstream lines(lintian.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_FALSE(line.starts_with("E: ")) << line;
  }
}

}  // namespace
}  // namespace packaging_test

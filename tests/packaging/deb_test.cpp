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

// The package that owns the library at `path`, as dpkg knows it (with or
// without the /usr of a merged /usr); empty when none does.
std::string OwnerOf(const fs::path& path) {
  static std::map<fs::path, std::string> known;  // dpkg -S is slow: ask once a path
  if (const auto it = known.find(path); it != known.end()) return it->second;
  std::vector<std::string> candidates = {path.string(), fs::weakly_canonical(path).string()};
  for (const std::string& candidate : std::vector<std::string>(candidates)) {
    if (candidate.starts_with("/usr/")) {
      candidates.push_back(candidate.substr(4));
    } else {
      candidates.push_back("/usr" + candidate);
    }
  }
  for (const std::string& candidate : candidates) {
    const ShellResult owner = Sh("dpkg -S " + Quote(candidate));
    if (owner.exit_code == 0) {
      return known[path] = owner.out.substr(0, owner.out.find_first_of(":,"));
    }
  }
  return known[path] = "";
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

  // Depends names the package of every library a program links itself, and
  // nothing else; the libraries those load come with the packages' own
  // dependencies.
  const std::set<std::string> depends = DependedPackages(Field(deb, "Depends"));
  const std::set<std::string> installed_with_it = WithTheirDependencies(depends);
  std::set<std::string> direct;
  for (const auto& entry : fs::directory_iterator(root / "usr/bin")) {
    const std::map<std::string, std::string> loaded = LoadedLibraries(entry.path());
    EXPECT_FALSE(loaded.empty()) << entry.path();
    for (const std::string& soname : NeededLibraries(entry.path())) {
      ASSERT_TRUE(loaded.contains(soname)) << entry.path() << ": " << soname;
      const std::string owner = OwnerOf(loaded.at(soname));
      EXPECT_FALSE(owner.empty()) << soname;
      direct.insert(owner);
    }
    for (const auto& [soname, path] : loaded) {
      const std::string owner = OwnerOf(path);
      EXPECT_TRUE(installed_with_it.contains(owner))
          << entry.path() << " loads " << path << " of " << owner << ", which "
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

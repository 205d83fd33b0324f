#include "platform/dos/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace pc {
namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(WildcardMatches, Table_FollowsTheElevenByteTemplate) {
  const MatchCase cases[] = {
      {"*.*", "A.PIC", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "A.PIC", false},
      {"*.", "README", true},
      {"*.", "A.PIC", false},
      {"?", "A", true},
      {"?", "AB", false},
      {"??", "A", true},  // '?' matches the padding blank
      {"A*B.PIC", "A.PIC", true},
      {"A*B.PIC", "AB.PIC", true},
      {"A*B.PIC", "AXY.PIC", true},
      {"A*B.PIC", "B.PIC", false},
      {"A*B.PIC", "A.CMP", false},
      {"FILE?.DAT", "FILE.DAT", true},
      {"FILE?.DAT", "FILE1.DAT", true},
      {"FILE?.DAT", "FILE12.DAT", false},
      {"*.CMPX", "A.CMP", true},
      {"*.CMPX", "A.CMX", false},
      {"LONGFILENAME.PICTURE", "LONGFILE.PIC", true},
      {"LONGFILENAME.PICTURE", "LONGFILE.PICTURE", true},
      {".cmp", "A.CMP", false},
      {".cmp", "CMP", false},
      {"a*.pic", "ABC.PIC", true},
      {"*.?", "A", true},
      {"*.?", "A.B", true},
      {"*.?", "A.BC", false},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {".", ".", true},
      {".", "..", false},
      {"..", "..", true},
      {"*.PIC", ".", false},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(WildcardMatches(c.pattern, c.name), c.matches)
        << "pattern " << c.pattern << " name " << c.name;
  }
}

TEST(MakeTemplate, LongAndStarredComponents_AreCutToTheirFields) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.b", "A       B  "},
      {"longfilename.text", "LONGFILETEX"},
      {"*.*", "???????????"},
      {"ab*cd.p*x", "AB??????P??"},
      {"", "           "},
      {"..", "..         "},
  };
  for (const auto& [component, expected] : cases) {
    const dosname::Template t = dosname::MakeTemplate(component);
    EXPECT_EQ(std::string(t.data(), t.size()), expected) << component;
  }
  EXPECT_EQ(dosname::TemplateName(dosname::MakeTemplate("readme")), "README");
  EXPECT_EQ(dosname::TemplateName(dosname::MakeTemplate("a.b")), "A.B");
}

TEST(IsShortName, Table_AcceptsOnlyWhatDosCouldStore) {
  const std::pair<const char*, bool> cases[] = {
      {"A.PIC", true},        {"readme", true},       {"ABCDEFGH.TXT", true},
      {"~$TMP.{X}", true},    {"ABCDEFGHI", false},   {"A.TEXT", false},
      {"A.B.C", false},       {".bashrc", false},     {"name.", false},
      {"a b", false},         {"a+b", false},         {"x[1]", false},
      {"caf\xc3\xa9", false}, {"", false},            {"a;b", false},
      {"tab\there", false},   {"a=b", false},         {"a,b", false},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(dosname::IsShortName(name), expected) << name;
  }
}

// The one-pass check and template agree with the plain ones: the template of
// the upper-cased name exactly when it is a short name.
TEST(ShortNameTemplate, AgreesWithIsShortNameAndMakeTemplate) {
  const char* names[] = {"A.PIC",     "readme",       "ABCDEFGH.TXT", "~$TMP.{X}", "abcdefghi",
                         "a.text",    "A.B.C",        ".bashrc",      "name.",     "a b",
                         "plot7.pic", "x[1]",         "caf\xc3\xa9",  "",          "a.b",
                         "Z.z",       "12345678.123", "1234567.1234", ".",         "a*.b"};
  for (const char* name : names) {
    dosname::Template t;
    const bool is_short = dosname::ShortNameTemplate(name, t);
    EXPECT_EQ(is_short, dosname::IsShortName(name)) << name;
    if (is_short) {
      EXPECT_EQ(t, dosname::MakeTemplate(dosname::UpperAscii(name))) << name;
    }
  }
}

// The mask-and-value matcher gives TemplateMatches' answer for every pair of
// a table of patterns and names.
TEST(TemplatePattern, AgreesWithTemplateMatches) {
  const char* patterns[] = {"*.*",      "*",      "*.",         "?.PIC",
                            "P???.PIC", "*.P?C",  "TRAZ.TRZ",   "????????.???",
                            "A*",       "*.PICX", "LONGNAME.*", "."};
  const char* names[] = {"A.PIC",        "README", "PLOT.PIC",     "P1.PIC", "TRAZ.TRZ", "LONGNAME",
                         "LONGNAME.TXT", "A",      "ABCDEFGH.PIX", ".",      "..",       "Q.PC"};
  for (const char* pattern : patterns) {
    const dosname::Template pattern_template = dosname::MakeTemplate(pattern);
    const dosname::TemplatePattern matcher(pattern_template);
    for (const char* name : names) {
      const dosname::Template name_template = dosname::MakeTemplate(name);
      EXPECT_EQ(matcher.Matches(name_template),
                dosname::TemplateMatches(pattern_template, name_template))
          << pattern << " " << name;
      EXPECT_EQ(dosname::SameTemplate(pattern_template, name_template),
                pattern_template == name_template)
          << pattern << " " << name;
    }
  }
}

// The short names of one directory holding exactly `names`.
std::map<std::string, std::string> ShortNames(std::vector<std::string_view> names) {
  const std::vector<std::string> short_names = dosname::AssignShortNames(names);
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < names.size(); ++i) out[std::string(names[i])] = short_names[i];
  return out;
}

TEST(AssignShortNames, Table_GivesDosNamesAndAliases) {
  struct Case {
    std::vector<std::string_view> directory;
    const char* host_name;
    const char* expected;
  };
  const Case cases[] = {
      {{"a.pic"}, "a.pic", "A.PIC"},
      {{"longfilename.pic"}, "longfilename.pic", "LONGFI~1.PIC"},
      {{"TRAZ.TRZ", "traz.trz"}, "TRAZ.TRZ", "TRAZ.TRZ"},
      {{"traz.trz", "TRAZ.TRZ"}, "traz.trz", "TRAZ~1.TRZ"},
      {{".bashrc"}, ".bashrc", "BASHRC~1"},
      {{".config.d"}, ".config.d", "CONFIG~1.D"},
      {{"a+b.pic"}, "a+b.pic", "A_B~1.PIC"},
      // Past ASCII: the code page 437 form where every character has one
      // (\x81 u umlaut, \x82 e acute, \x9a U umlaut, \xe1 sharp s), else a '_'
      // a run, as before.
      {{"caf\xc3\xa9.pic"}, "caf\xc3\xa9.pic", "CAF\x82.PIC"},
      {{"\xc3\xbc" "ber.pic"}, "\xc3\xbc" "ber.pic", "\x81" "BER.PIC"},
      {{"\xc3\x9c" "ber.pic", "\xc3\xbc" "ber.pic"}, "\xc3\x9c" "ber.pic", "\x9a" "BER.PIC"},
      {{"gr\xc3\xbc\xc3\x9f" "e_aus_m\xc3\xbcnchen.pic"}, "gr\xc3\xbc\xc3\x9f" "e_aus_m\xc3\xbcnchen.pic",
       "GR\x81\xe1" "E_~1.PIC"},
      {{"caf\xc3\xa9\xe2\x82\xac.pic"}, "caf\xc3\xa9\xe2\x82\xac.pic", "CAF_~1.PIC"},  // no euro sign
      {{"\xe6\x97\xa5\xe6\x9c\xac.pic"}, "\xe6\x97\xa5\xe6\x9c\xac.pic", "_~1.PIC"},
      {{"\xe2\x98\xba.pic"}, "\xe2\x98\xba.pic", "_~1.PIC"},  // a control code's picture
      {{"\xc2\xa0.pic"}, "\xc2\xa0.pic", "_~1.PIC"},            // no-break space
      {{"caf\xe9.pic"}, "caf\xe9.pic", "CAF_~1.PIC"},             // not UTF-8
      {{"\xc0\xa1.pic"}, "\xc0\xa1.pic", "_~1.PIC"},            // overlong
      // Unique however they came: the form of one equals the bytes of another.
      {{"\xc3\xbc" "ber.pic", "\x81" "ber.pic"}, "\x81" "ber.pic", "_BER~1.PIC"},
      {{"\xc3\xbc" "ber.pic", "\x81" "ber.pic"}, "\xc3\xbc" "ber.pic", "\x81" "BER.PIC"},
      {{"a\\b.pic"}, "a\\b.pic", "A_B~1.PIC"},
      {{"archive.tar.gz"}, "archive.tar.gz", "ARCHIV~1.GZ"},
      {{"my file.text"}, "my file.text", "MYFILE~1.TEX"},
      {{"name."}, "name.", "NAME~1"},
      {{"..."}, "...", "_~1"},
      {{"longname1.pic", "longname2.pic"}, "longname2.pic", "LONGNA~2.PIC"},
      // A host name that looks like an alias keeps it; the alias moves on.
      {{"LONGNA~1.PIC", "longnames.pic"}, "longnames.pic", "LONGNA~2.PIC"},
      {{"LONGNA~1.PIC", "longnames.pic"}, "LONGNA~1.PIC", "LONGNA~1.PIC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortNames(c.directory).at(c.host_name), c.expected) << c.host_name;
  }
}

TEST(AssignShortNames, TenthAlias_ShortensTheBasis) {
  std::vector<std::string> names;
  for (int i = 1; i <= 12; ++i) names.push_back("longname" + std::to_string(100 + i) + ".pic");
  const std::vector<std::string_view> views(names.begin(), names.end());
  const auto result = ShortNames(views);
  EXPECT_EQ(result.at("longname101.pic"), "LONGNA~1.PIC");
  EXPECT_EQ(result.at("longname109.pic"), "LONGNA~9.PIC");
  EXPECT_EQ(result.at("longname110.pic"), "LONGN~10.PIC");
  EXPECT_EQ(result.at("longname112.pic"), "LONGN~12.PIC");
}

TEST(AssignShortNames, HostOrder_DoesNotChangeTheNames) {
  std::vector<std::string> names = {"Traz.trz", "traz.trz", "TRAZ.TRZ", "longfilename.pic",
                                    "longfilename.pictures", ".hidden", "x y", "A.PIC"};
  std::vector<std::string_view> views(names.begin(), names.end());
  const auto first = ShortNames(views);
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(views.begin(), views.end(), random);
    EXPECT_EQ(ShortNames(views), first);
  }
  EXPECT_EQ(first.at("TRAZ.TRZ"), "TRAZ.TRZ");
  EXPECT_EQ(first.at("Traz.trz"), "TRAZ~1.TRZ");
  EXPECT_EQ(first.at("traz.trz"), "TRAZ~2.TRZ");
}

TEST(AssignShortNames, ManyNamesOnOneBasis_AreDistinctValidShortNames) {
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i) names.push_back("plot of the day " + std::to_string(i) + ".pic");
  const std::vector<std::string_view> views(names.begin(), names.end());
  const std::vector<std::string> short_names = dosname::AssignShortNames(views);
  std::set<std::string> distinct(short_names.begin(), short_names.end());
  EXPECT_EQ(distinct.size(), names.size());
  for (const std::string& name : short_names) {
    ASSERT_TRUE(dosname::IsShortName(name)) << name;
    ASSERT_EQ(dosname::UpperAscii(name), name);
  }
  EXPECT_EQ(short_names[0], "PLOTOF~1.PIC");
}

// Names that need an alias share a basis of their first six characters
// ("PLOT12" for plot12000.pic), and bases meet once the number grows and the
// basis is cut (PLOT10 and PLOT11 both reach "PLOT1~10"). Checked against
// the rule taken one number at a time: in byte order of the host names,
// each alias takes its basis's next number whose alias nobody holds yet.
// Every name here is letters and digits with the extension ".pic".
std::map<std::string, std::string> AliasesOneNumberAtATime(const std::vector<std::string>& names) {
  std::map<std::string, std::string> out;
  std::set<std::string> taken;
  std::vector<std::string> need_alias;
  for (const std::string& name : names) {
    if (dosname::IsShortName(name) && taken.insert(dosname::UpperAscii(name)).second) {
      out[name] = dosname::UpperAscii(name);
    } else {
      need_alias.push_back(name);
    }
  }
  std::sort(need_alias.begin(), need_alias.end());
  std::map<std::string, int> last_number;
  for (const std::string& name : need_alias) {
    const std::string basis = dosname::UpperAscii(name.substr(0, name.find('.'))).substr(0, 6);
    int& number = last_number[basis];
    std::string alias;
    do {
      const std::string suffix = "~" + std::to_string(++number);
      alias = basis.substr(0, 8 - suffix.size()) + suffix + ".PIC";
    } while (taken.count(alias) != 0);
    taken.insert(alias);
    out[name] = alias;
  }
  return out;
}

TEST(AssignShortNames, BasesThatMeetWhenCut_TakeTheNextFreeNumberOfTheirBasis) {
  // 30,000 plots: bases of 1 to 1,000 names, up to five-digit numbers.
  std::vector<std::string> plots;
  for (int i = 0; i < 30000; ++i) plots.push_back("plot" + std::to_string(i) + ".pic");
  // Host names that hold what would be aliases.
  for (const char* held : {"PLOT1~10.PIC", "PLO~1000.PIC", "PL~10001.PIC"}) plots.push_back(held);
  std::vector<std::vector<std::string>> directories = {plots};
  // Bases of a few names each, which all meet at "ABCDE~10": each steps
  // over what the ones before it took, and no further.
  for (const int per_basis : {10, 11, 12, 25}) {
    std::vector<std::string>& few = directories.emplace_back();
    for (int basis = 1; basis <= 6; ++basis) {
      for (int k = 0; k < per_basis - basis % 2; ++k) {
        few.push_back("abcde" + std::to_string(basis) + "run" + std::to_string(k) + ".pic");
      }
    }
  }
  for (const std::vector<std::string>& names : directories) {
    std::vector<std::string_view> views(names.begin(), names.end());
    std::shuffle(views.begin(), views.end(), std::mt19937(11));
    EXPECT_EQ(ShortNames(views), AliasesOneNumberAtATime(names)) << names.front();
  }
  EXPECT_EQ(ShortNames({plots.begin(), plots.end()}).at("plot29999.pic"), "PL~19742.PIC");
}

TEST(DosArguments, Slashes_BecomeBackslashes) {
  const char* argv[] = {"zorivan", "../plots/a.pic", "/home/me/plots", "C:\\X", "-x"};
  EXPECT_EQ(DosArguments(5, argv), (std::vector<std::string>{"..\\plots\\a.pic",
                                                             "\\home\\me\\plots", "C:\\X", "-x"}));
  EXPECT_TRUE(DosArguments(1, argv).empty());
}

}  // namespace
}  // namespace pc

// The manual page against the programs: every option a program announces
// is described there with its type, range and default; every mode has an
// example; and the page installs where man finds it and renders cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"

namespace {

constexpr int TIMEOUT_MS = 60000;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string manual_source() { return file_text(VELMOR_SOURCE_DIR "/man/velmor.6"); }

// The text of one section (".SH NAME" up to the next ".SH").
std::string section(const std::string& page, const std::string& name) {
  const size_t at = page.find(".SH " + name + "\n");
  if (at == std::string::npos) return "";
  const size_t end = page.find("\n.SH ", at + 1);
  return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The paragraph of a tagged entry ".TP\n.B NAME\n..." up to the next ".TP"
// or the end of the section, with the roff hyphen escape undone.
std::string entry(const std::string& text, const std::string& name) {
  const size_t at = text.find(".TP\n.B " + name + "\n");
  if (at == std::string::npos) return "";
  const size_t from = at + 7 + name.size() + 1;
  const size_t end = text.find("\n.TP", from);
  std::string paragraph = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
  for (size_t dash; (dash = paragraph.find("\\-")) != std::string::npos;) paragraph.erase(dash, 1);
  return paragraph;
}

// One announced option: "option name NAME type TYPE ..." split up.
struct Announced {
  std::string name, type, default_value, min, max;
  std::vector<std::string> vars;
};

std::vector<Announced> announced_options(const std::string& program) {
  const ChildProcess child = run_process(program, {}, "uci\nquit\n", TIMEOUT_MS);
  EXPECT_EQ(child.exit_status, 0);
  std::vector<Announced> options;
  std::istringstream lines(child.output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("option name ", 0) != 0) continue;
    Announced a;
    const size_t type = line.find(" type ");
    a.name = line.substr(12, type - 12);
    std::istringstream words(line.substr(type + 6));
    words >> a.type;
    for (std::string word; words >> word;) {
      std::string value;
      if (word == "default") {
        words >> a.default_value;
      } else if (word == "min") {
        words >> a.min;
      } else if (word == "max") {
        words >> a.max;
      } else if (word == "var" && words >> value) {
        a.vars.push_back(value);
      }
    }
    options.push_back(a);
  }
  return options;
}

std::vector<std::string> programs() {
  std::vector<std::string> paths = {VELMOR64_PATH};
  if (std::string(VELMOR32_PATH) != "") paths.push_back(VELMOR32_PATH);
  return paths;
}

// Every option of the `uci` answer, on both programs, has its entry with
// the facts the program announces.
TEST(ManualPage, DescribesEveryAnnouncedOption) {
  const std::string options = section(manual_source(), "OPTIONS");
  ASSERT_FALSE(options.empty());
  for (const std::string& program : programs()) {
    const std::vector<Announced> announced = announced_options(program);
    ASSERT_GE(announced.size(), 14u) << program;
    for (const Announced& a : announced) {
      const std::string text = entry(options, a.name);
      ASSERT_FALSE(text.empty()) << program << ": no entry for " << a.name;
      EXPECT_TRUE(text.rfind(a.type + ",", 0) == 0 || text.rfind(a.type + ":", 0) == 0)
          << a.name << " is a " << a.type << ":\n" << text;
      if (a.type == "spin") {
        EXPECT_NE(text.find(a.min + " to " + a.max), std::string::npos)
            << program << ": " << a.name << " " << a.min << " to " << a.max << "\n" << text;
        EXPECT_NE(text.find("default " + a.default_value), std::string::npos) << a.name << "\n" << text;
      } else if (a.type == "check") {
        EXPECT_NE(text.find("true or false, default " + a.default_value), std::string::npos)
            << a.name << "\n" << text;
      } else if (a.type == "combo") {
        for (const std::string& var : a.vars) EXPECT_NE(text.find(var), std::string::npos) << a.name << " lacks " << var;
        EXPECT_NE(text.find(a.default_value + " \" (default)"), std::string::npos) << a.name << "\n" << text;
      } else if (a.type == "string") {
        EXPECT_NE(text.find("default empty"), std::string::npos) << a.name;
        EXPECT_NE(text.find(a.default_value), std::string::npos) << a.name << " announces " << a.default_value;
      } else {
        EXPECT_EQ(a.type, "button") << a.name;
      }
    }
  }
}

// Every mode of --help has an example in MODES; the suite format, the files
// the engine writes and the exit statuses have their sections.
TEST(ManualPage, ModesFilesAndExitStatuses) {
  const std::string page = manual_source();
  const std::string modes = section(page, "MODES");
  for (const char* mode : {"perft", "divide", "perftsuite", "escapes", "epcheck", "listmoves", "bench"}) {
    EXPECT_NE(modes.find(std::string(".BI ") + mode + " "), std::string::npos) << mode;
    EXPECT_NE(modes.find(std::string("$ velmor ") + mode + " "), std::string::npos) << mode << " has no example";
  }
  EXPECT_NE(section(page, "SUITE FILES").find(";D1 20 ;D2 400 ;D3 8902"), std::string::npos);
  const std::string files = section(page, "FILES");
  EXPECT_NE(files.find("Debug Log File"), std::string::npos);
  for (const char* mode : {"perftsuite", "escapes", "epcheck", "listmoves"})
    EXPECT_NE(files.find(mode), std::string::npos) << mode;
  const std::string status = section(page, "EXIT STATUS");
  for (const char* code : {".B 0\n", ".B 1\n", ".B 2\n"}) EXPECT_NE(status.find(code), std::string::npos) << code;
}

bool have_command(const char* name) {
  return system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

// `cmake --install` into a folder of its own puts the programs and the page
// there, and man renders the page from it with no warning.
TEST(ManualPage, InstallsWhereManFindsIt) {
  if (!have_command("man")) GTEST_SKIP() << "man is not installed (Debian's man-db)";
  char name[] = "/tmp/velmor_install_XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string prefix = name;
  const ChildProcess install =
      run_process(VELMOR_CMAKE, {"--install", VELMOR_BINARY_DIR, "--prefix", prefix}, "", TIMEOUT_MS);
  ASSERT_EQ(install.exit_status, 0) << install.output << install.error;
  struct stat info;
  EXPECT_EQ(stat((prefix + "/bin/velmor64").c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);
  EXPECT_EQ(stat((prefix + "/bin/velmor").c_str(), &info), 0) << "the link to velmor64";
  const std::string page = file_text(prefix + "/share/man/man6/velmor.6");
  EXPECT_EQ(page.rfind(".TH VELMOR 6 \"", 0), 0u) << page.substr(0, 80);
  EXPECT_EQ(page.find("@VERSION@"), std::string::npos);
  EXPECT_EQ(page.find("@DATE@"), std::string::npos);

  const ChildProcess installed = run_process(prefix + "/bin/velmor", {"--version"}, "", TIMEOUT_MS);
  EXPECT_NE(page.find("\"" + installed.output.substr(0, installed.output.size() - 1) + "\""),
            std::string::npos)
      << "the page carries the version " << installed.output;

  const ChildProcess man = run_process(
      "/bin/sh", {"-c", "MANWIDTH=80 exec man --warnings -M \"$0/share/man\" -P cat velmor", prefix}, "",
      TIMEOUT_MS);
  EXPECT_EQ(man.exit_status, 0) << man.error;
  EXPECT_EQ(man.error, "");
  EXPECT_EQ(man.output.rfind("VELMOR(6)", 0), 0u) << man.output.substr(0, 200);
  for (const char* heading : {"\nOPTIONS\n", "\nMODES\n", "\nSUITE FILES\n", "\nFILES\n", "\nEXIT STATUS\n"})
    EXPECT_NE(man.output.find(heading), std::string::npos) << heading;

  const ChildProcess removed = run_process("/bin/rm", {"-rf", prefix}, "", TIMEOUT_MS);
  EXPECT_EQ(removed.exit_status, 0);
}

}  // namespace

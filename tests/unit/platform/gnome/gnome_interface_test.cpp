/*
 * Tests how a font description is split into family and size, and how the font and icon theme are
 * read from GSettings. The parsing test works in process. The settings test compiles a small
 * schema into a temporary folder for each case, then forks a child that points GSettings there,
 * reads the values and sends them back as text through a pipe. The parent must not read the
 * settings itself, since the children inherit its state and have to start without GIO mapped.
 */
#include "platform/gnome/gnome_interface.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tessel::gnome {
namespace {

TEST(GnomeInterfaceTest, AFontDescriptionGivesItsFamilyAndSize) {
  struct Case {
    std::string description, family;
    std::optional<double> points;
  };
  // Style words and the size are taken off the end only. "Source Sans 3 12" loses just the 12, so
  // the 3 stays in the family. In a comma-separated list the first family wins, while the size
  // still comes from the end: "Ubuntu,Cantarell 11" gives Ubuntu and 11.
  for (const Case& c : {
           Case{"Cantarell 11", "Cantarell", 11},
           Case{"Noto Sans Bold 10.5", "Noto Sans", 10.5},
           Case{"DejaVu Sans Semi-Bold Italic 9", "DejaVu Sans", 9},
           Case{"Source Sans 3 12", "Source Sans 3", 12},
           Case{"Inter", "Inter", std::nullopt},
           Case{"Bold", "Bold", std::nullopt},  // a family that is a style word
           Case{"Ubuntu,Cantarell 11", "Ubuntu", 11},
           Case{"", "", std::nullopt},
       }) {
    const FontDescription font = parseFontDescription(c.description);
    EXPECT_EQ(font.family, c.family) << c.description;
    EXPECT_EQ(font.points, c.points) << c.description;
  }
}

// Looks for the library among the files mapped into this process, as Linux lists them. The match
// is on part of the line, so a version suffix after .so does not matter.
bool gioMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("libgio-2.0.so") != std::string::npos) return true;
  }
  return false;
}

// What readGnomeInterface() gave in a process of its own (GSettings reads
// its schemas once a process), with whether GIO was mapped before and after.
struct Read {
  // The defaults are the opposite of what the test expects, so a child that sends no usable answer
  // fails the checks.
  bool gioBefore = true, gioAfter = false;
  std::optional<std::string> font, iconTheme;
};

Read readInAChild(const std::filesystem::path& schemas) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    // Set after the fork, so the parent's environment stays as it was, and before the first read,
    // because GSettings looks up its schema folders only once.
    setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
    setenv("XDG_DATA_DIRS", schemas.c_str(), 1);  // no system schemas
    setenv("GSETTINGS_BACKEND", "memory", 1);     // the schema's defaults
    const bool before = gioMapped();
    const GnomeInterface read = readGnomeInterface();
    // Three lines go back: two flags, the font and the icon theme. A leading "=" marks a value and
    // "-" marks none, so an empty string could be told from a missing one. The first case sends
    // "01", "=Fixture Sans Bold 10.5" and "=FixtureIcons".
    const std::string text = std::string(before ? "1" : "0") + (gioMapped() ? "1" : "0") + "\n" +
                             (read.font ? "=" + *read.font : "-") + "\n" +
                             (read.iconTheme ? "=" + *read.iconTheme : "-") + "\n";
    const bool written = write(out[1], text.data(), text.size()) == ssize_t(text.size());
    // _exit skips the exit handlers and static destructors that the child inherited from the test
    // process.
    _exit(written ? 0 : 1);
  }
  // The parent's copy of the write end must be closed, or the read loop below would never see the
  // end of the data.
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reading child failed";
  std::istringstream lines(text);
  std::string flags, font, icons;
  std::getline(lines, flags);
  std::getline(lines, font);
  std::getline(lines, icons);
  Read result;
  if (flags.size() != 2) return result;
  result.gioBefore = flags[0] == '1';
  result.gioAfter = flags[1] == '1';
  if (font.rfind('=', 0) == 0) result.font = font.substr(1);
  if (icons.rfind('=', 0) == 0) result.iconTheme = icons.substr(1);
  return result;
}

// The settings as GSettings has them, from a schema of the test's own, and
// nothing (never the end of the program) where the schema or a key is not
// there. GIO is not in the process until they are read.
TEST(GnomeInterfaceTest, TheFontAndIconThemeComeFromGnomesSettings) {
  struct Case {
    const char* what;
    std::string schemas;
    std::optional<std::string> font, iconTheme;
  };
  const std::string both = R"(
    <key name="font-name" type="s"><default>'Fixture Sans Bold 10.5'</default></key>
    <key name="icon-theme" type="s"><default>'FixtureIcons'</default></key>)";
  auto schema = [](const std::string& id, const std::string& keys) {
    std::string path = "/" + id + "/";
    // Turns org.gnome.desktop.interface into /org/gnome/desktop/interface/, as a schema path must
    // begin and end with a slash.
    std::replace(path.begin(), path.end(), '.', '/');
    return "<schema id=\"" + id + "\" path=\"" + path + "\">" + keys + "</schema>";
  };
  const std::string interface = "org.gnome.desktop.interface";
  for (const Case& c : {
           // Empty values are expected as no value, not as empty strings. With icon-theme missing,
           // the font is expected to be absent too, although its key is there.
           Case{"the schema", schema(interface, both), "Fixture Sans Bold 10.5", "FixtureIcons"},
           Case{"empty values", schema(interface, R"(
    <key name="font-name" type="s"><default>''</default></key>
    <key name="icon-theme" type="s"><default>''</default></key>)"),
                std::nullopt, std::nullopt},
           Case{"a key missing", schema(interface, R"(
    <key name="font-name" type="s"><default>'Fixture Sans 10'</default></key>)"),
                std::nullopt, std::nullopt},
           Case{"another schema only", schema("org.tessel.fixture", both), std::nullopt,
                std::nullopt},
       }) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("tessel-gnome-interface-" + std::to_string(getpid()));
    // Cases share this folder name, so whatever an earlier one left is cleared first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "fixture.gschema.xml") << "<schemalist>" << c.schemas << "</schemalist>\n";
    // GSettings reads the compiled form, not the XML, so this test needs glib-compile-schemas on
    // the PATH.
    ASSERT_EQ(std::system(("glib-compile-schemas " + dir.string()).c_str()), 0) << c.what;
    const Read read = readInAChild(dir);
    EXPECT_FALSE(read.gioBefore) << c.what;
    EXPECT_TRUE(read.gioAfter) << c.what;
    EXPECT_EQ(read.font, c.font) << c.what;
    EXPECT_EQ(read.iconTheme, c.iconTheme) << c.what;
    std::filesystem::remove_all(dir);
  }
  EXPECT_FALSE(gioMapped()) << "only the children read the settings";
}

}  // namespace
}  // namespace tessel::gnome

#include "platform/gnome/gnome_interface.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessel::gnome {
namespace {

TEST(GnomeInterfaceTest, AFontDescriptionGivesItsFamilyAndSize) {
  struct Case {
    std::string description, family;
    std::optional<double> points;
  };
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

// The settings as GSettings has them (its memory backend: the schema's
// defaults), from a schema of the test's own.
TEST(GnomeInterfaceTest, TheFontAndIconThemeComeFromGnomesSettings) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("tessel-gnome-interface-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "org.gnome.desktop.interface.gschema.xml") << R"(<schemalist>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="font-name" type="s"><default>'Fixture Sans Bold 10.5'</default></key>
    <key name="icon-theme" type="s"><default>'FixtureIcons'</default></key>
  </schema>
</schemalist>
)";
  ASSERT_EQ(std::system(("glib-compile-schemas " + dir.string()).c_str()), 0);
  setenv("GSETTINGS_SCHEMA_DIR", dir.c_str(), 1);
  setenv("XDG_DATA_DIRS", dir.c_str(), 1);  // no system schemas
  setenv("GSETTINGS_BACKEND", "memory", 1);
  const GnomeInterface read = readGnomeInterface();
  EXPECT_EQ(read.font, "Fixture Sans Bold 10.5");
  EXPECT_EQ(read.iconTheme, "FixtureIcons");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessel::gnome

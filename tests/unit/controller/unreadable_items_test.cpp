// A container of the store that cannot be read: the shelf shows every other
// item, and says which could not be read once the launch is over.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "tests/unit/controller/shelf_fixture.h"

namespace tessel::testing {
namespace {

// Root reads a folder whatever its mode. While one of these lives, this
// thread (the test's, where the launch lists the store) lets go of that, so
// that a mode of 0 keeps it out as it keeps out the user.
class WithoutReadOverride {
 public:
  WithoutReadOverride() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutReadOverride() {
    if (lowered_) (void)::syscall(SYS_capset, &header_, saved_);
  }
  WithoutReadOverride(const WithoutReadOverride&) = delete;
  WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool lowered_ = false;
};

class UnreadableItems : public ShelfTest {
 protected:
  ~UnreadableItems() override {
    for (const fs::path& container : locked_) ::chmod(container.c_str(), 0700);
  }
  // Makes the container of `entry` unreadable.
  std::string lock(const ShelfEntry& entry) {
    locked_.push_back(entry.container());
    EXPECT_EQ(::chmod(entry.container().c_str(), 0), 0);
    return entry.container().filename();
  }
  // The line the alert gives a container that cannot be read.
  std::string lineFor(const std::string& container) {
    const Result<std::vector<files::Child>> read =
        files::contentsOfDirectory(storeDir() / container, false);
    EXPECT_FALSE(read.ok());
    return read.ok() ? "" : container + " — " + read.error().description;
  }
  std::vector<fs::path> locked_;
};

TEST_F(UnreadableItems, TheOthersShowAndOneAlertAfterTheLaunchNamesEachUnreadableOne) {
  const std::vector<ShelfEntry> stored = startWith({"one", "two", "three", "four", "five"});
  ASSERT_EQ(stored.size(), 5u);
  const std::string second = lock(stored[1]);
  const std::string fourth = lock(stored[3]);
  std::vector<bool> panelShown;
  alerts_.onShow = [&panelShown] { panelShown.push_back(panel().isVisible()); };

  std::string first, last;
  {
    WithoutReadOverride asTheUser;
    first = lineFor(second);
    last = lineFor(fourth);
    launch();
  }
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"one", "three", "five"}));
  EXPECT_EQ(view().tiles().size(), 3u);
  EXPECT_TRUE(alerts_.shown.empty()) << "no alert waits for the user within the launch";

  drainMainQueue();
  ASSERT_EQ(alerts_.shown.size(), 1u);
  EXPECT_EQ(alerts_.shown[0].messageText, "Some items couldn’t be loaded.");
  EXPECT_EQ(alerts_.shown[0].informativeText.toStdString(), first + "\n" + last);
  EXPECT_EQ(panelShown, (std::vector<bool>{true}));
  EXPECT_EQ(namesOf(entries()), (std::vector<std::string>{"one", "three", "five"}));
}

}  // namespace
}  // namespace tessel::testing

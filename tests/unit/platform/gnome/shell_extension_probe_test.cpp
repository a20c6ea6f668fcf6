/*
 * Tests the probe that tells whether the shell extension is running, judged by whether its bus
 * name is owned. Client objects on a private bus play the extension, a stranger and a watcher that
 * counts connections. For addresses that lead to no bus, the test binary starts itself again with
 * another environment, and that copy reports the probe's answer through its exit status. The
 * answer has three states: running, not running, or none when the bus cannot be asked.
 */
#include "platform/gnome/shell_extension_probe.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_bus.h"

namespace tessel::gnome {
namespace {

// GoogleTest takes ownership of the environment and sets it up before the first test.
[[maybe_unused]] const auto* const kBus =
    ::testing::AddGlobalTestEnvironment(new testing::PrivateBus);

// A client of the private bus of the test's own, as the extension is one of
// the session bus.
struct Client {
  Client() {
    DBusError error;
    dbus_error_init(&error);
    // A private connection gives each Client its own place on the bus. The shared one from
    // dbus_bus_get must not be closed by its user, as the destructor does here.
    connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    EXPECT_NE(connection, nullptr) << error.message;
    dbus_error_free(&error);
    // By default libdbus ends the process when a bus connection is lost, which would take the test
    // run down with it.
    if (connection) dbus_connection_set_exit_on_disconnect(connection, FALSE);
  }
  ~Client() {
    if (!connection) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
  bool own(const char* name) {
    DBusError error;
    dbus_error_init(&error);
    // Without queueing, a name that is already taken is refused at once instead of being granted
    // later.
    const int result = dbus_bus_request_name(connection, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    dbus_error_free(&error);
    return result == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
  }
  // The unique names on the bus: one a connection.
  std::vector<std::string> connections() {
    std::vector<std::string> out;
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                     DBUS_INTERFACE_DBUS, "ListNames");
    // Waits at most two seconds. Without a reply the list is empty, which the callers can tell
    // from a working bus because the watcher itself always counts as one.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, 2000, nullptr);
    dbus_message_unref(call);
    if (!reply) return out;
    DBusMessageIter args, names;
    if (dbus_message_iter_init(reply, &args) &&
        dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
      for (dbus_message_iter_recurse(&args, &names);
           dbus_message_iter_get_arg_type(&names) == DBUS_TYPE_STRING;
           dbus_message_iter_next(&names)) {
        const char* name = nullptr;
        dbus_message_iter_get_basic(&names, &name);
        // ListNames mixes both kinds of name. Unique ones start with a colon, such as :1.5, while
        // org.freedesktop.DBus is skipped. The text belongs to the reply, so it is copied before
        // the reply is released.
        if (name[0] == ':') out.emplace_back(name);
      }
    }
    dbus_message_unref(reply);
    return out;
  }
  DBusConnection* connection = nullptr;
};

TEST(ShellExtensionProbeTest, TheExtensionRunsWhileItsNameIsOwned) {
  Client watcher;
  ASSERT_EQ(watcher.connections().size(), 1u);
  EXPECT_EQ(shellExtensionRunning(), false);
  {
    Client extension;
    Client other;
    ASSERT_TRUE(other.own("org.tessel.Other"));
    EXPECT_EQ(shellExtensionRunning(), false) << "another name is not the extension's";
    ASSERT_TRUE(extension.own(kShellExtensionBusName));
    EXPECT_EQ(shellExtensionRunning(), true);
    EXPECT_EQ(shellExtensionRunning(), true) << "a second question, on a connection of its own";
  }
  // The name goes with its owner's connection.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The bus notices closed connections with a delay, so this polls until only the watcher is left,
  // for five seconds at most.
  while (watcher.connections().size() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(shellExtensionRunning(), false);
}

TEST(ShellExtensionProbeTest, EachQuestionsConnectionIsClosedAfter) {
  Client watcher;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(shellExtensionRunning().has_value());
  // The bus sees a closed connection go a moment later.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<std::string> left = watcher.connections();
  while (left.size() > 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = watcher.connections();
  }
  EXPECT_EQ(left.size(), 1u) << "the probe's connections are still on the bus";
}

// The probe's answer in a process of its own started on `address`: libdbus
// reads the session bus's address once a process, so the test runs itself
// again, and the copy answers in its exit status before any test runs.
constexpr int kNone = 10, kRunning = 11, kNotRunning = 12;
// Runs during static initialization, before main. In a normal run the variable is unset and this
// only yields 0. The exit codes start at 10 to stay apart from the 0 and 1 that a test run
// returns.
[[maybe_unused]] const int kAskedAsChild = [] {
  if (!getenv("TESSEL_TEST_ASK_PROBE")) return 0;
  const std::optional<bool> running = shellExtensionRunning();
  _exit(!running ? kNone : *running ? kRunning : kNotRunning);
}();

std::optional<bool> askedInAChild(const std::string& address) {
  std::vector<std::string> env = {"TESSEL_TEST_ASK_PROBE=1", "DBUS_SESSION_BUS_ADDRESS=" + address};
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must not change or go away until the spawn.
  // The child gets just these two variables.
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  char self[] = "/proc/self/exe";
  char* argv[] = {self, nullptr};
  pid_t child = -1;
  if (posix_spawn(&child, self, nullptr, nullptr, argv, envp.data()) != 0) {
    ADD_FAILURE() << "cannot run the test again";
    return std::nullopt;
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal maps to -1, which matches no case and ends in the failure below.
  switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
    case kNone:
      return std::nullopt;
    case kRunning:
      return true;
    case kNotRunning:
      return false;
  }
  ADD_FAILURE() << "the asking child failed: " << address;
  return std::nullopt;
}

TEST(ShellExtensionProbeTest, WithoutABusThereIsNoAnswer) {
  for (const char* unreachable : {"unix:path=/nonexistent/tessel-bus",
                                  "no-such-transport:", "unix:abstract=tessel-no-such-bus", ""}) {
    EXPECT_EQ(askedInAChild(unreachable), std::nullopt) << unreachable;
  }
  // The counterpart to the loop: the same route through a child does find the name on a working
  // bus, so the missing answers above come from the addresses.
  Client extension;
  ASSERT_TRUE(extension.own(kShellExtensionBusName));
  EXPECT_EQ(askedInAChild(getenv("DBUS_SESSION_BUS_ADDRESS")), true) << "the private bus";
}

}  // namespace
}  // namespace tessel::gnome

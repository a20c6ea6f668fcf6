#pragma once

// A private session bus for one test process: its own dbus-daemon, stopped
// by its PID when the tests are done, so nothing outlives the run.
// Register it with ::testing::AddGlobalTestEnvironment(new PrivateBus).

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace tessel::testing {

class PrivateBus final : public ::testing::Environment {
 public:
  void SetUp() override {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                    const_cast<char*>("--print-address=1"), const_cast<char*>("--nofork"), nullptr};
    const int spawned = posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    ASSERT_EQ(spawned, 0) << "dbus-daemon is not installed";
    FILE* in = fdopen(out[0], "r");
    char line[512] = {};
    const bool read = fgets(line, sizeof line, in) != nullptr;
    fclose(in);
    ASSERT_TRUE(read) << "dbus-daemon printed no address";
    address_ = line;
    address_.erase(address_.find_last_not_of('\n') + 1);
    // What QDBusConnection::sessionBus() connects to on first use.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }

  void TearDown() override {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  static QString address() { return QString::fromStdString(address_); }

 private:
  pid_t pid_ = -1;
  static inline std::string address_;
};

}  // namespace tessel::testing

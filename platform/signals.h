#pragma once

#include <QObject>

class QSocketNotifier;

namespace tessel {

// Turns every way the system asks the program to end into
// postQuitRequest(), so that the controller can hold the end back until
// copies in flight have finished:
//  - SIGTERM, SIGINT and SIGHUP (a terminal closed, a session ending),
//    through a self-pipe read on the main thread (a signal handler may only
//    write a byte); a SIGHUP that was ignored when the program started
//    (nohup) stays ignored;
//  - the Quit event, which is what the session manager's "die" message
//    becomes in Qt (and what QCoreApplication::quit() sends): it is taken
//    here instead of letting Qt close every window and leave the loop;
//  - closing the last window no longer quits (the panel, an alert or the
//    preview closing must never end the program).
// The controller ends the loop itself, with QCoreApplication::exit().
// One instance at a time; its destruction restores the previous signal
// dispositions and lets Quit events through again.
class QuitRequests final : public QObject {
  Q_OBJECT

 public:
  explicit QuitRequests(QObject* parent = nullptr);
  ~QuitRequests() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void readSignals();
  void forward();

  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
  bool installed_ = false;
  bool forwarding_ = false;
};

}  // namespace tessel

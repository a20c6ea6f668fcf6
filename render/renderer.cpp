#include "render/renderer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <variant>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files_detail.h"
#include "platform/files/part_places.h"
#include "render/protocol.h"

namespace tessel::render {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using protocol::Status;

// How often a waiting caller's stop is asked.
constexpr std::chrono::milliseconds kStopInterval{50};

const fs::path& rendererPath() {
  static const fs::path found = [] {
#ifdef TESSEL_RENDER_INSTALLED
    const char* installed = TESSEL_RENDER_INSTALLED;
#else
    const char* installed = nullptr;
#endif
#ifdef TESSEL_RENDER_BUILT
    const char* built = TESSEL_RENDER_BUILT;
#else
    const char* built = nullptr;
#endif
    for (const fs::path& place : files::partPlaces(installed, built)) {
      struct stat info {};
      if (::stat(place.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(place.c_str(), X_OK) == 0) {
        return place;
      }
    }
    return fs::path();
  }();
  return found;
}

// `fd` moved off 0, 1 and 2, from which the renderer's own are made: a
// program started with one of them closed would get its files there.
int offStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

using Descriptor = files::detail::UniqueFd;

// `wanted` where the hard limit allows it.
rlimit capped(int resource, rlim_t soft, rlim_t hard) {
  rlimit current{};
  if (::getrlimit(resource, &current) == 0 && current.rlim_max != RLIM_INFINITY) {
    hard = std::min(hard, current.rlim_max);
  }
  return {std::min(soft, hard), hard};
}

// What the renderer's process is made of, all prepared beforehand.
struct ChildSetup {
  const char* program = nullptr;
  char* const* argv = nullptr;
  int input = -1, output = -1, quiet = -1;
  rlimit core{0, 0};
  rlimit processor{};
  rlimit memory{};
  struct sigaction standard {};
  sigset_t none{};
  pid_t parent = 0;
};

// The child's side: the descriptors, limits and signals the renderer starts
// with, then the renderer. It runs on the parent's memory (vfork), so it
// calls nothing but the system and writes nothing but its own stack.
[[noreturn]] void becomeRenderer(const ChildSetup& setup) {
  // Killed when the thread that started it ends, so with the shelf too.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != setup.parent) ::_exit(127);
  if (::dup2(setup.input, STDIN_FILENO) < 0 || ::dup2(setup.output, STDOUT_FILENO) < 0 ||
      ::dup2(setup.quiet, STDERR_FILENO) < 0) {
    ::_exit(127);
  }
  // Descriptors that another thread opened without O_CLOEXEC stay ours.
  ::close_range(3, ~0u, 0);
  if (::setrlimit(RLIMIT_CORE, &setup.core) != 0 ||
      ::setrlimit(RLIMIT_CPU, &setup.processor) != 0 ||
      ::setrlimit(RLIMIT_AS, &setup.memory) != 0) {
    ::_exit(127);
  }
  // The starting thread's ignored signals would be the renderer's too:
  // SIGXCPU must end it, and SIGPIPE may.
  ::sigaction(SIGXCPU, &setup.standard, nullptr);
  ::sigaction(SIGPIPE, &setup.standard, nullptr);
  ::sigprocmask(SIG_SETMASK, &setup.none, nullptr);
  ::execv(setup.program, setup.argv);
  ::_exit(127);
}

// Starts the renderer's process. vfork, not fork: fork copies the page
// tables of the whole shelf for a child that at once replaces them, which
// costs a shelf of 300 MB some 12 ms a picture. Every signal stays blocked
// until the child has set its own, so that no handler of the shelf's runs
// on the memory they share.
pid_t spawn(const ChildSetup& setup) {
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t pid = ::vfork();
  if (pid == 0) becomeRenderer(setup);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return pid;
}

enum class Read { ok, ended, late, stopped };

// One renderer process, from its start to its end; killed and reaped when
// given up on.
class Run {
 public:
  Run(Clock::time_point deadline, const Stop& stop) : deadline_(deadline), stop_(stop) {}
  ~Run() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Starts the renderer with `input` as its standard input; false when it
  // cannot be started at all.
  bool start(const std::vector<std::string>& arguments, int input, const Limits& limits) {
    const fs::path& program = rendererPath();
    if (program.empty()) return false;
    // All the child needs is made here (see spawn()).
    std::vector<std::string> words{program.native()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    output_ = std::make_unique<Descriptor>(offStandardStreams(ends[0]));
    const Descriptor writing(offStandardStreams(ends[1]));
    const Descriptor quiet(offStandardStreams(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
    if (output_->get() < 0 || writing.get() < 0 || quiet.get() < 0) return false;
    ChildSetup setup;
    setup.program = argv[0];
    setup.argv = argv.data();
    setup.input = input;
    setup.output = writing.get();
    setup.quiet = quiet.get();
    // Past the soft limit SIGXCPU ends the renderer; a second later SIGKILL.
    const auto seconds = rlim_t(std::max<long long>(1, limits.cpu.count()));
    setup.processor = capped(RLIMIT_CPU, seconds, seconds + 1);
    const auto bytes = rlim_t(limits.memoryBytes);
    setup.memory = capped(RLIMIT_AS, bytes, bytes);
    setup.standard.sa_handler = SIG_DFL;
    sigemptyset(&setup.none);
    setup.parent = ::getpid();

    const pid_t pid = spawn(setup);
    if (pid < 0) return false;
    pid_ = pid;
    return true;
  }

  // Exactly `size` bytes of the answer.
  Read read(void* into, size_t size) {
    char* bytes = static_cast<char*>(into);
    while (size > 0) {
      const Read waited = wait();
      if (waited != Read::ok) return waited;
      const ssize_t got = ::read(output_->get(), bytes, size);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return Read::ended;
      bytes += got;
      size -= size_t(got);
    }
    return Read::ok;
  }

  // After a whole answer: the renderer closes its output and ends well.
  bool endsWell() {
    char extra = 0;
    if (read(&extra, 1) != Read::ended) return false;
    const std::optional<int> status = reap();
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  }

  // Why the answer stopped short of `read`.
  Outcome failure(Read read) {
    switch (read) {
      case Read::late:
        return Outcome::tooSlow;
      case Read::stopped:
        return Outcome::stopped;
      case Read::ok:
        return Outcome::failed;  // it answered, and the answer made no sense
      case Read::ended:
        break;
    }
    const std::optional<int> status = reap();
    if (!status) return Outcome::tooSlow;
    if (WIFSIGNALED(*status)) {
      // SIGXCPU at the soft limit on processor time, SIGKILL at the hard one:
      // we kill only a renderer we have given up on, and reap it ourselves.
      const int signal = WTERMSIG(*status);
      return signal == SIGXCPU || signal == SIGKILL ? Outcome::tooSlow : Outcome::failed;
    }
    // 127: it could not be started (exec failed).
    return WIFEXITED(*status) && WEXITSTATUS(*status) == 127 ? Outcome::unavailable
                                                             : Outcome::failed;
  }

 private:
  // Until the output can be read, the time is up or the caller stops.
  Read wait() {
    for (;;) {
      const auto now = Clock::now();
      if (now >= deadline_) return Read::late;
      if (stop_ && stop_()) return Read::stopped;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now);
      pollfd ready{output_->get(), POLLIN, 0};
      const int n = ::poll(&ready, 1, int(std::min(left, kStopInterval).count()));
      if (n > 0) return Read::ok;
      if (n < 0 && errno != EINTR) return Read::ended;
    }
  }

  // Its status once it has ended; none when it still runs at the deadline
  // (the destructor then kills it).
  std::optional<int> reap() {
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return status;
      }
      if (done < 0 && errno != EINTR) {
        pid_ = -1;
        return std::nullopt;
      }
      if (Clock::now() >= deadline_) return std::nullopt;
      // Its output closed as it ended: the rest follows at once.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  Clock::time_point deadline_;
  const Stop& stop_;
  pid_t pid_ = -1;
  std::unique_ptr<Descriptor> output_;
};

Outcome outcomeOf(Status status) {
  switch (status) {
    case Status::done:
      return Outcome::done;
    case Status::unreadable:
      return Outcome::unreadable;
    case Status::unrecognized:
      return Outcome::unrecognized;
    case Status::passwordProtected:
      return Outcome::passwordProtected;
    case Status::unsupportedSecurity:
      return Outcome::unsupportedSecurity;
    case Status::unavailable:
      return Outcome::unavailable;
    case Status::other:
      break;
  }
  return Outcome::failed;
}

// The file, opened here by its bytes for the renderer to inherit. Not
// blocking, so that a FIFO put in its place cannot hold the caller; only a
// regular file is handed on.
std::variant<std::unique_ptr<Descriptor>, std::error_code> openInput(const fs::path& file) {
  auto input = std::make_unique<Descriptor>(
      offStandardStreams(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)));
  if (input->get() < 0) return std::error_code(errno, std::generic_category());
  struct stat info {};
  if (::fstat(input->get(), &info) != 0) return std::error_code(errno, std::generic_category());
  if (!S_ISREG(info.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  ::fcntl(input->get(), F_SETFL, ::fcntl(input->get(), F_GETFL) & ~O_NONBLOCK);
  return input;
}

// Starts the renderer on `file` and reads the answer's header. On any
// other answer than `done`, `outcome` says why and the run is over.
struct Started {
  std::unique_ptr<Run> run;
  Outcome outcome = Outcome::failed;
  std::error_code error;
};

Started start(const fs::path& file, const std::vector<std::string>& arguments, const Limits& limits,
              const Stop& stop) {
  Started started;
  if (rendererPath().empty()) {
    started.outcome = Outcome::unavailable;
    return started;
  }
  auto input = openInput(file);
  if (auto* error = std::get_if<std::error_code>(&input)) {
    started.outcome = Outcome::cannotOpen;
    started.error = *error;
    return started;
  }
  started.run = std::make_unique<Run>(Clock::now() + limits.time, stop);
  Run& run = *started.run;
  if (!run.start(arguments, std::get<0>(input)->get(), limits)) {
    started.outcome = Outcome::unavailable;
    return started;
  }
  std::get<0>(input).reset();  // the renderer has its own
  protocol::AnswerHeader header;
  if (const Read read = run.read(&header, sizeof header); read != Read::ok) {
    started.outcome = run.failure(read);
    return started;
  }
  if (header.magic != protocol::kMagic) {
    started.outcome = Outcome::failed;
    return started;
  }
  started.outcome = outcomeOf(header.status);
  // A refusal counts once the renderer has ended well after giving it.
  if (started.outcome != Outcome::done && !run.endsWell()) started.outcome = Outcome::failed;
  return started;
}

QSize boxWithin(QSize box) {
  return box.boundedTo(QSize(protocol::kMaxSide, protocol::kMaxSide)).expandedTo(QSize(1, 1));
}

// The picture that follows a `done`: never larger than `box`, in a format of
// 32 bits a pixel.
Picture readPicture(Started started, QSize box) {
  Picture picture;
  picture.outcome = started.outcome;
  picture.error = started.error;
  if (started.outcome != Outcome::done) return picture;
  Run& run = *started.run;
  picture.outcome = Outcome::failed;
  protocol::ImageHeader header;
  if (const Read read = run.read(&header, sizeof header); read != Read::ok) {
    picture.outcome = run.failure(read);
    return picture;
  }
  const auto format = QImage::Format(header.format);
  const bool fits = header.width >= 1 && header.height >= 1 &&
                    header.width <= std::uint32_t(box.width()) &&
                    header.height <= std::uint32_t(box.height());
  if (!fits || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
                format != QImage::Format_ARGB32_Premultiplied)) {
    return picture;
  }
  QImage image(int(header.width), int(header.height), format);
  if (image.isNull()) return picture;
  const size_t row = size_t(header.width) * 4;
  // 32-bit rows need no padding: the pixels come in one piece.
  const bool packed = size_t(image.bytesPerLine()) == row;
  for (int y = 0; y < (packed ? 1 : image.height()); ++y) {
    const size_t size = packed ? size_t(image.sizeInBytes()) : row;
    if (const Read read = run.read(image.scanLine(y), size); read != Read::ok) {
      picture.outcome = run.failure(read);
      return picture;
    }
  }
  if (!run.endsWell()) return picture;
  picture.image = std::move(image);
  picture.outcome = Outcome::done;
  return picture;
}

}  // namespace

bool isFileFault(Outcome outcome) {
  switch (outcome) {
    case Outcome::unreadable:
    case Outcome::unrecognized:
    case Outcome::passwordProtected:
    case Outcome::unsupportedSecurity:
    case Outcome::tooSlow:
    case Outcome::failed:
      return true;
    case Outcome::done:
    case Outcome::unavailable:
    case Outcome::cannotOpen:
    case Outcome::stopped:
      break;
  }
  return false;
}

bool available() {
  return !rendererPath().empty();
}

bool readsPdf() {
#ifdef TESSEL_RENDER_READS_PDF
  return available();
#else
  return false;
#endif
}

Picture image(const fs::path& file, QSize box, const Limits& limits, const Stop& stop) {
  box = boxWithin(box);
  return readPicture(
      start(file, {"image", std::to_string(box.width()), std::to_string(box.height())}, limits,
            stop),
      box);
}

Picture pdfPage(const fs::path& file, int page, QSize box, const Limits& limits, const Stop& stop) {
  box = boxWithin(box);
  if (page < 0) return {};
  return readPicture(start(file,
                           {"pdf-page", std::to_string(page), std::to_string(box.width()),
                            std::to_string(box.height())},
                           limits, stop),
                     box);
}

PageSizes pdfPageSizes(const fs::path& file, const Limits& limits, const Stop& stop) {
  Started started = start(file, {"pdf-sizes"}, limits, stop);
  PageSizes pages;
  pages.outcome = started.outcome;
  pages.error = started.error;
  if (started.outcome != Outcome::done) return pages;
  Run& run = *started.run;
  pages.outcome = Outcome::failed;
  std::uint32_t count = 0;
  if (const Read read = run.read(&count, sizeof count); read != Read::ok) {
    pages.outcome = run.failure(read);
    return pages;
  }
  if (count < 1 || count > protocol::kMaxPages) return pages;
  std::vector<double> numbers(size_t(count) * 2);
  if (const Read read = run.read(numbers.data(), numbers.size() * sizeof(double));
      read != Read::ok) {
    pages.outcome = run.failure(read);
    return pages;
  }
  // Sizes a page can have: positive, and no bigger than the 200 inches
  // (14,400 points) PDF allows, with room for user units.
  QList<QSizeF> sizes;
  sizes.reserve(qsizetype(count));
  for (size_t i = 0; i < numbers.size(); i += 2) {
    const double width = numbers[i], height = numbers[i + 1];
    if (!(width > 0 && height > 0 && width < 1e6 && height < 1e6)) return pages;
    sizes.append(QSizeF(width, height));
  }
  if (!run.endsWell()) return pages;
  pages.sizes = std::move(sizes);
  pages.outcome = Outcome::done;
  return pages;
}

}  // namespace tessel::render

// Path texts: splitting, last components and resolution of links.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <system_error>

#include "platform/files/files.h"
#include "platform/files/files_detail.h"

namespace tessel::files {
namespace detail {

// "/a/b/" gives {"/a", "b"}, "/a" gives {"/", "a"} and "b" gives {".", "b"}.
Split splitPath(const fs::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // The root has no name of its own, so "." inside "/" stands for it.
  if (text == "/") return {"/", "."};
  const auto slash = text.rfind('/');
  if (slash == std::string::npos) return {".", text};
  if (slash == 0) return {"/", text.substr(1)};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

}  // namespace detail

namespace {

// Linux gives up after 40 links in one lookup; so do we, so that a loop
// ends instead of spinning.
constexpr int kMaxLinks = 40;

// Puts the components ahead of those still waiting, in their own order. Empty ones are dropped:
// "/a//b/" adds a and b.
void pushFrontComponents(std::deque<std::string>& pending, const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto slash = text.find('/', start);
    const auto end = slash == std::string::npos ? text.size() : slash;
    if (end > start) parts.push_back(text.substr(start, end - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

bool readLink(const std::string& path, std::string& target) {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) return false;
    // readlink cuts a long target short without an error, so a full buffer may hold only part of
    // it; try again with twice the room.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      target.assign(buffer.data(), static_cast<std::size_t>(length));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

// realpath fails when a component is missing, unlike resolvedStandardPath, which keeps such
// components as text. With a null buffer it allocates the result, which must be freed.
Result<fs::path> realPath(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return detail::posixError(errno, detail::Operation::kOpen, path);
  fs::path real(resolved);
  std::free(resolved);
  return real;
}

fs::path lastPathComponent(const fs::path& path) {
  return detail::displayName(path);
}

// Walks the path one component at a time. For /a/l/x with l linking to ../b, `resolved` goes from
// /a to empty to /b and ends as /b/x.
fs::path resolvedStandardPath(const fs::path& path) {
  std::string start = path.string();
  if (start.empty() || start.front() != '/') {
    std::error_code ignored;
    start = fs::current_path(ignored).string() + "/" + start;
  }
  std::deque<std::string> pending;
  pushFrontComponents(pending, start);

  std::string resolved;   // empty means "/"
  bool resolving = true;  // false once a component is missing or a loop is met
  int links = 0;
  while (!pending.empty()) {
    const std::string component = std::move(pending.front());
    pending.pop_front();
    if (component == ".") continue;
    if (component == "..") {
      // Drops the last component: "/a/b" becomes "/a", "/a" becomes empty, and ".." at the root
      // stays there.
      resolved.erase(resolved.empty() ? 0 : resolved.rfind('/'));
      continue;
    }
    const std::string candidate = resolved + "/" + component;
    struct stat st;
    // After the first failed lstat the remaining components are appended without looking at the
    // disk, though "." and ".." still apply.
    if (resolving && lstat(candidate.c_str(), &st) != 0) {
      resolving = false;
    } else if (resolving && S_ISLNK(st.st_mode)) {
      std::string target;
      if (++links <= kMaxLinks && readLink(candidate, target)) {
        // `resolved` still names the folder that holds the link, which is where a relative target
        // starts; an absolute one starts again from the root.
        if (!target.empty() && target.front() == '/') resolved.clear();
        pushFrontComponents(pending, target);
        continue;
      }
      resolving = false;
    }
    resolved = candidate;
  }
  return resolved.empty() ? fs::path("/") : fs::path(resolved);
}

}  // namespace tessel::files

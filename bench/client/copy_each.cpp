// The floor of a drop of many separate files: one process that makes a folder
// per file and copies the file into it, then one syncfs of the destination's
// file system (what `sync -f` does).
//
//   tessel_bench_copy_each DEST SOURCE...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DEST SOURCE...\n", argv[0]);
    return 2;
  }
  const std::string dest = argv[1];
  static char buffer[1 << 16];
  for (int i = 2; i < argc; ++i) {
    const std::string folder = dest + "/" + std::to_string(i);
    if (mkdir(folder.c_str(), 0777) != 0) {
      std::perror(folder.c_str());
      return 1;
    }
    const char* slash = std::strrchr(argv[i], '/');
    const std::string target = folder + "/" + (slash ? slash + 1 : argv[i]);
    const int in = open(argv[i], O_RDONLY | O_CLOEXEC);
    const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (in < 0 || out < 0) {
      std::perror(argv[i]);
      return 1;
    }
    ssize_t got;
    while ((got = read(in, buffer, sizeof buffer)) > 0) {
      if (write(out, buffer, static_cast<size_t>(got)) != got) {
        std::perror(target.c_str());
        return 1;
      }
    }
    close(in);
    close(out);
  }
  const int fd = open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) {
    std::perror(dest.c_str());
    return 1;
  }
  return 0;
}
